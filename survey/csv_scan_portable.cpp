// The portable scanner: the block masks found a byte at a time, for a
// processor without SSE2 (and for the tests, which hold the others to it).
#include "survey/csv_scan.h"

namespace quorbel {

namespace {

// Portable: one byte at a time.
inline BlockMasks block_masks(const char* p) {
    BlockMasks m{0, 0, 0};
    for (unsigned i = 0; i < 64; ++i) {
        m.commas |= std::uint64_t{p[i] == ','} << i;
        m.line_ends |= std::uint64_t{p[i] == '\n'} << i;
        m.quotes |= std::uint64_t{p[i] == '"'} << i;
    }
    return m;
}

} // namespace

std::size_t split_line_portable(const char* p, std::size_t size, LineCuts& cuts) {
    return split_line_with<StepBlocks<block_masks>>(p, size, cuts);
}

} // namespace quorbel
