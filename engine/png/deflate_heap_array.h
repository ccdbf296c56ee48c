// The encoder's fixed-size buffers: allocated once per stream, never grown.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace orvane::deflate_internal {

// An array on the heap, allocated once: zeroed, or left for its owner to write before reading.
enum class Initially { Zero, Unset };

template <class T>
class HeapArray {
public:
    HeapArray(std::size_t size, Initially initially)
        : m_data(std::make_unique_for_overwrite<T[]>(size))
        , m_size(size)
    {
        if (initially == Initially::Zero)
            std::memset(m_data.get(), 0, size * sizeof(T));
    }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    [[nodiscard]] T* Data() { return m_data.get(); }
    [[nodiscard]] const T* Data() const { return m_data.get(); }
    [[nodiscard]] std::size_t Size() const { return m_size; }

private:
    std::unique_ptr<T[]> m_data;
    std::size_t m_size;
};

} // namespace orvane::deflate_internal
