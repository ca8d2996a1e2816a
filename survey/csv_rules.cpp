#include "survey/csv_rules.h"

#include <climits>
#include <cstdint>

namespace quorbel {

namespace {

constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::int32_t csv_value(std::string_view text) {
    bool given = false;
    return csv_value(text, given);
}

std::int32_t csv_value(std::string_view text, bool& given) {
    given = true;
    if (text == "VOID") return -1;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && is_space(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // As the Windows C library's atoi reads it: a number beyond the range
    // of int gives the nearest end of the range.
    constexpr std::uint64_t LIMIT = std::uint64_t{1} << 31; // INT_MAX + 1, the magnitude of INT_MIN
    std::uint64_t v = 0;
    given = p != end && *p >= '0' && *p <= '9';
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10u + static_cast<std::uint64_t>(*p - '0');
        if (v > LIMIT) v = LIMIT; // kept small, so more digits cannot overflow
    }
    if (negative) return v >= LIMIT ? INT32_MIN : -static_cast<std::int32_t>(v);
    return v >= LIMIT ? INT32_MAX : static_cast<std::int32_t>(v);
}

std::uint32_t recode_value(RecodeRule rule, std::int32_t value) {
    return recode_rule(rule, value);
}

} // namespace quorbel
