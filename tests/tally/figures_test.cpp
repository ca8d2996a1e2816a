// The figures beside the tally: the base rule record by record, the
// counting pass against a recount by that rule, the flags under the
// thresholds in force, and the test of each unit against the rest of the
// state with Benjamini-Hochberg within its level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "survey/catalogue.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/figures.h"
#include "tally/tally.h"

namespace quorbel {
namespace {

// Q3's answers are 1 to 4, Don't know 8 and Refused 9, in a 4-bit field
// (15 its missing value); Q7's are 1 to 7, Don't know 998 and Refused 999
// in 10 bits.
constexpr Field Q3 = Field::Q3;
constexpr Field Q7 = Field::Q7;

// Every test gets a small geography (county row r in district r % 10 + 1,
// rows 0 and 255 in none) and the real tables back afterwards.
class FigureCount : public ::testing::Test {
  protected:
    // The table is copied before the loop rewrites it; in the other order TearDown would put the
    // altered rows back. The districts given here can be worked out by hand: row 201 falls in
    // district 201 % 10 + 1 = 2.
    void SetUp() override {
        std::memcpy(saved_counties, county_table, sizeof county_table);
        for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
            county_table[row].district = static_cast<std::uint8_t>(row % 10 + 1);
        // The loop leaves out rows 0 and 255, so they are set here; otherwise the real table's
        // values would decide where records without a known county are added up.
        county_table[0].district = 0;
        county_table[COUNTY_NOT_FOUND].district = 0;
        saved_filter = selection_filter;
        // A count of 0 is enough to empty the store. Old records stay in memory until add() writes
        // over them.
        record_store.record_count = 0;
    }
    void TearDown() override {
        std::memcpy(county_table, saved_counties, sizeof county_table);
        selection_filter = saved_filter;
        // The thresholds go back to the defaults and not to a saved value, so a test that changes
        // them needs no clean-up of its own.
        base_thresholds = DEFAULT_BASE_THRESHOLDS;
        record_store.record_count = 0;
    }

    // Appends one record and returns a reference into the store. The slot may still hold a record
    // of an earlier test, so it is wiped before the fields are written. An argument left at 0 is a
    // question left empty. The caller must keep within the store's capacity.
    static RespondentRecord& add(unsigned county, unsigned q3 = 0, unsigned q7 = 0,
                                 unsigned gend = 0) {
        RespondentRecord& r = record_store.records[record_store.record_count++];
        r = {};
        store_field(r, Field::Q67, county);
        store_field(r, Q3, q3);
        store_field(r, Q7, q7);
        store_field(r, Field::GEND, gend);
        return r;
    }

