// The scanners of the CSV import: each finds the end of a line in the read
// buffer and the cuts between its columns, looking at 64 bytes at a time,
// and recodes the split line into a record. Three are built from the same
// block split: the portable one (a byte at a time, for any processor), SSE2
// (16 bytes at a time, every x86-64 and the 32-bit Windows build) and AVX2
// (32 bytes at a time, with the fields read eight at once; x86-64 only,
// used where the processor has it). All three give the same cuts and the
// same records; the tests and the fuzz target hold them to that.
//
// Internal to the CSV import. Owns no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "survey/csv_line.h"

#if defined(__SSE2__)
#define QUORBEL_CSV_SSE2 1
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define QUORBEL_CSV_AVX2 1
#endif

namespace quorbel {

// The commas, LFs and double quotes of the 64 bytes at p, byte i as bit i.
struct BlockMasks {
    std::uint64_t commas;
    std::uint64_t line_ends;
    std::uint64_t quotes;
};

// The split reads 64 bytes at a time and takes the first `step` of them,
// 56 or 64 (see split_line_with): the bits of the masks it takes.
constexpr std::uint64_t taken_bits(unsigned step) {
    return step >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << step) - 1;
}

// The number of set bits of x, without the POPCNT instruction the x86-64
// baseline lacks (std::popcount would be a library call).
constexpr unsigned count_bits(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

// Finds the end of the line at p and the cuts of its columns 1 to 92.
// `size` bytes from p, the last an LF, are the rest of the read data and
// its closing LF. Returns the offset of the first LF: the end of the line,
// or of the data when the line runs on past the read. The text of the line
// is what stands before the LF and before a CR just before it; columns it
// lacks are empty, commas after the 92nd are ignored. `cuts.fields`
// receives the number of fields of the line when it is at most 92, and a
// number above 92 otherwise; `cuts.quote` whether a double quote stands in
// the line (or in the part after the 92nd comma, which is not looked at).
//
// `Blocks` gives the bytes of a block taken (STEP), the masks of a block
// (masks), the number of set bits of a word (count) and the writing of a
// block's cuts (put): the build's own, or with AVX2, POPCNT and BMI.
template <class Blocks>
inline std::size_t split_line_with(const char* p, std::size_t size, LineCuts& cuts) {
    constexpr unsigned STEP = Blocks::STEP;
    constexpr std::uint64_t TAKEN = taken_bits(STEP);
    std::uint32_t* const cut = cuts.cut;
    std::size_t n = 1; // the next cut to fill
    cut[0] = 0;
    std::uint64_t quotes = 0;
    std::size_t at = 0;
    std::size_t lf;
    for (;; at += STEP) {
        const BlockMasks m = Blocks::masks(p + at);
        const std::uint64_t ends = m.line_ends & TAKEN;
        // Bits below the first LF, or all bits if the block holds none.
        const std::uint64_t in_line = TAKEN & ((ends & (0 - ends)) - 1);
        const std::uint64_t commas = m.commas & in_line;
        quotes |= m.quotes & in_line;
        Blocks::put(&cut[n], commas, static_cast<std::uint32_t>(at + 1));
        n += Blocks::count(commas);
        if (ends != 0) {
            lf = at + static_cast<unsigned>(__builtin_ctzll(ends));
            break;
        }
        if (n > CSV_COLUMNS_READ) {
            // Every stored column is cut; the rest of the line only has
            // to be skipped.
            const void* q = std::memchr(p + at + STEP, '\n', size - at - STEP);
            lf = static_cast<std::size_t>(static_cast<const char*>(q) - p);
            quotes = 1;
            break;
        }
    }
    cuts.fields = n;
    cuts.quote = quotes != 0;
    if (n <= CSV_COLUMNS_READ) {
        const std::size_t length = lf - (lf > 0 && p[lf - 1] == '\r');
        cut[n++] = static_cast<std::uint32_t>(length + 1);
        // Missing columns are empty texts just after the line: still inside
        // the buffer's BACK bytes, so the reads of their bytes stay in it.
        for (; n <= CSV_COLUMNS_READ; ++n) cut[n] = cut[n - 1] + 1;
    }
    return lf;
}

template <BlockMasks (*MASKS)(const char*)> struct StepBlocks {
    // 64 bytes are read but only the first 56 taken: the top eight bits of
    // the comma mask are set instead, as stand-in commas (see put).
    static constexpr unsigned STEP = 56;
    static BlockMasks masks(const char* p) { return MASKS(p); }
    static unsigned count(std::uint64_t x) { return count_bits(x); }

    // The cuts of the block's `commas` from `out` on, `base` being the cut
    // of a comma at the block's first byte. They are written eight at a
    // time, without a test per comma: a loop that ends after a
    // data-dependent number of commas costs a mispredicted branch per
    // block. When the real commas run out within the eight, the stand-ins
    // give the remaining slots junk that later cuts overwrite, and the
    // lowest set bit is never taken of zero.
    static void put(std::uint32_t* out, std::uint64_t commas, std::uint32_t base) {
        constexpr std::uint64_t TAKEN = taken_bits(STEP);
        commas |= ~TAKEN;
        while ((commas & TAKEN) != 0) {
#pragma GCC unroll 8
            for (unsigned k = 0; k < 8; ++k) {
                out[k] = base + static_cast<unsigned>(__builtin_ctzll(commas));
                commas &= commas - 1;
            }
            out += 8;
        }
    }
};

// Finds the end of a line and its cuts (see split_line_with).
using SplitLineFn = std::size_t (*)(const char* p, std::size_t size, LineCuts& cuts);

// One way of splitting and recoding lines.
struct CsvScanner {
    const char* name; // "portable", "SSE2", "AVX2"
    SplitLineFn split;
    RecodeSplitLine recode;
};

std::size_t split_line_portable(const char* p, std::size_t size, LineCuts& cuts);
#if defined(QUORBEL_CSV_SSE2)
std::size_t split_line_sse2(const char* p, std::size_t size, LineCuts& cuts);
#endif
#if defined(QUORBEL_CSV_AVX2)
// Only where the processor has AVX2, POPCNT and BMI.
std::size_t split_line_avx2(const char* p, std::size_t size, LineCuts& cuts);
unsigned recode_split_line_avx2(const char* p, const LineCuts& cuts, const RespondentRecord& old,
                                RespondentRecord& out, ColumnTally& tally);
#endif

// Every scanner this build holds that this processor can run, the fastest
// first.
std::span<const CsvScanner> csv_scanners();

// The fastest of them: the one an import uses.
const CsvScanner& csv_scanner();

} // namespace quorbel
