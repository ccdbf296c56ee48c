// Pieces of one deflate stream (RFC 1951) compressed apart, on as many threads, by libdeflate,
// which compresses a whole buffer at about twice zlib's speed at its ratio but writes a stream of
// its own: its last block is marked final and it ends wherever its last code ends. Each piece but
// the last is therefore made a stretch of a longer stream: the final mark of its last block is
// taken off, and an empty stored block ends it on a byte, so that the next piece starts a block of
// its own. The pieces are not primed with the input before them (libdeflate keeps no dictionary):
// a piece of a megabyte loses little by it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct libdeflate_compressor;

namespace orvane {

// libdeflate's level for the maps at print size: on them within 9% of the size zlib's level 6
// makes of the same rows (level 1 is 12% larger on the maps of single colours), at a sixth of its
// time with the search for the last block, and two thirds of zlib's level 4.
inline constexpr int kPieceLevel = 2;

class DeflatePieceCompressor {
public:
    // `level` is libdeflate's, 1 to 12; std::invalid_argument for another.
    explicit DeflatePieceCompressor(int level = kPieceLevel);
    ~DeflatePieceCompressor();
    DeflatePieceCompressor(const DeflatePieceCompressor&) = delete;
    DeflatePieceCompressor& operator=(const DeflatePieceCompressor&) = delete;

    // The two bytes that start a zlib stream of these pieces (RFC 1950 2.2), FLEVEL telling the
    // level as zlib's nearest would.
    [[nodiscard]] std::array<std::uint8_t, 2> ZlibHeader() const;
    // `piece` compressed, replacing what `out` held: the end of the stream when `last`, else a
    // stretch of it that ends on a byte boundary after an empty stored block.
    void Compress(std::span<const std::uint8_t> piece, bool last, std::vector<std::uint8_t>& out);

private:
    struct Free {
        void operator()(libdeflate_compressor* compressor) const;
    };
    int m_level;
    std::unique_ptr<libdeflate_compressor, Free> m_compressor;
};

// The bit at which the last block of a complete raw deflate stream starts (counting from the
// first byte's least significant bit), and how many bits of the stream's last byte are past its
// end; none for a stream that is not whole and sound. Found by reading each block's header and
// codes, writing nothing.
struct LastBlock {
    std::size_t headerBit { 0 };
    int unusedBits { 0 };
};
[[nodiscard]] std::optional<LastBlock> FindLastBlock(std::span<const std::uint8_t> stream);

} // namespace orvane
