#include "tiff_images.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace orvane::makedata {
namespace {

constexpr std::uint16_t kSubIfdsTag = 330;
// libtiff refuses a directory of more entries, so counting stops there too.
constexpr std::uint64_t kMaxEntries = 0xFFFF;

// The TIFF layout read so far: byte order, and the field sizes of a classic TIFF or a BigTIFF.
class TiffReader {
public:
    explicit TiffReader(int fd)
        : m_fd(fd)
    {
    }

    // Reads the header; the offset of the first directory, or nullopt when this is no TIFF.
    std::optional<std::uint64_t> Start()
    {
        std::array<std::uint8_t, 16> header {};
        if (::pread(m_fd, header.data(), header.size(), 0) < 8)
            return std::nullopt;
        if (header[0] != header[1] || (header[0] != 'I' && header[0] != 'M'))
            return std::nullopt;
        m_bigEndian = header[0] == 'M';
        const std::uint64_t version = Unsigned(header.data() + 2, 2);
        if (version == 42)
            return Unsigned(header.data() + 4, 4);
        if (version != 43 || Unsigned(header.data() + 4, 2) != 8)
            return std::nullopt;
        m_big = true;
        return Unsigned(header.data() + 8, 8);
    }

    // The number of entries of the directory at `offset`, if it can have that many.
    std::optional<std::uint64_t> EntryCount(std::uint64_t offset) const
    {
        const std::optional<std::uint64_t> entries = Read(offset, m_big ? 8 : 2);
        return entries && *entries <= kMaxEntries ? entries : std::nullopt;
    }

    // The offset of the directory after the one at `offset` (0 at the end of the chain).
    std::optional<std::uint64_t> Next(std::uint64_t offset, std::uint64_t entries) const
    {
        return Read(EntriesStart(offset) + entries * EntrySize(), m_big ? 8 : 4);
    }

    // How many SubIFDs the directory at `offset` lists.
    std::uint64_t SubIfdCount(std::uint64_t offset, std::uint64_t entries) const
    {
        std::vector<std::uint8_t> table(entries * EntrySize());
        if (!ReadBytes(EntriesStart(offset), table))
            return 0;
        for (std::size_t entry = 0; entry < table.size(); entry += EntrySize())
            if (Unsigned(table.data() + entry, 2) == kSubIfdsTag)
                return Unsigned(table.data() + entry + 4, m_big ? 8 : 4);
        return 0;
    }

private:
    [[nodiscard]] std::uint64_t EntriesStart(std::uint64_t offset) const { return offset + (m_big ? 8 : 2); }
    [[nodiscard]] std::uint64_t EntrySize() const { return m_big ? 20 : 12; }

    bool ReadBytes(std::uint64_t offset, std::span<std::uint8_t> bytes) const
    {
        return offset <= static_cast<std::uint64_t>(INT64_MAX / 2)
            && ::pread(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset))
            == static_cast<ssize_t>(bytes.size());
    }

    std::optional<std::uint64_t> Read(std::uint64_t offset, std::size_t size) const
    {
        std::array<std::uint8_t, 8> bytes {};
        if (!ReadBytes(offset, std::span(bytes).first(size)))
            return std::nullopt;
        return Unsigned(bytes.data(), size);
    }

    [[nodiscard]] std::uint64_t Unsigned(const std::uint8_t* bytes, std::size_t size) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= std::uint64_t { bytes[m_bigEndian ? size - 1 - i : i] } << (8 * i);
        return value;
    }

    int m_fd;
    bool m_bigEndian = false;
    bool m_big = false; // BigTIFF
};

} // namespace

std::size_t CountTiffImages(int fd, std::size_t limit)
{
    TiffReader tiff(fd);
    std::optional<std::uint64_t> offset = tiff.Start();
    std::unordered_set<std::uint64_t> seen;
    std::size_t images = 0;
    while (offset && *offset != 0 && images <= limit && seen.insert(*offset).second) {
        const std::optional<std::uint64_t> entries = tiff.EntryCount(*offset);
        const std::optional<std::uint64_t> next = entries ? tiff.Next(*offset, *entries) : std::nullopt;
        if (!next)
            break;
        const std::uint64_t subIfds = images == 0 ? tiff.SubIfdCount(*offset, *entries) : 0;
        images = static_cast<std::size_t>(std::min<std::uint64_t>(images + 1 + subIfds, limit + 1));
        offset = next;
    }
    return images;
}

} // namespace orvane::makedata
