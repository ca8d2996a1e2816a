// The statistics of the figures, each rule against values worked out by
// another method: by hand for small tables and ties, by exact fractions
// and 60-digit decimals for the rest (tests/tally/reference_values.py,
// whose output the tables below hold), and against published examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tally/stats.h"

namespace quorbel {
namespace {

TEST(Rounding, HalfAwayFromZeroAsTheDecimalReads) {
    const struct {
        double value;
        int decimals;
        const char* text;
        const char* catches;
    } cases[] = {
        {12.5, 0, "13", "a tie rounded to even"},
        {-2.5, 0, "-3", "a negative tie rounded toward zero"},
        {0.125, 2, "0.13", "an exact binary tie rounded to even, as %.2f does"},
        {2.675, 2, "2.68", "the binary value just under the tie taken for the decimal"},
        {0.15, 1, "0.2", "a tie whose double lies below it"},
        {99.995, 2, "100.00", "a carry through every digit"},
        {9.96, 1, "10.0", "a carry into a new digit"},
        {123.456, 2, "123.46", "an ordinary value"},
        {123.454, 2, "123.45", "rounded up below half"},
        {-0.004, 2, "0.00", "a negative zero"},
        {0.0, 2, "0.00", "zero without its decimals"},
        {1e-5, 2, "0.00", "a value under the last place"},
        {0.005, 2, "0.01", "a tie at the first kept place"},
        {5000.0, 2, "5000.00", "a whole number without its zeros"},
        {33.333333, 0, "33", "no decimal point for no decimals"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_text(c.value, c.decimals), c.text) << c.catches;
    EXPECT_EQ(fixed_text(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
}

// A share of whole numbers, rounded from the exact fraction: at the ties
// %.2f of the double, or of the Info panel's float, rounds the other way.
TEST(Rounding, SharesOfCountsRoundTheExactFraction) {
    const struct {
        std::uint32_t count, base;
        int decimals;
        const char* text;
    } cases[] = {
        {1, 8, 0, "13"},          // 12.5
        {1, 32, 2, "3.13"},       // 3.125, which %.2f prints as 3.12
        {1, 160, 2, "0.63"},      // 0.625
        {1, 800, 2, "0.13"},      // 0.125
        {3, 2000, 1, "0.2"},      // 0.15
        {7, 16, 1, "43.8"},       // 43.75
        {1462, 1491, 2, "98.05"}, // 98.0549..., which the float prints as 98.06
        {1, 3, 2, "33.33"},       {2, 3, 2, "66.67"}, {0, 5, 2, "0.00"},
        {5, 5, 2, "100.00"},      {3, 0, 2, ""}, // no share of a base of 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(share_text(c.count, c.base, c.decimals), c.text)
            << c.count << " of " << c.base << " to " << c.decimals;
    }
}

TEST(Rounding, SignificantDigits) {
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {0.0416666, 4, "0.04167"},    {1.0, 4, "1.000"},           {0.5, 4, "0.5000"},
        {0.00012345, 4, "0.0001235"}, {3.21e-7, 4, "3.210e-07"},   {9.99951e-5, 4, "0.0001000"},
        {0.099995, 4, "0.1000"},      {123456, 4, "123500"},       {0.0, 4, "0"},
        {1.5e-200, 2, "1.5e-200"},    {0.00009996, 3, "0.000100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(significant_text(c.value, c.digits), c.text) << c.value << ", " << c.digits;
    }
}

// ---- Wilson

// From tests/tally/reference_values.py (the roots of the interval's
// quadratic in 60-digit decimals), in percent. The last four are the
// examples of Newcombe (1998, Statistics in Medicine 17: 857-872), whose
// published bounds they give to his four places.
constexpr struct {
    std::uint32_t count, base;
    double low, high;
} WILSON[] = {
    {0, 1, 0.0000000000, 79.3450685623},        {1, 1, 20.6549314377, 100.0000000000},
    {0, 10, 0.0000000000, 27.7532799863},       {3, 10, 10.7791267406, 60.3221852539},
    {10, 10, 72.2467200137, 100.0000000000},    {15, 30, 33.1541256405, 66.8458743595},
    {29, 30, 83.3296090086, 99.4091409618},     {0, 5000, 0.0000000000, 0.0767701945},
    {2500, 5000, 48.6146282583, 51.3853717417}, {5000, 5000, 99.9232298055, 100.0000000000},
    {81, 263, 25.5288519878, 36.6209576983},    {15, 148, 6.2386399531, 16.0487241723},
    {0, 20, 0.0000000000, 16.1125158053},       {1, 29, 0.6113214293, 17.1755218793},
};

TEST(Wilson, AgreesWithTheQuadraticsRoots) {
    for (const auto& c : WILSON) {
        SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.base));
        const Interval i = wilson_interval(c.count, c.base);
        EXPECT_NEAR(i.low * 100.0, c.low, 1e-8);
        EXPECT_NEAR(i.high * 100.0, c.high, 1e-8);
        // Shares 0 and 1 touch their end exactly; the interval holds the share.
        if (c.count == 0) {
            EXPECT_EQ(i.low, 0.0);
        }
        if (c.count == c.base) {
            EXPECT_EQ(i.high, 1.0);
        }
        const double share = static_cast<double>(c.count) / c.base;
        EXPECT_LE(i.low, share);
        EXPECT_GE(i.high, share);
    }
    // Newcombe's bounds as printed.
    EXPECT_EQ(fixed_text(wilson_interval(81, 263).low, 4), "0.2553");
    EXPECT_EQ(fixed_text(wilson_interval(81, 263).high, 4), "0.3662");
    EXPECT_EQ(fixed_text(wilson_interval(1, 29).low, 4), "0.0061");
    EXPECT_EQ(fixed_text(wilson_interval(1, 29).high, 4), "0.1718");
    // The read-out's example: 21 of 35.
    const Interval i = wilson_interval(21, 35);
    EXPECT_EQ(fixed_text(i.low * 100, 1) + "-" + fixed_text(i.high * 100, 1), "43.6-74.4");
}

TEST(Wilson, ABaseOfZeroKnowsNothing) {
    const Interval i = wilson_interval(0, 0);
    EXPECT_EQ(i.low, 0.0);
    EXPECT_EQ(i.high, 1.0);
}

// ---- The difference of two shares

// The six pairs of Newcombe's examples (Statistics in Medicine 17, 1998),
// the bounds of his method 10 worked out apart from the program (from the
// two Wilson bounds, in Python's arithmetic) to four decimals; the first
// four rows as his table II prints them: a difference inside, one at a
// share of 0, both shares 0, both at their ends.
TEST(Newcombe, IntervalsOfDifferencesAsNewcombePrintsThem) {
    struct Case {
        std::uint32_t count_a, base_a, count_b, base_b;
        const char* low;
        const char* high;
    };
    const Case cases[] = {
        {56, 70, 48, 80, "0.0524", "0.3339"}, {5, 56, 0, 29, "-0.0381", "0.1926"},
        {0, 10, 0, 20, "-0.1611", "0.2775"},  {10, 10, 0, 20, "0.6791", "1.0000"},
        {9, 10, 3, 10, "0.1705", "0.8090"},   {6, 7, 2, 7, "0.0582", "0.8062"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count_a) + "/" + std::to_string(c.base_a) + " - " +
                     std::to_string(c.count_b) + "/" + std::to_string(c.base_b));
        const Interval i = newcombe_interval(c.count_a, c.base_a, c.count_b, c.base_b);
        EXPECT_EQ(fixed_text(i.low, 4), c.low);
        EXPECT_EQ(fixed_text(i.high, 4), c.high);
        // The other way round: the same interval, negated.
        const Interval back = newcombe_interval(c.count_b, c.base_b, c.count_a, c.base_a);
        EXPECT_NEAR(back.low, -i.high, 1e-12);
        EXPECT_NEAR(back.high, -i.low, 1e-12);
        const double d =
            static_cast<double>(c.count_a) / c.base_a - static_cast<double>(c.count_b) / c.base_b;
        EXPECT_LE(i.low, d);
        EXPECT_GE(i.high, d);
    }
    // Equal shares of large bases: a narrow interval around 0.
    const Interval same = newcombe_interval(2500, 5000, 2500, 5000);
    EXPECT_NEAR(same.low, -same.high, 1e-12);
    EXPECT_LT(same.high, 0.02);
    // Either base 0: nothing is known.
    for (const Interval& none : {newcombe_interval(0, 0, 3, 9), newcombe_interval(3, 9, 0, 0)}) {
        EXPECT_EQ(none.low, -1.0);
        EXPECT_EQ(none.high, 1.0);
    }
}

// ---- Reliability

TEST(Reliability, ThresholdsAtTheirEdges) {
    const BaseThresholds wider{50, 20};
    const BaseThresholds equal{10, 10};
    const struct {
        std::uint32_t base;
        BaseThresholds t;
        BaseFlag flag;
    } cases[] = {
        {0, DEFAULT_BASE_THRESHOLDS, BaseFlag::too_small},
        {9, DEFAULT_BASE_THRESHOLDS, BaseFlag::too_small},
        {10, DEFAULT_BASE_THRESHOLDS, BaseFlag::small},
        {29, DEFAULT_BASE_THRESHOLDS, BaseFlag::small},
        {30, DEFAULT_BASE_THRESHOLDS, BaseFlag::none},
        {5000, DEFAULT_BASE_THRESHOLDS, BaseFlag::none},
        {19, wider, BaseFlag::too_small},
        {20, wider, BaseFlag::small},
        {49, wider, BaseFlag::small},
        {50, wider, BaseFlag::none},
        {9, equal, BaseFlag::too_small},
        {10, equal, BaseFlag::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base_flag(c.base, c.t), c.flag)
            << c.base << " under " << c.t.small_base << "/" << c.t.min_base;
    }
    EXPECT_STREQ(flag_name(BaseFlag::none), "");
    EXPECT_STREQ(flag_name(BaseFlag::small), "small");
    EXPECT_STREQ(flag_name(BaseFlag::too_small), "too_small");
}

TEST(Reliability, ThresholdsThatCannotBeUsed) {
    const struct {
        BaseThresholds t;
        bool valid;
        const char* why;
    } cases[] = {
        {{30, 10}, true, ""},
        {{10, 10}, true, ""},
        {{1, 1}, true, ""},
        {{5000, 5000}, true, ""},
        {{30, 40}, false, "the too-small base 40 is above the small base 30"},
        {{0, 0}, false, "the small base 0 is not 1 to 5000"},
        {{30, 0}, false, "the too-small base 0 is not 1 to 5000"},
        {{5001, 10}, false, "the small base 5001 is not 1 to 5000"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(thresholds_valid(c.t, error), c.valid) << c.t.small_base << "/" << c.t.min_base;
        EXPECT_EQ(error, c.why);
    }
}

// ---- Fisher

// Small tables by hand: the probability of first cell x is C(m, x) C(n, k
// - x) / C(m + n, k), m and n the column totals, k the first row's.
TEST(Fisher, SmallTablesByHand) {
    const struct {
        std::uint32_t a, b, c, d;
        double p;
        const char* how;
    } cases[] = {
        // Fisher's tea tasting: weights 1, 16, 36, 16, 1 of 70; the tables
        // no likelier than 16 are 1 + 16 + 16 + 1.
        {3, 1, 1, 3, 34.0 / 70.0, "the tea tasting"},
        // Weights C(12, x) C(12, 10 - x) of C(24, 10) = 1961256: x = 0, 1,
        // 9 and 10 weigh 66, 2640, 2640 and 66, every other x more.
        {1, 9, 11, 3, 5412.0 / 1961256.0, "a table with one tail on each side"},
        {0, 5, 5, 0, 2.0 / 252.0, "the two extreme tables of 252"},
        {2, 2, 2, 2, 1.0, "the likeliest table: every table counts"},
        // Weights 1, 9, 9, 1 of 20: two tables exactly as likely as x = 0.
        {0, 3, 3, 0, 2.0 / 20.0, "tables exactly as likely, kept by the tolerance"},
        {1, 2, 2, 1, 1.0, "a tie at the mode"},
        {0, 0, 3, 4, 1.0, "a unit with no base: one table"},
        {5, 0, 0, 0, 1.0, "no rest: one table"},
        {0, 0, 0, 0, 1.0, "nobody at all"},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(fisher_exact_p(c.a, c.b, c.c, c.d), c.p, 1e-12 * c.p) << c.how;
    }
}

// Larger tables against exact fractions (tests/tally/reference_values.py),
// down to p-values far below a double's range, compared in logs.
TEST(Fisher, LargeTablesAgreeWithExactFractions) {
    const struct {
        std::uint32_t a, b, c, d;
        const char* p;
    } cases[] = {
        {120, 354, 880, 1646, "4.26335179646E-5"},  {300, 200, 1200, 1300, "1.15667544039E-6"},
        {21, 14, 579, 1386, "2.50681616264E-4"},    {1000, 1000, 1000, 2000, "6.35938521842E-32"},
        {250, 250, 2250, 2250, "1.00000000000E+0"}, {7, 3, 1493, 3497, "1.05228331843E-2"},
        {4999, 0, 0, 1, "2.00000000000E-4"},        {1, 0, 0, 4999, "2.00000000000E-4"},
        {60, 40, 2440, 2460, "5.44235281405E-2"},   {0, 2500, 2500, 0, "1.25492661809E-1503"},
        {2000, 0, 0, 3000, "3.25414788171E-1460"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.c) +
                     " " + std::to_string(c.d));
        const std::string p = c.p;
        const std::size_t e = p.find('E');
        const double expected_log =
            std::log(std::stod(p.substr(0, e))) + std::stod(p.substr(e + 1)) * std::log(10.0);
        const double log_p = fisher_exact_log_p(c.a, c.b, c.c, c.d);
        EXPECT_NEAR(log_p, expected_log, 1e-9);
        // The same table turned about: rows swapped, columns swapped.
        EXPECT_NEAR(fisher_exact_log_p(c.c, c.d, c.a, c.b), log_p, 1e-9);
        EXPECT_NEAR(fisher_exact_log_p(c.b, c.a, c.d, c.c), log_p, 1e-9);
        // Close enough that the four digits printed are the exact value's.
        EXPECT_EQ(p_value_text(log_p), p_value_text(expected_log));
    }
}

TEST(Fisher, PValueText) {
    const struct {
        double log_p;
        const char* text;
    } cases[] = {
        {0.0, "1.000"},
        {std::log(0.5), "0.5000"},
        {std::log(2e-4), "0.0002000"},
        {std::log(4.26335179646e-5), "4.263e-05"},
        {std::log(1.25492661809) - 1503 * std::log(10.0), "1.255e-1503"},
        {std::log(9.99996) - 401 * std::log(10.0), "1.000e-400"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(p_value_text(c.log_p), c.text) << c.log_p;
}

// ---- Benjamini-Hochberg

std::vector<bool> passing(const std::vector<double>& p, double q = FALSE_DISCOVERY_RATE) {
    // std::vector<bool> has no span: an array of real bools.
    const std::unique_ptr<bool[]> passes(new bool[p.size() + 1]);
    benjamini_hochberg(p, q, std::span<bool>(passes.get(), p.size()));
    return std::vector<bool>(passes.get(), passes.get() + p.size());
}

TEST(BenjaminiHochberg, TheirOwnExampleAndTheStepUp) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::vector<double> p;
        std::vector<bool> passes;
        const char* catches;
    } cases[] = {
        // Benjamini and Hochberg (1995), section 4: 15 p-values, 4 discoveries.
        {{0.0001, 0.0004, 0.0019, 0.0095, 0.0201, 0.0278, 0.0298, 0.0344, 0.0459, 0.3240, 0.4262,
          0.5719, 0.6528, 0.7590, 1.000},
         {true, true, true, true, false, false, false, false, false, false, false, false, false,
          false, false},
         "their example"},
        // p(3) = 0.05 <= 3/3 q carries p(1) and p(2) along, though 0.04 > q/3.
        {{0.04, 0.045, 0.05}, {true, true, true}, "step-down taken for step-up"},
        {{0.05, 0.04, 0.045}, {true, true, true}, "the same out of order"},
        {{0.04, 0.045, 0.051}, {false, false, false}, "Bonferroni or no allowance"},
        {{0.01, nan, 0.04}, {true, false, true}, "an untested unit counted among m"},
        {{0.03, 0.03}, {true, true}, "ties"},
        {{0.02}, {true}, "one unit: the plain test"},
        {{0.06}, {false}, "one unit above q"},
        {{nan, nan}, {false, false}, "nothing tested"},
        {{}, {}, "nothing at all"},
        {{0.0, 0.9}, {true, false}, "a p-value below a double's range"},
    };
    for (const auto& c : cases) EXPECT_EQ(passing(c.p), c.passes) << c.catches;
    // The boundary itself passes: m / 1 x p(1) = 4 x 0.0095 = q.
    EXPECT_EQ(passing({0.0095, 0.5, 0.5, 0.5}, 0.038)[0], true);
    EXPECT_EQ(passing({0.0095, 0.5, 0.5, 0.5}, 0.0379)[0], false);
}

} // namespace
} // namespace quorbel
