#include "core/page_block.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace orvane {
namespace {

constexpr std::size_t kHugePage = std::size_t { 2 } << 20;
constexpr std::size_t kMappedFrom = std::size_t { 512 } << 10;

// Fresh zero pages of a whole number of huge pages, on a huge-page boundary so that the kernel
// can back them with huge pages: more is mapped than needed and the ends are given back.
void* MapPages(std::size_t length)
{
    void* const mapping =
        ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    auto* const first = static_cast<std::byte*>(mapping);
    const auto address = reinterpret_cast<std::uintptr_t>(first);
    const std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
    std::byte* const start = first + head;
    if (head != 0)
        ::munmap(first, head);
    ::munmap(start + length, kHugePage - head);
    // Only a hint: where huge pages are off or short, the pages are ordinary ones.
    (void)::madvise(start, length, MADV_HUGEPAGE);
    return start;
}

} // namespace

PageBlock PageBlock::ForOverwrite(std::size_t bytes)
{
    if (bytes >= kMappedFrom)
        return Zeroed(bytes);
    PageBlock block;
    block.m_data = std::malloc(bytes == 0 ? 1 : bytes);
    if (!block.m_data)
        throw std::bad_alloc();
    block.m_size = bytes;
    return block;
}

PageBlock PageBlock::Zeroed(std::size_t bytes)
{
    PageBlock block;
    if (bytes < kMappedFrom) {
        block.m_data = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (!block.m_data)
            throw std::bad_alloc();
    } else {
        if (bytes > SIZE_MAX - 2 * kHugePage)
            throw std::bad_alloc();
        block.m_mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        block.m_data = MapPages(block.m_mapped);
    }
    block.m_size = bytes;
    return block;
}

PageBlock::~PageBlock()
{
    if (m_mapped != 0)
        ::munmap(m_data, m_mapped);
    else
        std::free(m_data);
}

PageBlock::PageBlock(PageBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapped(std::exchange(other.m_mapped, 0))
{
}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept
{
    PageBlock old(std::move(*this));
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_mapped = std::exchange(other.m_mapped, 0);
    return *this;
}

} // namespace orvane
