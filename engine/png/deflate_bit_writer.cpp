#include "png/deflate_bit_writer.h"

#include <algorithm>
#include <utility>

namespace orvane::deflate_internal {

BitWriter::BitWriter(ByteSink sink)
    : m_sink(std::move(sink))
    , m_buffer(kOutputCapacity + kOutputSlack, Initially::Unset)
{
}

void BitWriter::PutBytes(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kOutputCapacity - m_used);
        std::memcpy(m_buffer.Data() + m_used, bytes.data(), n);
        m_used += n;
        bytes = bytes.subspan(n);
        if (m_used >= kOutputCapacity)
            Drain();
    }
}

void BitWriter::Drain()
{
    if (m_used == 0)
        return;
    const std::size_t used = std::exchange(m_used, 0);
    m_sink(std::span<const std::uint8_t>(m_buffer.Data(), used));
}

} // namespace orvane::deflate_internal
