#include "tally/stats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace quorbel {

namespace {

// ---- Rounding

// A decimal without its point: the value is 0.D x 10^exponent, D being
// `digits` with no leading or trailing zero (none at all for zero).
struct Decimal {
    std::string digits;
    int exponent = 0;
    bool negative = false;
};

// The shortest digits that read back as `value` (finite).
Decimal shortest_decimal(double value) {
    Decimal d;
    d.negative = std::signbit(value);
    if (value == 0.0) return d;
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific)
            .ptr;
    // "d.ddde+XX" or "de-XX".
    const char* at = text;
    for (; at < end && *at != 'e'; ++at) {
        if (*at != '.') d.digits += *at;
    }
    int power = 0;
    std::from_chars(at + 1 + (at[1] == '+' ? 1 : 0), end, power);
    d.exponent = power + 1;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// The one rounding rule: keeps the digits of places 10^place and up,
// half away from zero. The digits are the shortest that stand for the
// double, so a first dropped digit of 5 is either an exact tie or more than
// one: both round up in magnitude.
Decimal round_half_away(Decimal d, int place) {
    const int keep = d.exponent - place;
    if (keep >= static_cast<int>(d.digits.size())) return d;
    if (keep < 0) {
        d.digits.clear();
        return d;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        for (; i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9'; --i)
            d.digits[static_cast<std::size_t>(i)] = '0';
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// The digit of place 10^place of a decimal.
char digit_at(const Decimal& d, int place) {
    const int i = d.exponent - 1 - place;
    return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)]
                                                           : '0';
}

std::string plain_text(const Decimal& d, int decimals) {
    std::string out = d.negative && !d.digits.empty() ? "-" : "";
    if (d.exponent <= 0) out += '0';
    for (int place = d.exponent - 1; place >= 0; --place) out += digit_at(d, place);
    if (decimals > 0) out += '.';
    for (int place = -1; place >= -decimals; --place) out += digit_at(d, place);
    return out;
}

// "1.234e-07": `digits` significant digits of a rounded decimal whose first
// digit stands for 10^power.
std::string scientific_text(const Decimal& d, int digits, long power) {
    std::string out = d.negative ? "-" : "";
    out += digit_at(d, d.exponent - 1);
    if (digits > 1) out += '.';
    for (int i = 1; i < digits; ++i) out += digit_at(d, d.exponent - 1 - i);
    out += power < 0 ? "e-" : "e+";
    const std::string e = std::to_string(power < 0 ? -power : power);
    if (e.size() < 2) out += '0';
    return out + e;
}

// Plain decimals down to this power of ten, scientific notation below.
constexpr int PLAIN_FROM = -4;

// ---- Fisher's exact test

// log(n!) for the n a survey's tables hold, made once; lgamma beyond.
constexpr std::size_t LOG_FACTORIALS = 10001;

double log_factorial(std::uint64_t n) {
    static const std::vector<double> table = [] {
        std::vector<double> t(LOG_FACTORIALS);
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = std::lgamma(static_cast<double>(i) + 1.0);
        return t;
    }();
    return n < LOG_FACTORIALS ? table[n] : std::lgamma(static_cast<double>(n) + 1.0);
}

// A term below the largest by more than this (e^-60, about 1e-26) adds
// nothing a double keeps to a sum that holds the largest.
constexpr double NEGLIGIBLE = -60.0;
// A tail sum this far under the largest term is summed again against its
// own largest term, so tiny p-values keep their digits.
constexpr double TINY_TAIL = 1e-10;

} // namespace

std::string fixed_text(double value, int decimals) {
    if (!std::isfinite(value)) return "nan";
    decimals = std::clamp(decimals, 0, 30);
    return plain_text(round_half_away(shortest_decimal(value), -decimals), decimals);
}

std::string significant_text(double value, int digits) {
    if (!std::isfinite(value)) return "nan";
    if (value == 0.0) return "0";
    digits = std::clamp(digits, 1, 17);
    const Decimal shortest = shortest_decimal(value);
    const Decimal d = round_half_away(shortest, shortest.exponent - digits);
    // The first digit stands for 10^(exponent - 1).
    if (d.exponent - 1 >= PLAIN_FROM) return plain_text(d, std::max(0, digits - d.exponent));
    return scientific_text(d, digits, d.exponent - 1);
}

std::string share_text(std::uint32_t count, std::uint32_t base, int decimals) {
    if (base == 0) return {};
    // count x 100 is exact and the division rounds once, so the shortest
    // digits of the quotient are those of the exact share wherever it has
    // few enough of them to be a tie.
    return fixed_text(static_cast<double>(count) * 100.0 / static_cast<double>(base), decimals);
}

Interval wilson_interval(std::uint32_t count, std::uint32_t base, double z) {
    if (base == 0) return {0.0, 1.0};
    const double n = base;
    const double x = std::min(count, base);
    const double z2 = z * z;
    const double centre = (x + z2 / 2.0) / (n + z2);
    const double half = z * std::sqrt(x * (n - x) / n + z2 / 4.0) / (n + z2);
    // At shares 0 and 1 the bound is 0 or 1 exactly; rounding would leave a
    // trace of the other side.
    const double low = x == 0.0 ? 0.0 : std::max(0.0, centre - half);
    const double high = x == n ? 1.0 : std::min(1.0, centre + half);
    return {low, high};
}

Interval newcombe_interval(std::uint32_t count_a, std::uint32_t base_a, std::uint32_t count_b,
                           std::uint32_t base_b, double z) {
    if (base_a == 0 || base_b == 0) return {-1.0, 1.0};
    const double p_a = static_cast<double>(std::min(count_a, base_a)) / base_a;
    const double p_b = static_cast<double>(std::min(count_b, base_b)) / base_b;
    const Interval a = wilson_interval(count_a, base_a, z);
    const Interval b = wilson_interval(count_b, base_b, z);
    const double d = p_a - p_b;
    const double below = std::sqrt((p_a - a.low) * (p_a - a.low) + (b.high - p_b) * (b.high - p_b));
    const double above = std::sqrt((a.high - p_a) * (a.high - p_a) + (p_b - b.low) * (p_b - b.low));
    return {std::max(-1.0, d - below), std::min(1.0, d + above)};
}

bool thresholds_valid(const BaseThresholds& t, std::string& error) {
    const auto in_range = [](std::uint32_t v) { return v >= MIN_THRESHOLD && v <= MAX_THRESHOLD; };
    const std::string range =
        " is not " + std::to_string(MIN_THRESHOLD) + " to " + std::to_string(MAX_THRESHOLD);
    if (!in_range(t.small_base)) {
        error = "the small base " + std::to_string(t.small_base) + range;
        return false;
    }
    if (!in_range(t.min_base)) {
        error = "the too-small base " + std::to_string(t.min_base) + range;
        return false;
    }
    if (t.min_base > t.small_base) {
        error = "the too-small base " + std::to_string(t.min_base) + " is above the small base " +
                std::to_string(t.small_base);
        return false;
    }
    return true;
}

BaseFlag base_flag(std::uint32_t base, const BaseThresholds& t) {
    if (base < t.min_base) return BaseFlag::too_small;
    if (base < t.small_base) return BaseFlag::small;
    return BaseFlag::none;
}

const char* flag_name(BaseFlag flag) {
    switch (flag) {
    case BaseFlag::small:
        return "small";
    case BaseFlag::too_small:
        return "too_small";
    case BaseFlag::none:
        break;
    }
    return "";
}

double fisher_exact_log_p(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    // R's names: m and n the column totals, k the first row's, x = a.
    const std::uint64_t m = std::uint64_t{a} + c;
    const std::uint64_t n = std::uint64_t{b} + d;
    const std::uint64_t k = std::uint64_t{a} + b;
    const std::uint64_t lo = k > n ? k - n : 0;
    const std::uint64_t hi = std::min(k, m);
    if (lo == hi) return 0.0; // one table has these margins: p = 1
    // The log probability of first cell x, less the constant of the margins
    // (log m! n! k! (m + n - k)! / (m + n)!), which cancels in the ratio.
    const auto log_d = [&](std::uint64_t x) {
        return -(log_factorial(x) + log_factorial(m - x) + log_factorial(k - x) +
                 log_factorial(n - k + x));
    };
    // d <= d(observed) x (1 + 1e-7), in logs.
    const double cut = log_d(a) + std::log1p(1e-7);
    // The distribution is unimodal; its mode is floor((k + 1)(m + 1) / (m +
    // n + 2)), and rounding could only move the largest term to a
    // neighbour.
    const std::uint64_t mode = std::clamp((k + 1) * (m + 1) / (m + n + 2), lo, hi);
    double top = log_d(mode);
    if (mode > lo) top = std::max(top, log_d(mode - 1));
    if (mode < hi) top = std::max(top, log_d(mode + 1));

    double all = 0.0, tail = 0.0;
    double tail_top = -std::numeric_limits<double>::infinity();
    for (std::uint64_t x = lo; x <= hi; ++x) {
        const double l = log_d(x);
        const bool in_tail = l <= cut;
        if (in_tail) tail_top = std::max(tail_top, l);
        if (l - top < NEGLIGIBLE) continue;
        const double e = std::exp(l - top);
        all += e;
        if (in_tail) tail += e;
    }
    if (tail >= TINY_TAIL) return std::min(0.0, std::log(tail) - std::log(all));
    // Every table of the tail is far less likely than the likeliest: the
    // tail summed against its own largest term.
    double again = 0.0;
    for (std::uint64_t x = lo; x <= hi; ++x) {
        const double l = log_d(x);
        if (l <= cut && l - tail_top >= NEGLIGIBLE) again += std::exp(l - tail_top);
    }
    return std::min(0.0, tail_top + std::log(again) - (top + std::log(all)));
}

double fisher_exact_p(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return std::exp(fisher_exact_log_p(a, b, c, d));
}

std::string p_value_text(double log_p) {
    if (std::isnan(log_p)) return {};
    constexpr int DIGITS = 4;
    const double p = std::exp(log_p);
    if (p >= std::numeric_limits<double>::min()) return significant_text(p, DIGITS);
    // Below a double's range: mantissa and power of ten from the log.
    const double log10_p = log_p / std::log(10.0);
    auto power = static_cast<long>(std::floor(log10_p));
    const Decimal shortest = shortest_decimal(std::pow(10.0, log10_p - static_cast<double>(power)));
    const Decimal d = round_half_away(shortest, shortest.exponent - DIGITS);
    power += d.exponent - 1; // a mantissa rounded up to 10 moves the power
    return scientific_text(d, DIGITS, power);
}

void benjamini_hochberg(std::span<const double> p, double q, std::span<bool> passes) {
    std::fill(passes.begin(), passes.end(), false);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < p.size() && i < passes.size(); ++i) {
        if (!std::isnan(p[i])) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&p](std::size_t x, std::size_t y) { return p[x] < p[y]; });
    const auto m = static_cast<double>(order.size());
    double adjusted = 1.0;
    for (std::size_t rank = order.size(); rank >= 1; --rank) {
        const std::size_t i = order[rank - 1];
        adjusted = std::min(adjusted, std::min(1.0, m / static_cast<double>(rank) * p[i]));
        passes[i] = adjusted <= q;
    }
}

} // namespace quorbel
