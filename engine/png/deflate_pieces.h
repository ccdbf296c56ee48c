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

// The level that compresses the maps at print size fastest within a tenth of what zlib's level 6
// makes of the same rows: libdeflate's level 1, and where it makes a piece smaller than a sixth of
// its size (the flat colours of the sea and single-colour land, where level 1 falls 11-13% behind
// zlib) level 2 once more. On the maps 4-9% larger than zlib's level 6, at a twelfth of its time,
// the search for the last block included.
inline constexpr int kPieceLevelByContent = 0;

class DeflatePieceCompressor {
public:
    // `level` is libdeflate's, 1 to 12, or kPieceLevelByContent; std::invalid_argument for another.
    explicit DeflatePieceCompressor(int level = kPieceLevelByContent);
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
    using Compressor = std::unique_ptr<libdeflate_compressor, Free>;
    [[nodiscard]] static Compressor Allocate(int level);
    // The piece compressed at `level` into `out`, by the compressor of that level.
    void CompressAt(Compressor& compressor, std::span<const std::uint8_t> piece, std::vector<std::uint8_t>& out);

    int m_level;
    Compressor m_compressor; // at m_level, or level 1 by content
    Compressor m_second;     // level 2 by content, made when first needed
    std::vector<std::uint8_t> m_retry;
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
