// The SSE2 scanner: the block masks found sixteen bytes at a time. The
// 32-bit Windows build ships it; on x86-64 it serves where AVX2 is missing.
#include "survey/csv_scan.h"

#if defined(QUORBEL_CSV_SSE2)
#include <emmintrin.h>

namespace quorbel {

namespace {

// Sixteen bytes compared at once and their results gathered as bits.
inline BlockMasks block_masks(const char* p) {
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i quote = _mm_set1_epi8('"');
    BlockMasks m{0, 0, 0};
#pragma GCC unroll 4
    for (unsigned i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto c = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)));
        const auto l = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        const auto q = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
        m.commas |= std::uint64_t{c} << (16 * i);
        m.line_ends |= std::uint64_t{l} << (16 * i);
        m.quotes |= std::uint64_t{q} << (16 * i);
    }
    return m;
}

} // namespace

std::size_t split_line_sse2(const char* p, std::size_t size, LineCuts& cuts) {
    return split_line_with<StepBlocks<block_masks>>(p, size, cuts);
}

} // namespace quorbel
#endif
