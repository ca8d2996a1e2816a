// Two groups compared: each group's counts and bases, the difference, its
// interval, the test and its verdict after Benjamini-Hochberg, against a
// recount of random stores of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "survey/catalogue.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/compare.h"
#include "tally/groups.h"
#include "tally/stats.h"
#include "tests/tally/criteria.h"

namespace quorbel {
namespace {

using test::apply;
using test::Criteria;
using test::meets;

// Tallies of the recount, for one county row or for the state. The recount raises count only where
// it raises base, so base - count, passed on as the group's other answers, cannot wrap below zero.
struct Counted {
    std::uint32_t count = 0, base = 0;
};

class Compare : public ::testing::Test {
  protected:
    // The store is global, so its count is zeroed before and after the test. The old records stay
    // in memory but lie past the count.
    void SetUp() override { record_store.record_count = 0; }
    void TearDown() override { record_store.record_count = 0; }

    // Q3 (how often) answered with its catalogue codes or left missing,
    // weekly more often among men; gender and birth year from a few
    // classes, counties all over.
    static void random_store(std::uint32_t n, unsigned seed) {
        std::mt19937 rng(seed);
        const std::uint16_t q3[] = {1, 2, 3, 4, 8, 9, 15};
        record_store.record_count = n;
        for (std::uint32_t i = 0; i < n; ++i) {
            RespondentRecord& r = record_store.records[i];
            // A larger store or an earlier test may have left a record here, and store_field sets
            // one field at a time, so the record is cleared first.
            r = {};
            const std::uint32_t gender = 1 + rng() % 2;
            // Code 1 is also among the seven codes drawn otherwise, so about 0.5 + 0.5/7 = 57% of
            // men and 0.1 + 0.9/7 = 23% of women get it. That gap is what the large counties must
            // show as significant.
            const bool weekly = rng() % 10 < (gender == 1 ? 5u : 1u);
            store_field(r, Field::Q3, weekly ? 1 : q3[rng() % std::size(q3)]);
            store_field(r, Field::GEND, gender);
            // Codes 2 to 6. The birth-year case takes 4 and 5 against 2 and 3, so respondents with
            // 6 belong to neither group.
            store_field(r, Field::Q72, 2 + rng() % 5);
            // A few counties hold most respondents, so some tests find a
            // difference and many bases are small.
            store_field(r, Field::Q67, rng() % 3 == 0 ? 1 + rng() % 254 : 1 + rng() % 6);
        }
    }
};

TEST_F(Compare, EachGroupTheDifferenceAndTheTestAgreeWithARecount) {
    struct Case {
        Criteria question; // the answer both count
        Criteria a;        // A's demographic criteria
        Criteria b;        // B's
        const char* what;
    };
    // The cases cover groups that are apart, that overlap (everyone includes the women of A) and
    // that are equal. Gender 3 is not drawn by random_store, so the last B has a base of 0 in
    // every county and no county is tested.
    const Case cases[] = {
        {{{Field::Q3, {1}}}, {{Field::GEND, {1}}}, {{Field::GEND, {2}}}, "men against women"},
        {{{Field::Q3, {1, 2}}},
         {{Field::Q72, {4, 5}}},
         {{Field::Q72, {2, 3}}},
         "a group counted, two ranges of birth years"},
        {{{Field::Q3, {1, 2, 3}}}, {{Field::GEND, {2}}}, {}, "women against everyone"},
        {{{Field::Q3, {2}}}, {{Field::GEND, {1}}}, {{Field::GEND, {1}}}, "a group against itself"},
        {{{Field::Q3, {1}}}, {{Field::GEND, {1}}}, {{Field::GEND, {3}}}, "B of nobody"},
    };
    for (unsigned seed : {11u, 12u}) {
        random_store(seed == 11 ? 3000 : 777, seed);
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + ", seed " + std::to_string(seed);
            Criteria a_all = c.question, b_all = c.question;
            // A's filter carries the question and the demographic criteria together. insert keeps
            // an existing key, so the two parts must name different fields.
            a_all.insert(c.a.begin(), c.a.end());
            b_all.insert(c.b.begin(), c.b.end());
            SelectionFilter a{}, b{};
            AnswerGroups a_groups, b_groups;
            apply(a_all, a, a_groups);
            apply(c.b, b, b_groups); // B's own: the question part comes from A
            // One object serves all the cases, so from the second call on it still holds the
            // previous case's results, which the call has to replace.
            static Comparison got;
            count_comparison(a, a_groups, b, b_groups, DEFAULT_BASE_THRESHOLDS, got);

            // The recount: a group's base is who meets its demographic
            // criteria and answered Q3 (any catalogue answer); its count,
            // those of them whose answer is the one counted.
            std::vector<Counted> ra(COUNTY_ROWS), rb(COUNTY_ROWS);
            for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
                const RespondentRecord& r = record_store.records[i];
                // Code 15 is the one code random_store draws for Q3 that is no answer. Drawing
                // another such code, for example 0, would need this test widened.
                const bool answered = read_field(r, Field::Q3) != 15;
                const std::size_t row = read_field(r, Field::Q67);
                const bool counted = meets(c.question, r);
                if (answered && meets(c.a, r)) {
                    ++ra[row].base;
                    ra[row].count += counted;
                }
                // Not an else: a respondent can be in both groups, as a woman is when women are
                // compared with everyone.
                if (answered && meets(c.b, r)) {
                    ++rb[row].base;
                    rb[row].count += counted;
                }
            }
            // Index row - 1 holds the p of county row, so county 1 is at 0. passes below is
            // indexed the same way.
            std::vector<double> p(LAST_COUNTY);
            for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
                const UnitComparison& u = got.county[row];
                ASSERT_EQ(u.a.count, ra[row].count) << what << ", county " << row;
                ASSERT_EQ(u.a.base, ra[row].base) << what << ", county " << row;
                ASSERT_EQ(u.b.count, rb[row].count) << what << ", county " << row;
                ASSERT_EQ(u.b.base, rb[row].base) << what << ", county " << row;
                const bool tested = ra[row].base > 0 && rb[row].base > 0;
                ASSERT_EQ(was_tested(u), tested) << what << ", county " << row;
                // NaN marks a county without a test and is set before the continue, so such a
                // county is left out of the number tested below.
                p[row - 1] = std::nan("");
                if (!tested) continue;
                // A's share minus B's: 3 of 10 against 1 of 5 gives 0.3 - 0.2 = 0.1. Without the
                // casts the integer division would drop the fraction.
                EXPECT_DOUBLE_EQ(u.difference,
                                 static_cast<double>(ra[row].count) / ra[row].base -
                                     static_cast<double>(rb[row].count) / rb[row].base);
                // The same function on the recounted numbers, so the bounds are compared exactly.
                // This checks what the comparison passes to it, not the formula.
                const Interval i =
                    newcombe_interval(ra[row].count, ra[row].base, rb[row].count, rb[row].base);
                EXPECT_EQ(u.difference_interval.low, i.low);
                EXPECT_EQ(u.difference_interval.high, i.high);
                // The two-by-two table is the answer counted and the other answers, for A and then
                // B: 3 of 10 against 1 of 5 is passed as 3, 7, 1, 4.
                const double log_p =
                    fisher_exact_log_p(ra[row].count, ra[row].base - ra[row].count, rb[row].count,
                                       rb[row].base - rb[row].count);
                EXPECT_EQ(u.log_p, log_p) << what << ", county " << row;
                // The county takes the greater of its two groups' flags, so this relies on the
                // order of the flag values.
                EXPECT_EQ(u.flag, std::max(base_flag(ra[row].base, DEFAULT_BASE_THRESHOLDS),
                                           base_flag(rb[row].base, DEFAULT_BASE_THRESHOLDS)));
                p[row - 1] = std::exp(log_p);
            }
            // The verdicts are Benjamini-Hochberg's over the counties tested.
            bool passes[LAST_COUNTY]{};
            // A county's verdict depends on the p values of the others too, so it can be checked
            // only once the loop above has filled p.
            benjamini_hochberg(p, FALSE_DISCOVERY_RATE, passes);
            std::uint32_t tested = 0;
            for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
                EXPECT_EQ(got.county[row].significant, passes[row - 1])
                    << what << ", county " << row;
                tested += !std::isnan(p[row - 1]);
            }
            EXPECT_EQ(got.counties_tested, tested) << what;
            // The text is compared as a std::string, since == on two char pointers would compare
            // addresses.
            if (seed == 11 && std::string(c.what) == "men against women") {
                // Both verdicts occur: the large counties differ, the rest
                // are too small to tell.
                std::uint32_t significant = 0;
                for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
                    significant += got.county[row].significant;
                EXPECT_GT(significant, 0u);
                EXPECT_LT(significant, tested);
            }
            // The state: the sums, tested alone.
            Counted sa, sb;
            // Sums run over every row, from 0, and not just the counties compared above.
            for (std::size_t row = 0; row < COUNTY_ROWS; ++row) {
                sa.count += ra[row].count;
                sa.base += ra[row].base;
                sb.count += rb[row].count;
                sb.base += rb[row].base;
            }
            EXPECT_EQ(got.state.a.base, sa.base) << what;
            EXPECT_EQ(got.state.b.count, sb.count) << what;
            // With an empty group, as in the case of B of nobody, there is no table to test and
            // the verdict is left unchecked. Otherwise the state is a single test, so its p is
            // held against 0.05 directly, without the correction for many counties.
            if (sa.base > 0 && sb.base > 0) {
                EXPECT_EQ(got.state.significant,
                          fisher_exact_p(sa.count, sa.base - sa.count, sb.count,
                                         sb.base - sb.count) <= 0.05)
                    << what;
            }
        }
    }
}

