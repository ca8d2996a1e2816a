/*
 * Builds the list of runnable scanners once, on first use, and hands out its front one as the
 * default; also looks up a county name through a zero-padded buffer.
 */
#include "survey/csv_scan.h"

#include <vector>

namespace quorbel {

CountyIndex csv_county_index;

unsigned lookup_county(std::string_view name) {
    // With zero padding, "AB" and "AB" plus a NUL would become the same text, so embedded NULs are
    // refused.
    if (name.size() > MAX_COUNTY_NAME || name.find('\0') != std::string_view::npos)
        return COUNTY_NOT_FOUND;
    char text[COUNTY_NAME_SIZE] = {};
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!name.empty()) std::memcpy(text, name.data(), name.size());
    return find_county(text);
}

unsigned recode_split_line(const char* p, const LineCuts& cuts, const RespondentRecord& old,
                           RespondentRecord& out, ColumnTally& tally) {
    return recode_columns(SplitLine{p, cuts}, old, out, tally);
}

namespace {

std::vector<CsvScanner> runnable_scanners() {
    std::vector<CsvScanner> s;
#if defined(QUORBEL_CSV_AVX2)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
        __builtin_cpu_supports("bmi")) {
        s.push_back({"AVX2", split_line_avx2, recode_split_line_avx2});
    }
#endif
#if defined(QUORBEL_CSV_SSE2)
    s.push_back({"SSE2", split_line_sse2, recode_split_line});
#endif
    s.push_back({"portable", split_line_portable, recode_split_line});
    return s;
}

} // namespace

std::span<const CsvScanner> csv_scanners() {
    static const std::vector<CsvScanner> scanners = runnable_scanners();
    return scanners;
}

const CsvScanner& csv_scanner() {
    // The portable scanner is added unconditionally, so the list has a front.
    return csv_scanners().front();
}

} // namespace quorbel
