// Memory for the large images and the grid. The first write to a page of fresh memory costs a
// page fault, and at 4 KiB a page the map's few megabytes cost thousands of them, more than
// drawing the map; so blocks of half a megabyte or more are whole 2 MiB pages straight from the
// system, asked to be huge pages, one fault each where the system grants them. Smaller blocks
// come from the heap.
#pragma once

#include <cstddef>

namespace orvane {

class PageBlock {
public:
    PageBlock() = default;
    // `bytes` of memory whose contents are unspecified, for whoever writes all of it.
    [[nodiscard]] static PageBlock ForOverwrite(std::size_t bytes);
    // `bytes` of zeros: fresh pages, which cost nothing until written, or cleared heap memory.
    [[nodiscard]] static PageBlock Zeroed(std::size_t bytes);

    ~PageBlock();
    PageBlock(PageBlock&& other) noexcept;
    PageBlock& operator=(PageBlock&& other) noexcept;
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;

    [[nodiscard]] void* Data() const { return m_data; }
    [[nodiscard]] std::size_t Size() const { return m_size; }

private:
    void* m_data { nullptr };
    std::size_t m_size { 0 };
    std::size_t m_mapped { 0 }; // the length of the system mapping; 0 for heap memory
};

} // namespace orvane