    CountyEntry saved_counties[COUNTY_ROWS];
    SelectionFilter saved_filter;
};

// A 0 leaves that criterion unset: filter_of(1, 0, 0) asks for Q3 = 1 and nothing else.
SelectionFilter filter_of(unsigned q3, unsigned q7, unsigned gend) {
    SelectionFilter f{};
    store_field(f, Q3, q3);
    store_field(f, Q7, q7);
    store_field(f, Field::GEND, gend);
    return f;
}

TEST(BaseRule, WhoIsInTheBase) {
    using S = BaseStatus;
    // The code asked for does not decide the base: a record with Q3 = 2 is in it under a filter
    // for Q3 = 1, since the question was answered. Demographic criteria are judged first, so a
    // record that fails GEND is outside even when its Q3 is missing as well. With two questions
    // both must be answered; 98 fails for Q7 because it lies between the answers 1 to 7 and 998.
    const struct {
        unsigned want_q3, want_q7, want_gend; // the filter; 0 for none
        unsigned q3, q7, gend;                // the record
        BaseStatus status;
        const char* what;
    } cases[] = {
        {1, 0, 0, 1, 0, 0, S::answered, "the answer asked for"},
        {1, 0, 0, 2, 0, 0, S::answered, "another catalogue answer"},
        {1, 0, 0, 8, 0, 0, S::answered, "Don't know is an answer"},
        {1, 0, 0, 9, 0, 0, S::answered, "Refused is an answer"},
        {1, 0, 0, 0, 0, 0, S::not_answered, "left empty (0)"},
        {1, 0, 0, 15, 0, 0, S::not_answered, "missing: the field's all-ones value"},
        {1, 0, 0, 5, 0, 0, S::not_answered, "a code the catalogue does not have"},
        {1, 0, 0, 10, 0, 0, S::not_answered, "another code past the answers"},
        {0, 0, 2, 0, 0, 2, S::answered, "no answer criterion: everyone meeting the criteria"},
        {0, 0, 2, 15, 0, 2, S::answered, "no answer criterion: a missing answer too"},
        {1, 0, 2, 1, 0, 1, S::outside, "a demographic criterion not met"},
        {1, 0, 2, 15, 0, 1, S::outside, "not met and not answered: outside"},
        {1, 3, 0, 4, 998, 0, S::answered, "two questions, both answered"},
        {1, 3, 0, 4, 98, 0, S::not_answered, "two questions, the second a code past its answers"},
        {1, 3, 0, 4, 0, 0, S::not_answered, "two questions, the second left empty"},
        {1, 3, 0, 0, 3, 0, S::not_answered, "two questions, the first left empty"},
        {1, 3, 0, 1, 1023, 0, S::not_answered, "two questions, the second missing"},
        {0, 0, 0, 0, 0, 0, S::answered, "no criterion at all: everyone"},
    };
    // Each record is built on its own and not in the store, and the groups are empty, so the
    // filter alone sets the criteria.
    for (const auto& c : cases) {
        RespondentRecord r{};
        store_field(r, Q3, c.q3);
        store_field(r, Q7, c.q7);
        store_field(r, Field::GEND, c.gend);
        EXPECT_EQ(base_status(filter_of(c.want_q3, c.want_q7, c.want_gend), AnswerGroups{}, r),
                  c.status)
            << c.what;
    }
}

TEST(BaseRule, TheCatalogueDecidesWhatIsAnAnswer) {
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& q = question_table[row];
        std::uint32_t answers = 0;
        // Tries each value the field can hold, 0 to its mask. For Q3 that is 0 to 15, of which 1
        // to 4, 8 and 9 count, six in all. A code listed twice in the catalogue would be counted
        // once here and so fail the comparison with answer_count.
        for (std::uint32_t code = 0; code <= field_mask(question_field(row)); ++code)
            answers += is_catalogue_answer(row, code) ? 1 : 0;
        EXPECT_EQ(answers, q.answer_count) << "Q" << row + 1;
        EXPECT_FALSE(is_catalogue_answer(row, 0)) << "0 is never an answer";
        EXPECT_FALSE(is_catalogue_answer(row, field_mask(question_field(row))))
            << "the missing value is no answer, Q" << row + 1;
    }
    // Rows start at 0, so QUESTION_COUNT is the first row past the end. It has to be turned down
    // before the table is indexed.
    EXPECT_FALSE(is_catalogue_answer(QUESTION_COUNT, 1)) << "a row past the catalogue";
}

TEST(BaseRule, SaysWhatTheBaseIs) {
    const struct {
        SelectionFilter filter;
        const char* text;
    } cases[] = {
        {filter_of(0, 0, 2), "everyone meeting the criteria"},
        {filter_of(1, 0, 0), "those who answered Q3"},
        {filter_of(1, 4, 1), "those who answered Q3 and Q7"},
    };
    for (const auto& c : cases) {
        // Only answer_criteria is filled in, and that is enough for the wording. GEND leaves no
        // trace in the text, as the third case shows: it names Q3 and Q7 alone.
        Figures f{};
        f.answer_criteria = answer_criteria(c.filter, AnswerGroups{});
        EXPECT_EQ(base_description(f), c.text);
    }
    SelectionFilter three = filter_of(1, 4, 0);
    // Q1 is stored last but named first: the text follows question order, not the order in which
    // criteria were set. Three questions also bring in the comma before the final "and".
    store_field(three, Field::Q1, 1);
    Figures f{};
    f.answer_criteria = answer_criteria(three, AnswerGroups{});
    EXPECT_EQ(base_description(f), "those who answered Q1, Q3 and Q7");
}

// The counting pass against base_status record by record: every county
// row (codes past the table in row 255), district and the state, under
// filters of every kind, and the counts of rows 1 to 254 are the tally's.
TEST_F(FigureCount, CountsAgreeWithTheBaseRuleRecordByRecord) {
    // The fixed seed repeats the same draws on each run. The order in which the arguments of add()
    // are evaluated is up to the compiler, so the records may differ between builds; the recount
    // reads whatever was stored and does not depend on them.
    std::mt19937 rng(21);
    // Six answers, then 0, the missing value and a code outside the catalogue, so that answered
    // and not answered both turn up often.
    const unsigned q3_codes[] = {1, 2, 3, 4, 8, 9, 0, 15, 5};
    const unsigned q7_codes[] = {1, 2, 998, 999, 0, 1023, 50};
    for (int i = 0; i < 3000; ++i) {
        // About one record in nine gets a code from 255 to 554, nearly all past the table; the
        // others get 0 to 255, which takes in both rows without a county.
        const unsigned county = rng() % 9 == 0 ? 255 + rng() % 300 : rng() % 256;
        add(county, q3_codes[rng() % std::size(q3_codes)], q7_codes[rng() % std::size(q7_codes)],
            1 + rng() % 3);
    }
    const struct {
        SelectionFilter filter;
        const char* what;
    } cases[] = {
        {filter_of(1, 0, 0), "one answer"},
        {filter_of(8, 0, 2), "Don't know among women"},
        {filter_of(0, 0, 1), "demographics only"},
        {filter_of(2, 999, 0), "answers to two questions"},
        {filter_of(0, 0, 0), "no criterion"},
        {filter_of(3, 0, 7), "a criterion nobody meets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Figures f{};
        count_figures(c.filter, AnswerGroups{}, DEFAULT_BASE_THRESHOLDS, f);
        std::uint32_t count[COUNTY_ROWS]{}, base[COUNTY_ROWS]{}, not_answered[COUNTY_ROWS]{};
        std::uint32_t no_county = 0;
        for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
            const RespondentRecord& r = record_store.records[i];
            const std::uint32_t code = read_field(r, Field::Q67);
            const std::size_t row = code < COUNTY_ROWS ? code : COUNTY_NOT_FOUND;
            // Counted before the base is looked at: records_in_no_county covers the whole store,
            // whether or not a record meets the filter.
            no_county += row == 0 || row == COUNTY_NOT_FOUND;
            const BaseStatus s = base_status(c.filter, AnswerGroups{}, r);
            base[row] += s == BaseStatus::answered;
            not_answered[row] += s == BaseStatus::not_answered;
            // A count is a part of its base, so the record must have answered as well as match. A
            // record that is outside adds to none of the three arrays.
            count[row] += s == BaseStatus::answered && record_matches_by_field(c.filter, r);
        }
        std::uint32_t d_count[DISTRICT_ROWS]{}, d_base[DISTRICT_ROWS]{}, d_not[DISTRICT_ROWS]{};
        for (std::size_t row = 0; row < COUNTY_ROWS; ++row) {
            // ASSERT stops the test at the first row that differs, where EXPECT could report
            // hundreds.
            ASSERT_EQ(f.county[row].count, count[row]) << "row " << row;
            ASSERT_EQ(f.county[row].base, base[row]) << "row " << row;
            ASSERT_EQ(f.county[row].not_answered, not_answered[row]) << "row " << row;
            // Districts are summed from the county rows, so rows 0 and 255 both land in district
            // 0.
            d_count[county_table[row].district] += count[row];
            d_base[county_table[row].district] += base[row];
            d_not[county_table[row].district] += not_answered[row];
        }
        std::uint32_t s_count = 0, s_base = 0, s_not = 0;
        // Starts at district 0 so that records without a known county still reach the state's
        // figures.
        for (std::size_t d = 0; d < DISTRICT_ROWS; ++d) {
            EXPECT_EQ(f.district[d].count, d_count[d]) << "district " << d;
            EXPECT_EQ(f.district[d].base, d_base[d]) << "district " << d;
            EXPECT_EQ(f.district[d].not_answered, d_not[d]) << "district " << d;
            s_count += d_count[d];
            s_base += d_base[d];
            s_not += d_not[d];
        }
        EXPECT_EQ(f.state.count, s_count);
        EXPECT_EQ(f.state.base, s_base);
        EXPECT_EQ(f.state.not_answered, s_not);
        EXPECT_EQ(f.records, record_store.record_count);
        EXPECT_EQ(f.records_in_no_county, no_county);
        EXPECT_EQ(f.answer_criteria, answer_criteria(c.filter, AnswerGroups{}));

        // The tally takes its filter from the global, unlike count_figures, which is handed one.
        // It counts matches without asking for a catalogue answer; the two agree here because
        // these filters ask only for codes the catalogue has.
        selection_filter = c.filter;
        clear_counts();
        tally_records();
        for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
            ASSERT_EQ(f.county[row].count, county_table[row].count) << "the tally's row " << row;
        EXPECT_EQ(f.state.count, state_total);
    }
}

TEST_F(FigureCount, EachUnitCarriesItsIntervalAndFlag) {
    for (int i = 0; i < 20; ++i) add(1, i < 12 ? 1 : 2); // 12 of 20: small
    for (int i = 0; i < 5; ++i) add(2, 1);               // 5 of 5: too small
    for (int i = 0; i < 40; ++i) add(3, i < 10 ? 1 : 4); // 10 of 40
    // Adds to not_answered and not to the base. County 3 keeps a base of 40, and the state's is 20
    // + 5 + 40 = 65, not 66.
    add(3, 15);                                          // not answered
    selection_filter = filter_of(1, 0, 0);
    base_thresholds = DEFAULT_BASE_THRESHOLDS;
    tally_figures();
    const UnitFigures& a = figures.county[1];
    EXPECT_EQ(a.flag, BaseFlag::small);
    // Exact equality is meant: the stored interval should come from the same function with the
    // same count and base.
    EXPECT_EQ(a.interval.low, wilson_interval(12, 20).low);
    EXPECT_EQ(a.interval.high, wilson_interval(12, 20).high);
    EXPECT_EQ(figures.county[2].flag, BaseFlag::too_small);
    EXPECT_EQ(figures.county[3].flag, BaseFlag::none);
    EXPECT_EQ(figures.county[3].not_answered, 1u);
    EXPECT_EQ(figures.county[4].flag, BaseFlag::too_small) << "a base of 0";
    // With nobody in the base nothing is known about the share, so the interval reaches up to 1.
    EXPECT_EQ(figures.county[4].interval.high, 1.0);
    EXPECT_EQ(figures.state.base, 65u);
    EXPECT_EQ(figures.thresholds.small_base, 30u);

    // Other thresholds in force: every flag follows them.
    base_thresholds = BaseThresholds{45, 20};
    // The flags belong to the last count, so the figures are tallied again. County 1 has a base of
    // exactly 20 and is small, not too small: a base must be below min_base to be too small.
    // County 3's 40 was unflagged under 30 and is small under 45.
    tally_figures();
    EXPECT_EQ(figures.county[1].flag, BaseFlag::small);
    EXPECT_EQ(figures.county[2].flag, BaseFlag::too_small);
    EXPECT_EQ(figures.county[3].flag, BaseFlag::small);
    EXPECT_EQ(figures.thresholds.min_base, 20u);
}

// A state where every county answers alike but one: it alone is above the
// rest after allowing for every county tested; one county below by as much
// in share but with a small base is not; the p-value is Fisher's of the
// county against the state less it.
TEST_F(FigureCount, OnlyAClearDifferenceSurvivesTheAllowanceForManyCounties) {
    for (unsigned row = FIRST_COUNTY; row <= 200; ++row) {
        for (int i = 0; i < 10; ++i) add(row, i < 3 ? 1 : 2); // 30 % everywhere
    }
    for (int i = 0; i < 100; ++i) add(201, i < 70 ? 1 : 2); // 70 %: clearly above
    for (int i = 0; i < 10; ++i) add(202, i < 7 ? 1 : 2);   // 70 % of only 10
    // These five are in no county but do count in the state. It comes to 600 + 70 + 7 + 5 = 682 of
    // a base of 2000 + 100 + 10 + 5 = 2115.
    for (int i = 0; i < 5; ++i) add(0, 1);                  // unknown county
    selection_filter = filter_of(1, 0, 0);
    tally_figures();
    const UnitFigures& clear = figures.county[201];
    EXPECT_EQ(clear.vs_state, VsState::above);
    const UnitFigures& state = figures.state;
    // The second pair is the state without the county, so that nobody is on both sides: 682 - 70 =
    // 612 who gave the answer and 2115 - 682 - 30 = 1403 who did not.
    EXPECT_DOUBLE_EQ(clear.log_p,
                     fisher_exact_log_p(70, 30, state.count - 70, state.base - state.count - 30));
    const UnitFigures& noisy = figures.county[202];
    EXPECT_TRUE(was_tested(noisy));
    // log_p is a natural logarithm, hence exp. Benjamini-Hochberg holds the second smallest of 202
    // p-values to 2/202 of the level, far stricter than the level itself, and the near-average
    // counties behind it are no help.
    EXPECT_LT(std::exp(noisy.log_p), 0.05) << "significant alone";
    EXPECT_EQ(noisy.vs_state, VsState::not_shown) << "but not among 202 counties";
    for (unsigned row = FIRST_COUNTY; row <= 200; ++row)
        EXPECT_EQ(figures.county[row].vs_state, VsState::not_shown) << "row " << row;
    EXPECT_FALSE(was_tested(figures.county[203])) << "no base, no test";
    EXPECT_FALSE(was_tested(figures.county[0])) << "the unknown county is no unit";
    EXPECT_FALSE(was_tested(figures.state));
    // Rows 1 to 202 have a base and are tested; the 52 empty counties do not make the allowance
    // stricter.
    EXPECT_EQ(figures.counties_tested, 202u);
    EXPECT_EQ(figures.districts_tested, 10u);
    // Districts are tested against the rest of the state the same way.
    const unsigned d = county_table[201].district;
    EXPECT_TRUE(was_tested(figures.district[d]));
    EXPECT_FALSE(was_tested(figures.district[0])) << "No district is no unit";
}

TEST_F(FigureCount, BelowIsTheOtherWay) {
    for (unsigned row = FIRST_COUNTY; row <= 100; ++row) {
        for (int i = 0; i < 10; ++i) add(row, i < 6 ? 1 : 2); // 60 %
    }
    // 40 of 200 against 600 of 1000 in the rest: as clear a difference as in the test before, with
    // the sign turned round.
    for (int i = 0; i < 200; ++i) add(101, i < 40 ? 1 : 2); // 20 %
    selection_filter = filter_of(1, 0, 0);
    tally_figures();
    EXPECT_EQ(figures.county[101].vs_state, VsState::below);
    EXPECT_STREQ(vs_state_name(figures.county[101].vs_state), "below");
}

TEST_F(FigureCount, ANoBaseRestIsNotTested) {
    for (int i = 0; i < 40; ++i) add(7, i < 10 ? 1 : 2);
    // County 8 gives the state a second record but no base. Without county 7 the state's base is
    // 40 - 40 = 0, which leaves nothing to compare with, and county 8 has no base of its own to
    // test.
    add(8, 15); // meets the criteria, answered nothing
    selection_filter = filter_of(1, 0, 0);
    tally_figures();
    EXPECT_FALSE(was_tested(figures.county[7])) << "the rest of the state answered nothing";
    EXPECT_EQ(figures.counties_tested, 0u);
}

TEST_F(FigureCount, AnEmptyStoreHasNoBase) {
    add(0);
    add(255);
    add(3);
    // Without criteria everyone is in the base and matches, so each of the three records counts,
    // the two without a county too.
    selection_filter = {};
    tally_figures();
    EXPECT_EQ(figures.county[0].count, 1u);
    EXPECT_EQ(figures.county[COUNTY_NOT_FOUND].count, 1u);
    EXPECT_EQ(figures.district[0].count, 2u) << "no district: rows 0 and 255";
    // The second tally writes into the same global figures. It must start them from zero, or the
    // state's base would still be 3.
    record_store.record_count = 0;
    tally_figures();
    EXPECT_EQ(figures.state.base, 0u);
    EXPECT_EQ(figures.records, 0u);
    EXPECT_EQ(figures.records_in_no_county, 0u);
    EXPECT_EQ(figures.counties_tested, 0u);
}

} // namespace
} // namespace quorbel
