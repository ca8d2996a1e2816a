// The statistics behind every figure the program adds to its counts: the
// one rounding rule of the printed figures, the 95 % Wilson score interval
// of a share, the reliability flag of a base, Fisher's exact test of a 2 x 2
// table and the Benjamini-Hochberg procedure. Plain functions of their
// arguments, so each rule lives in one place and is tested on its own;
// tally/figures.h applies them to the tally.
//
// Owns no state (a table of log factorials, made on first use and never
// changed, is a cache of constants).
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quorbel {

// ---- Rounding

// `value` rounded half away from zero to `decimals` places after the point,
// as the decimal the double stands for reads (its shortest round-trip
// digits), so that an exact tie such as 1 of 8 = 12.5 % rounds up to 13 and
// 3.125 to 3.13, as statistics packages round, and never by the binary
// value just under the tie. No "-0": a negative value that rounds to zero
// prints as "0.00". Every figure the program adds is printed through this
// rule; only the Info panel keeps its own "%.2f".
std::string fixed_text(double value, int decimals);

// `value` to `digits` significant digits (1 to 17), the same rule: in plain
// decimals from 0.0001 up ("0.04167", "1.000"), in scientific notation below
// ("3.210e-07"), "0" for zero. Infinite or NaN values print as "nan".
std::string significant_text(double value, int digits);

// `count` of `base` as a percentage with `decimals` places ("33.3"); empty
// when the base is 0, since there is no share of nobody.
std::string share_text(std::uint32_t count, std::uint32_t base, int decimals);

// ---- Margin of error

// z of a two-sided 95 % interval: the 0.975 quantile of the standard normal.
inline constexpr double Z_95 = 1.959963984540054;

// A share's interval as proportions, 0 to 1.
struct Interval {
    double low;
    double high;
};

// The Wilson score interval of `count` of `base` at z: the proportions p
// for which |count/base - p| <= z sqrt(p (1 - p) / base). Unlike the normal
// approximation it stays within 0 to 1 and is not empty at shares 0 and 1
// (0 of 10 gives 0 to 27.8 %). {0, 1} for a base of 0: nothing is known.
Interval wilson_interval(std::uint32_t count, std::uint32_t base, double z = Z_95);

// The 95 % interval of a difference of two shares, count_a / base_a less
// count_b / base_b, by Newcombe's hybrid score method (his method 10) from
// the two shares' Wilson intervals (l_a, u_a) and (l_b, u_b): with d = p_a -
// p_b, from d - sqrt((p_a - l_a)^2 + (u_b - p_b)^2) to d + sqrt((u_a -
// p_a)^2 + (p_b - l_b)^2), within -1 to 1. Unlike d with the normal
// approximation's margin it stays inside the possible differences and is
// not empty at shares 0 and 1. {-1, 1} when either base is 0: nothing is
// known.
Interval newcombe_interval(std::uint32_t count_a, std::uint32_t base_a, std::uint32_t count_b,
                           std::uint32_t base_b, double z = Z_95);

// ---- Reliability

// A base under `min_base` is too small to show a share; under `small_base`
// its share is shown but marked. The defaults: by the usual normal
// approximation an even share of a base of 30 is good to ±18 points, of a
// base of 10 to ±31.
struct BaseThresholds {
    std::uint32_t small_base = 30;
    std::uint32_t min_base = 10;
};
inline constexpr BaseThresholds DEFAULT_BASE_THRESHOLDS{};
// The range either threshold may be set to: a base is at most the store's
// size (survey/limits.h), and a threshold of 0 would flag nothing.
inline constexpr std::uint32_t MIN_THRESHOLD = 1;
inline constexpr std::uint32_t MAX_THRESHOLD = 5000;

// Whether a pair of thresholds can be used: each within MIN_THRESHOLD to
// MAX_THRESHOLD and min_base not above small_base. Otherwise `error` says
// why ("the too-small base 40 is above the small base 30").
bool thresholds_valid(const BaseThresholds& t, std::string& error);

enum class BaseFlag : std::uint8_t { none, small, too_small };

BaseFlag base_flag(std::uint32_t base, const BaseThresholds& t);

// The flag as the table writes it: "", "small" or "too_small".
const char* flag_name(BaseFlag flag);

// ---- A unit against the rest

// Two-sided Fisher's exact test of the 2 x 2 table
//     a b
//     c d
// as R's fisher.test defines it: with the margins fixed, the sum of the
// hypergeometric probabilities of every table no more likely than the one
// observed (within a relative tolerance of 1e-7, so that tables as likely as
// it in exact arithmetic count whatever the rounding). Worked in log space
// from a table of log factorials, so that totals of thousands neither
// overflow nor lose the small probabilities. Returns the natural log of the
// p-value (0 to -infinity); p-values too small for a double keep their log.
double fisher_exact_log_p(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
// The p-value itself, 0 to 1 (0 where it is below the smallest double).
double fisher_exact_p(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

// A p-value as the table writes it, to four significant digits, from its
// natural log, so that one below the smallest double still prints
// ("1.234e-400").
std::string p_value_text(double log_p);

// The Benjamini-Hochberg procedure at false discovery rate `q` over the
// tested p-values among `p` (a NaN is a unit not tested and counts in no
// way): with the m tested values in rising order p(1) <= ... <= p(m), each
// gets the adjusted value min over j >= i of min(1, m / j * p(j)), as R's
// p.adjust(method = "BH") gives it, and passes when that is at most q.
// `passes` has p's size; an untested unit never passes.
inline constexpr double FALSE_DISCOVERY_RATE = 0.05;
void benjamini_hochberg(std::span<const double> p, double q, std::span<bool> passes);

// The procedure at FALSE_DISCOVERY_RATE over units that each carry the
// natural log of their p-value as `log_p` (NaN: not tested), as the units
// of a level are tested: `verdict(unit, passes)` is told each unit's
// result. Returns how many units were tested.
template <class Unit, class Verdict>
std::uint32_t benjamini_hochberg_units(std::span<Unit> units, Verdict verdict) {
    std::vector<double> p(units.size());
    std::uint32_t tested = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        p[i] = std::exp(units[i].log_p); // NaN stays NaN
        tested += std::isnan(units[i].log_p) ? 0 : 1;
    }
    std::unique_ptr<bool[]> result(new bool[units.size()]);
    benjamini_hochberg(p, FALSE_DISCOVERY_RATE, std::span<bool>(result.get(), units.size()));
    for (std::size_t i = 0; i < units.size(); ++i) verdict(units[i], result[i]);
    return tested;
}

} // namespace quorbel
