#include "png/deflate_adler32.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::deflate_internal {
namespace {

// The most bytes Adler-32 can sum before its second sum may pass 32 bits.
constexpr unsigned kAdlerModulus = 65521;
constexpr unsigned AdlerMaxRun()
{
    std::uint64_t n = 1;
    while (255 * (n + 1) * (n + 2) / 2 + (n + 2) * (kAdlerModulus - 1) <= 0xFFFFFFFFu)
        ++n;
    return static_cast<unsigned>(n);
}
constexpr unsigned kAdlerMaxRun = AdlerMaxRun(); // 5552, zlib's NMAX

#if defined(__SSE2__)
std::uint32_t Sum(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}
#endif

} // namespace

void Adler32::Update(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const std::span<const std::uint8_t> run = bytes.first(std::min<std::size_t>(bytes.size(), kAdlerMaxRun));
        const std::size_t blocks = SumBlocks(run);
        for (const std::uint8_t byte : run.subspan(blocks)) {
            m_a += byte;
            m_b += m_a;
        }
        m_a %= kAdlerModulus;
        m_b %= kAdlerModulus;
        bytes = bytes.subspan(run.size());
    }
}

// Adds the whole 16-byte blocks of `run` and returns how many bytes that was. Over n bytes x_i, a
// grows by the sum of x_i and b by n * a + sum of (n - i) * x_i; SSE2 forms both sums a block at a
// time.
std::size_t Adler32::SumBlocks(std::span<const std::uint8_t> run)
{
#if defined(__SSE2__)
    const std::size_t size = run.size() / 16 * 16;
    if (size == 0)
        return 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i secondWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i sums = zero;        // of the bytes
    __m128i earlierSums = zero; // of `sums` before each block: 16 times that goes into b
    __m128i weighted = zero;    // of the bytes times their weight within the block
    for (std::size_t i = 0; i < size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.data() + i));
        earlierSums = _mm_add_epi32(earlierSums, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), firstWeights));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), secondWeights));
    }
    const std::uint64_t b =
        m_b + std::uint64_t { m_a } * size + 16 * std::uint64_t { Sum(earlierSums) } + Sum(weighted);
    m_a += Sum(sums);
    m_b = static_cast<std::uint32_t>(b % kAdlerModulus);
    return size;
#else
    (void)run;
    return 0;
#endif
}

} // namespace orvane::deflate_internal