TEST_F(Compare, AGroupAgainstItselfDiffersNowhere) {
    random_store(2000, 5);
    SelectionFilter a{};
    AnswerGroups groups;
    const std::uint16_t weekly[] = {1};
    const std::uint16_t men[] = {1};
    set_criterion(a, groups, Field::Q3, weekly);
    set_criterion(a, groups, Field::GEND, men);
    static Comparison same;
    // The same filter and groups serve as both A and B, question part included.
    count_comparison(a, groups, a, groups, DEFAULT_BASE_THRESHOLDS, same);
    for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const UnitComparison& u = same.county[row];
        EXPECT_FALSE(u.significant) << row;
        if (!was_tested(u)) continue;
        EXPECT_EQ(u.difference, 0.0) << row;
        EXPECT_LE(u.difference_interval.low, 0.0);
        EXPECT_GE(u.difference_interval.high, 0.0);
        // With equal rows the observed table is the most probable one for its margins, so the
        // two-sided p sums over all tables. The tolerance allows for rounding in that sum and in
        // the logarithm.
        EXPECT_NEAR(std::exp(u.log_p), 1.0, 1e-9) << "identical tables: p is 1";
    }
    EXPECT_FALSE(same.state.significant);
}

// Map > Compare: B starts as A's demographic criteria, the panel's edits go
// to B while comparing and to the selection otherwise, and B goes with it.
TEST_F(Compare, ComparingEditsGroupBWhichStartsAsGroupA) {
    // The selection is global and the fixture does not reset it, so it is saved here and put back
    // at the end. The checks are all EXPECT, which carry on after a failure; an ASSERT would
    // return before the restore.
    const SelectionFilter saved_filter = selection_filter;
    const AnswerGroups saved_groups = selection_groups;
    selection_filter = {};
    selection_groups.clear();
    // Gender is a single code in the filter and birth year a group of two codes, so B has to take
    // over both the filter and the groups.
    store_field(selection_filter, Field::GEND, 1);
    const std::uint16_t born[] = {4, 5};
    set_criterion(selection_filter, selection_groups, Field::Q72, born);
    store_field(selection_filter, Field::Q3, 2);
    // Addresses are compared because callers write through the reference: it must be the live
    // filter, not an equal copy.
    EXPECT_EQ(&edited_filter(), &selection_filter);
    start_comparing();
    EXPECT_EQ(&edited_filter(), &compare_state.b_filter);
    EXPECT_EQ(&edited_groups(), &compare_state.b_groups);
    EXPECT_EQ(read_field(compare_state.b_filter, Field::GEND), 1u);
    EXPECT_EQ(read_field(compare_state.b_filter, Field::Q3), 0u) << "B takes no question part";
    EXPECT_EQ(criterion_codes(compare_state.b_filter, compare_state.b_groups, Field::Q72),
              (std::vector<std::uint16_t>{4, 5}));
    // B goes from 1 to 2 through the reference while A keeps 1, which shows that B is a copy of
    // A's criteria.
    store_field(edited_filter(), Field::GEND, 2);
    EXPECT_EQ(read_field(selection_filter, Field::GEND), 1u) << "A is as it was";
    stop_comparing();
    EXPECT_FALSE(compare_state.on);
    EXPECT_EQ(&edited_filter(), &selection_filter);
    // B's gender was 2 just before, so 0, no criterion, shows that stopping cleared it.
    EXPECT_EQ(read_field(compare_state.b_filter, Field::GEND), 0u);
    selection_filter = saved_filter;
    selection_groups = saved_groups;
}

} // namespace
} // namespace quorbel
