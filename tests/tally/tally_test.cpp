/*
 * Checks how survey records are matched against the selection filter and counted by county,
 * district and state, along with the printed share and the per-question counts. A test fills the
 * global record store, sets the global filter, recounts, then reads the global tables and total.
 * Expected numbers are either written out by hand or come from a slower field-by-field match over
 * the same records. County rows 0 and 255 and district 0 keep their counts from one recount to the
 * next, so tests zero them, preset them, compare them with an earlier reading or leave them out.
 * The fixture puts the tables, filter and current question back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/tally.h"

// The same tests run against the word-by-word first pass that builds
// without SSE2; the fixture's name tells the two builds apart.
#if defined(QUORBEL_PORTABLE_TALLY)
#define TALLY TallyPortable
#else
#define TALLY Tally
#endif

namespace quorbel {
namespace {

// Gives every test its own small geography (county row r in district
// r % 10 + 1) and restores the real tables afterwards.
class TALLY : public ::testing::Test {
  protected:
    // Saves the globals before touching them. The tables are copied whole, counts included, so
    // whatever a test adds to the rows that are never cleared is gone again after TearDown.
    void SetUp() override {
        std::memcpy(saved_counties, county_table, sizeof county_table);
        std::memcpy(saved_districts, district_table, sizeof district_table);
        // Gives each county a district that can be worked out by hand: county 1 lies in district
        // 2, county 9 in district 10, county 10 in district 1 and county 254 in district 5.
        for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
            county_table[row].district = static_cast<std::uint8_t>(row % 10 + 1);
        // Rows 0 and 255 stand for no real county, so both lead to district 0, which the sums over
        // real districts leave out.
        county_table[0].district = 0;
        county_table[COUNTY_NOT_FOUND].district = 0;
        // Must come before the filter is emptied below: StartsWithQ1Yes reads the program's
        // initial filter from this copy.
        saved_filter = selection_filter;
        saved_question = current_question;
        record_store.record_count = 0;
        selection_filter = {};
    }
    // The store's records are not saved. Setting the count to 0 is enough, because add() clears a
    // slot before it is used again.
    void TearDown() override {
        std::memcpy(county_table, saved_counties, sizeof county_table);
        std::memcpy(district_table, saved_districts, sizeof district_table);
        selection_filter = saved_filter;
        current_question = saved_question;
        record_store.record_count = 0;
    }

    // Appends a record that is zero but for its county code and returns a reference into the
    // store, so the caller can set further fields in place. There is no check for a full store:
    // the caller must stay within MAX_RECORDS.
    static RespondentRecord& add(unsigned county) {
        RespondentRecord& r = record_store.records[record_store.record_count++];
        // The slot may still hold a record from an earlier test, whose answers would otherwise
        // match or miss by chance.
        r = {};
        store_field(r, Field::Q67, county);
        return r;
    }
    // The tally adds to the counters it finds, so they are cleared first. Without that, a second
    // call in one test would count every record twice.
    static void recount() {
        clear_counts();
        tally_records();
    }

    // What a tally from zero must give, record by record with the
    // field-by-field rule.
    struct Expected {
        // Sixteen bits wide like the table's counters, so that both sides would wrap at the same
        // point, while the state total has 32 bits.
        std::uint16_t county[COUNTY_ROWS]{};
        std::uint16_t district[DISTRICT_ROWS]{};
        std::uint32_t total = 0;
    };
    // Recounts the store the slow way, sharing neither the packed compare nor the table counters
    // with the code under test. It only reads the globals, so it can run after the tally without
    // changing what is compared.
    static Expected expected_counts(const SelectionFilter& f) {
        Expected e;
        for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
            const RespondentRecord& r = record_store.records[i];
            if (!record_matches_by_field(f, r)) continue;
            const std::uint32_t c = read_field(r, Field::Q67);
            // Code 300 goes to row 255 and so does code 255 itself, while code 0 keeps its own row
            // 0.
            const std::size_t row = c < COUNTY_ROWS ? c : COUNTY_NOT_FOUND;
            ++e.county[row];
            // Uses the district as an index unchecked, so the county table must hold only
            // districts below DISTRICT_ROWS here. The test that plants district 200 works out its
            // numbers by hand instead.
            ++e.district[county_table[row].district];
            ++e.total;
        }
        return e;
    }
    // Tallies with every counter starting at zero (rows 0 and 255 and
    // district 0 included) and checks every row against the reference.
    static void expect_exact_tally(const SelectionFilter& f, const std::string& what) {
        // clear_counts leaves rows 0 and 255 and district 0 alone. Zeroing them here lets every
        // row be compared exactly, even when one test calls this many times.
        for (CountyEntry& c : county_table) c.count = 0;
        for (DistrictEntry& d : district_table) d.count = 0;
        // The filter and the counts stay in place afterwards, so a caller can go on to read
        // state_total and the tables.
        selection_filter = f;
        recount();
        const Expected e = expected_counts(f);
        // A failed ASSERT leaves only this function and the calling test runs on, which is why
        // each message names the case it belongs to.
        ASSERT_EQ(state_total, e.total) << what;
        for (std::size_t row = 0; row < COUNTY_ROWS; ++row)
            ASSERT_EQ(county_table[row].count, e.county[row]) << what << ", county row " << row;
        for (std::size_t d = 0; d < DISTRICT_ROWS; ++d)
            ASSERT_EQ(district_table[d].count, e.district[d]) << what << ", district " << d;
    }

    CountyEntry saved_counties[COUNTY_ROWS];
    DistrictEntry saved_districts[DISTRICT_ROWS];
    SelectionFilter saved_filter;
    std::uint8_t saved_question;
};

// The share does not depend on the first pass: tested in one build only.
#if !defined(QUORBEL_PORTABLE_TALLY)
std::string printed_share(std::uint32_t count, std::uint32_t total) {
    // The rounding that matters has already happened when share_of_state returned its float.
    // Widening to double for printing changes no digit.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(share_of_state(count, total)));
    return text;
}

// The expected value is 12 x 100 / 2138 worked out in double and narrowed once. The comparison is
// exact, so a result kept in double precision would fail it.
TEST(ShareOfState, IsKeptInSinglePrecision) {
    EXPECT_EQ(share_of_state(12, 2138), static_cast<float>(1200.0 / 2138.0));
    EXPECT_EQ(share_of_state(5, 0), 0.0f);
}

// Pairs whose second decimal the single-precision float decides: printed
// from the double, each would show the other digit.
TEST(ShareOfState, PrintsAsTheFloatRoundsIt) {
    // In the first row the quotient is 98.05499..., which prints as 98.05 from a double. The
    // nearest float lies just above 98.055 and prints as 98.06.
    const struct {
        std::uint32_t count, total;
        const char* printed;
        const char* catches;
    } cases[] = {
        {1462, 1491, "98.06", "the double's 98.05"},
        {1393, 1591, "87.56", "the double's 87.55"},
        {1074, 1541, "69.69", "the double's 69.70"},
        {1326, 1583, "83.76", "the double's 83.77"},
        {12, 2138, "0.56", "a share of something else than the state total"},
        {1, 3, "33.33", "rounding up below .005"},
        {2, 3, "66.67", "rounding down from .005"},
        {65535, 65535, "100.00", "the whole state short of 100"},
        {4000000000u, 4000000000u, "100.00", "32-bit totals overflowing count x 100"},
        {5, 0, "0.00", "a division by a zero total"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printed_share(c.count, c.total), c.printed)
            << c.count << " of " << c.total << ": " << c.catches;
    }
}
#endif

// Reads the saved copies, since SetUp has already emptied the live filter. This holds only while
// every test that changes the filter or the question puts them back.
TEST_F(TALLY, StartsWithQ1Yes) {
    SelectionFilter expected{};
    store_field(expected, Field::Q1, 1);
    // Compares all the bytes, so a stray bit outside any field would show up as well.
    EXPECT_EQ(std::memcmp(&saved_filter, &expected, sizeof expected), 0)
        << "the filter starts with Q1 = 1 and nothing else";
    // Questions are numbered from 0, so 0 is Q1, the same question the filter starts with.
    EXPECT_EQ(saved_question, 0);
}

// Six records, two of them in county 1. Counties 0 and 255 belong to no district, so the county
// and district sums each come to 4 against a state total of 6.
TEST_F(TALLY, EmptyFilterCountsEveryRecordByCounty) {
    for (unsigned c : {1u, 1u, 2u, 254u, 0u, 255u}) add(c);
    recount();
    EXPECT_EQ(state_total, 6u);
    EXPECT_EQ(county_table[1].count, 2);
    EXPECT_EQ(county_table[2].count, 1);
    EXPECT_EQ(county_table[254].count, 1);
    EXPECT_EQ(district_table[2].count, 2) << "county 1 lies in district 2";
    EXPECT_EQ(district_table[3].count, 1);
    unsigned county_sum = 0, district_sum = 0;
    for (std::size_t r = FIRST_COUNTY; r <= LAST_COUNTY; ++r) county_sum += county_table[r].count;
    for (std::size_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d)
        district_sum += district_table[d].count;
    // UNKNOWN (0) and not-found (255) count in the state only.
    EXPECT_EQ(county_sum, state_total - 2);
    EXPECT_EQ(district_sum, state_total - 2);
}

// One record in each row, counted twice: each row grows by 2, and district 0, which takes both
// records, by 4. The state total starts afresh each time and stays at 2.
TEST_F(TALLY, RowsZeroAndNotFoundAreNeverCleared) {
    add(0);
    add(255);
    const std::uint16_t unknown_before = county_table[0].count;
    const std::uint16_t lost_before = county_table[255].count;
    const std::uint16_t district0_before = district_table[0].count;
    recount();
    recount();
    EXPECT_EQ(county_table[0].count, unknown_before + 2);
    EXPECT_EQ(county_table[255].count, lost_before + 2);
    EXPECT_EQ(district_table[0].count, district0_before + 4);
    EXPECT_EQ(state_total, 2u);
}

TEST_F(TALLY, CountyCodesBeyondTheTableCountAsNotFound) {
    // None of these codes has a row. Cut to eight bits, 256 would land in row 0 and 300 in row 44,
    // so the tally must test the full code before using it as an index.
    for (unsigned c : {256u, 300u, 511u}) add(c);
    const std::uint16_t lost_before = county_table[255].count;
    const std::uint16_t district0_before = district_table[0].count;
    recount();
    EXPECT_EQ(state_total, 3u);
    EXPECT_EQ(county_table[255].count, lost_before + 3);
    EXPECT_EQ(district_table[0].count, district0_before + 3);
}

TEST_F(TALLY, WholeFieldEqualityNotBitSubset) {
    struct Case {
        std::uint32_t filter, record;
        bool matches;
        const char* fault;
    };
    const Case cases[] = {
        {0, 0, true, "0 in the filter matches a record 0"},
        {0, 7, true, "0 in the filter matches anything"},
        {3, 7, false, "a subset of the record's bits is no match"},
        {7, 3, false, "a superset is no match"},
        {5, 5, true, "equal values match"},
        {5, 0, false, "a record without an answer matches no criterion"},
        {5, 127, false, "the missing-answer value matches no criterion"},
    };
    // Both rules must give the listed answer by themselves. Comparing them only with each other
    // would let a shared mistake pass. A bit test such as record & filter == filter would accept 3
    // against 7, which the third row rules out.
    for (const Case& c : cases) {
        SelectionFilter f{};
        RespondentRecord r{};
        store_field(f, Field::Q4, c.filter);
        store_field(r, Field::Q4, c.record);
        store_field(r, Field::Q3, 9); // a neighbour in the same word
        EXPECT_EQ(record_matches(f, r), c.matches) << c.fault;
        EXPECT_EQ(record_matches_by_field(f, r), c.matches) << c.fault;
    }
}

// The record holds 0 in both fields, so if either were compared the filter's 17 or 99 would make
// this a miss.
TEST_F(TALLY, CountyAndCarriedNumberAreNeverCompared) {
    SelectionFilter f{};
    store_field(f, Field::Q67, 17);
    store_field(f, Field::Q68, 99);
    RespondentRecord r{};
    EXPECT_TRUE(record_matches(f, r));
}

TEST_F(TALLY, SpareBitsAreNeverCompared) {
    SelectionFilter f{};
    f.words[0] = 0xFC000000u; // spare bits 26-31 of word 0
    f.words[18] = 0xFFFFF000u;
    RespondentRecord r{};
    EXPECT_TRUE(record_matches(f, r));
    // With the spare bits still set, a real criterion must go on deciding: 3 against 0 misses, and
    // 3 against 3 matches.
    store_field(f, Field::Q63, 3);
    EXPECT_FALSE(record_matches(f, r));
    store_field(r, Field::Q63, 3);
    EXPECT_TRUE(record_matches(f, r));
}

// The filter alone changes: the counts wait for the caller's rebuild.
TEST_F(TALLY, AnswerFilterReplacesTheQuestionAndKeepsDemographics) {
    add(1);
    recount();
    const std::uint32_t counted = state_total;
    store_field(selection_filter, Field::GEND, 2);
    // The question is a row from 0, so 2 means Q3 and 57 below means Q58.
    current_question = 2;
    set_answer_filter(4);
    EXPECT_EQ(read_field(selection_filter, Field::Q3), 4u);
    current_question = 57;
    // 17 is 10001 in binary, and its low four bits leave 1. The question has already changed by
    // now, so the old Q3 criterion goes only if the call clears questions other than the current
    // one.
    set_answer_filter(17); // cut to the 4-bit field
    EXPECT_EQ(read_field(selection_filter, Field::Q3), 0u) << "the old criterion goes";
    EXPECT_EQ(read_field(selection_filter, Field::Q58), 1u);
    // Comparing the whole word shows that nothing else was left in it or spilled over from the bit
    // cut off 17.
    EXPECT_EQ(selection_filter.words[15], 1u << 20) << "Q58 is bits 20-23 of word 15";
    for (std::size_t w = 0; w < 15; ++w) EXPECT_EQ(selection_filter.words[w], 0u);
    EXPECT_EQ(read_field(selection_filter, Field::GEND), 2u) << "demographics stay";
    // The one record has no gender, so a recount under the gender criterion would have given 0
    // instead of the earlier 1.
    EXPECT_EQ(state_total, counted) << "nothing was counted again";
}

// Every question field set beside every demographic field at its widest
// value: clearing one part must leave the other whole.
TEST_F(TALLY, EachPartOfTheFilterIsClearedAlone) {
    // Puts 1 in every question and all bits in every demographic field, so that a clearing mask
    // one bit too wide or too narrow shows in a neighbouring field.
    const auto fill = [] {
        for (std::size_t row = 0; row < QUESTION_COUNT; ++row)
            store_field(selection_filter, question_field(row), 1);
        for (Field f : DEMOGRAPHIC_FIELDS) store_field(selection_filter, f, field_mask(f));
    };
    fill();
    clear_demographic_criteria();
    for (Field f : DEMOGRAPHIC_FIELDS)
        EXPECT_EQ(read_field(selection_filter, f), 0u)
            << field_layout(f).name << " stays a criterion";
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row)
        EXPECT_EQ(read_field(selection_filter, question_field(row)), 1u)
            << "Q" << row + 1 << " lost";

    // Filled again because the first half removed the demographic fields. Row 30 is Q31, the only
    // question that may hold a value afterwards.
    fill();
    current_question = 30;
    set_answer_filter(2);
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row)
        EXPECT_EQ(read_field(selection_filter, question_field(row)), row == 30 ? 2u : 0u)
            << "Q" << row + 1;
    for (Field f : DEMOGRAPHIC_FIELDS)
        EXPECT_EQ(read_field(selection_filter, f), field_mask(f))
            << field_layout(f).name << " lost";
    EXPECT_EQ(selection_filter.words[19], 0u) << "the county word is never written";
}

TEST_F(TALLY, CountsFollowTheSelection) {
    // Q1 = 1 and 2 in turn, narrowed by gender.
    const struct {
        // Five people have Q1 = 1: two in county 1, two in county 3 and one in county 0. Gender 2
        // drops one of those in county 1 and leaves four.
        unsigned county, q1, gend;
    } people[] = {{1, 1, 1}, {1, 1, 2}, {2, 2, 2}, {3, 1, 2}, {3, 1, 2}, {0, 1, 2}, {4, 15, 2}};
    for (const auto& p : people) {
        RespondentRecord& r = add(p.county);
        store_field(r, Field::Q1, p.q1);
        store_field(r, Field::GEND, p.gend);
    }
    current_question = 0;
    set_answer_filter(1);
    recount();
    EXPECT_EQ(state_total, 5u);
    store_field(selection_filter, Field::GEND, 2);
    recount();
    EXPECT_EQ(state_total, 4u);
    EXPECT_EQ(county_table[1].count, 1);
    EXPECT_EQ(county_table[3].count, 2);
    EXPECT_EQ(county_table[4].count, 0) << "VOID (15) is no answer";
    // The gender criterion is still set, and the one person with Q1 = 2, in county 2, meets it.
    set_answer_filter(2);
    recount();
    EXPECT_EQ(state_total, 1u);
    EXPECT_EQ(county_table[2].count, 1);
    set_answer_filter(9); // nobody refused
    recount();
    EXPECT_EQ(state_total, 0u);
    for (std::size_t r = FIRST_COUNTY; r <= LAST_COUNTY; ++r) EXPECT_EQ(county_table[r].count, 0);
}

TEST_F(TALLY, PackedCompareAgreesWithFieldByFieldOnRandomData) {
    // Records with small random values in every field; filters built from a
    // random record with a random subset of its fields, sometimes changed,
    // so both matches and near misses are common.
    std::mt19937 rng(12345);
    auto random_record = [&] {
        RespondentRecord r{};
        for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
            const auto f = static_cast<Field>(i);
            // Three draws in four give 0, 1 or 2, which makes equal values common. The fourth is a
            // full random number that store_field cuts to the field's width, so the high bits are
            // used too.
            const std::uint32_t v = rng() % 4 == 0 ? rng() : rng() % 3;
            store_field(r, f, v);
        }
        r.words[0] |= rng() & 0xFC000000u; // spare bits hold junk
        return r;
    };
    record_store.record_count = 0;
    for (int i = 0; i < 3000; ++i)
        record_store.records[record_store.record_count++] = random_record();

    for (int round = 0; round < 300; ++round) {
        const RespondentRecord& model = record_store.records[rng() % record_store.record_count];
        SelectionFilter f{};
        const int criteria = 1 + static_cast<int>(rng() % 6);
        for (int c = 0; c < criteria; ++c) {
            // Makes fields 0 to 72 equally likely: each of the first 58 comes up with chance 58/73
            // x 1/58 and each of the other 15 with 15/73 x 1/15, both 1/73.
            const auto field = static_cast<Field>(rng() % 73 < 58 ? rng() % 58 : 58 + rng() % 15);
            std::uint32_t v = read_field(model, field);
            // A value taken from the model record keeps at least that record matching. One time in
            // three it is replaced, giving near misses, or no criterion at all when the new value
            // is cut to 0.
            if (rng() % 3 == 0) v = rng();
            store_field(f, field, v);
        }
        selection_filter = f;
        recount();
        std::uint32_t expected_total = 0;
        std::uint16_t expected[COUNTY_ROWS]{};
        for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
            const RespondentRecord& r = record_store.records[i];
            ASSERT_EQ(record_matches(f, r), record_matches_by_field(f, r)) << "round " << round;
            if (record_matches_by_field(f, r)) {
                ++expected_total;
                const std::uint32_t c = read_field(r, Field::Q67);
                ++expected[c < 256 ? c : 255];
            }
        }
        ASSERT_EQ(state_total, expected_total) << "round " << round;
        // Rows 0 and 255 are left out because they still carry the matches of earlier rounds,
        // while the expected counts start from zero each round.
        for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
            ASSERT_EQ(county_table[row].count, expected[row])
                << "round " << round << " row " << row;
    }
}

TEST_F(TALLY, RepeatedTalliesAgree) {
    std::mt19937 rng(3);
    for (int i = 0; i < 500; ++i) {
        RespondentRecord& r = add(rng() % 256);
        store_field(r, Field::Q1, 1 + rng() % 2);
    }
    store_field(selection_filter, Field::Q1, 1);
    recount();
    std::uint16_t first[COUNTY_ROWS];
    for (std::size_t i = 0; i < COUNTY_ROWS; ++i) first[i] = county_table[i].count;
    const std::uint32_t total = state_total;
    recount();
    EXPECT_EQ(state_total, total);
    // Counties are drawn from 0 to 255, so rows 0 and 255 may grow with the second recount. Only
    // the cleared rows can be expected to repeat.
    for (std::size_t i = FIRST_COUNTY; i <= LAST_COUNTY; ++i)
        EXPECT_EQ(county_table[i].count, first[i]);
}

TEST_F(TALLY, QuestionCountsAreTheTallyOfEachAnswerUnderTheCriteria) {
    // Random respondents with answers, demographics and counties drawn
    // small, so that every answer, both genders, every birth-year class,
    // the unknown and not-found counties and missing values all occur.
    std::mt19937 rng(77);
    const std::size_t question = 12; // Q13: a ten-bit field, ten answers
    const Field field = question_field(question);
    // Answers (8, 98 and 99 among them), a value that is none and a missing one.
    const std::uint32_t codes[] = {1, 2, 3, 8, 98, 99, 998, field_mask(field)};
    for (int i = 0; i < 2000; ++i) {
        // One record in eight gets a code from 255 up, the rest 0 to 255, so district 0 fills from
        // unknown counties as well as from those not found.
        RespondentRecord& r = add(rng() % 8 == 0 ? 255 + rng() % 300 : rng() % 256);
        store_field(r, field, codes[rng() % std::size(codes)]);
        store_field(r, Field::GEND, rng() % 5 == 0 ? field_mask(Field::GEND) : 1 + rng() % 2);
        const std::uint32_t years[] = {1, 2, 3, 4, 5, 6, 1999, field_mask(Field::Q72)};
        store_field(r, Field::Q72, years[rng() % std::size(years)]);
        store_field(r, Field::Q64, 1 + rng() % 3);
        store_field(r, Field::Q74, rng() % 2 == 0 ? 89 : 9);
        store_field(r, Field::Q1, 1 + rng() % 2); // another question: never a criterion here
    }
    struct Criteria {
        std::vector<std::pair<Field, std::uint32_t>> fields;
        const char* what;
    };
    const Criteria rows[] = {
        {{}, "no criteria: everyone"},
        {{{Field::GEND, 2}}, "one criterion"},
        {{{Field::Q64, 3}, {Field::Q74, 89}}, "two criteria in two words"},
        {{{Field::Q72, 1999}, {Field::GEND, 1}, {Field::Q74, 9}}, "three, one a refusal code"},
        {{{Field::Q1, 2}}, "another question's answer is no criterion"},
        {{{field, 3}}, "nor is this question's own answer"},
        {{{Field::Q64, 7}}, "a criterion nobody meets"},
    };
    const QuestionEntry& q = question_table[question];
    for (const Criteria& c : rows) {
        SCOPED_TRACE(c.what);
        SelectionFilter criteria{};
        for (const auto& [f, v] : c.fields) store_field(criteria, f, v);
        // The criteria the rule applies: the demographic fields alone.
        SelectionFilter demographic{};
        for (const auto& [f, v] : c.fields) {
            // Fields below QUESTION_COUNT are questions. For the two rows that name only a
            // question, this filter stays empty and everyone must be counted.
            if (static_cast<std::size_t>(f) >= QUESTION_COUNT) store_field(demographic, f, v);
        }
        QuestionCounts counts{};
        // Is given the unreduced criteria on purpose: count_question has to ignore the question
        // fields by itself.
        count_question(question, criteria, AnswerGroups{}, counts);
        ASSERT_EQ(counts.question, question);
        ASSERT_EQ(counts.answer_count, q.answer_count);

        // Against the tally with the filter narrowed, as the viewer counts.
        selection_filter = demographic;
        // No answer is selected yet, so this total also includes people whose answer is missing or
        // not in the question's list.
        recount();
        EXPECT_EQ(counts.meeting_criteria, state_total);
        for (std::size_t slot = 0; slot < q.answer_count; ++slot) {
            SCOPED_TRACE(q.answers[slot].label);
            const AnswerCounts& a = counts.answers[slot];
            // Starts again from the demographic criteria, since the class checks of the previous
            // answer leave their own class in the global filter.
            selection_filter = demographic;
            store_field(selection_filter, field, q.answers[slot].code);
            recount();
            EXPECT_EQ(a.state, state_total);
            for (std::size_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d)
                EXPECT_EQ(a.district[d], district_table[d].count) << "district " << d;
            std::uint32_t in_districts = 0;
            for (std::size_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d)
                in_districts += a.district[d];
            // Row 0 is checked through the sum, as district_table[0] is never cleared and has
            // grown with every recount so far.
            EXPECT_EQ(a.district[0] + in_districts, a.state) << "row 0 holds the rest";
            // Each class against the tally narrowed to it; a class the
            // criteria rule out counts nobody.
            const SelectionFilter narrowed = selection_filter;
            // Item k of the list must belong to counter k. If the criteria ask for gender 1,
            // storing class 2 would replace that criterion and count other people, so such a class
            // is expected to be 0 without a tally.
            const auto expect_classes = [&](Field f, std::span<const DemographicItem> items,
                                            std::span<const std::uint32_t> got) {
                for (std::size_t k = 0; k < items.size(); ++k) {
                    const std::uint32_t set = read_field(demographic, f);
                    if (set != 0 && set != items[k].code) {
                        EXPECT_EQ(got[k], 0u) << items[k].label;
                        continue;
                    }
                    selection_filter = narrowed;
                    store_field(selection_filter, f, items[k].code);
                    recount();
                    EXPECT_EQ(got[k], state_total) << items[k].label;
                }
            };
            expect_classes(Field::GEND, GENDER_ITEMS, a.gender);
            expect_classes(Field::Q72, BIRTH_YEAR_CLASSES, a.birth_year);
            // The last class: those whose field holds none of the items'
            // codes, counted record by record.
            const auto expect_not_stated = [&](Field f, std::span<const DemographicItem> items,
                                               std::uint32_t got) {
                std::uint32_t n = 0;
                for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
                    const RespondentRecord& r = record_store.records[i];
                    if (!record_matches_by_field(narrowed, r)) continue;
                    n += std::none_of(items.begin(), items.end(), [&](const DemographicItem& it) {
                        return it.code == read_field(r, f);
                    });
                }
                EXPECT_EQ(got, n) << field_layout(f).name << " not stated";
            };
            expect_not_stated(Field::GEND, GENDER_ITEMS, a.gender[GENDER_CLASSES - 1]);
            expect_not_stated(Field::Q72, BIRTH_YEAR_CLASSES, a.birth_year[BIRTH_YEAR_ROWS - 1]);
        }
        for (std::size_t slot = q.answer_count; slot < MAX_ANSWERS; ++slot)
            EXPECT_EQ(counts.answers[slot].state, 0u) << "unused slot " << slot;
    }
}

TEST_F(TALLY, QuestionCountsChangeNoCounter) {
    add(3);
    add(4);
    selection_filter = {};
    recount();
    const std::uint32_t total = state_total;
    const std::uint16_t county = county_table[3].count;
    QuestionCounts counts{};
    SelectionFilter criteria{};
    store_field(criteria, Field::GEND, 2);
    count_question(0, criteria, AnswerGroups{}, counts);
    EXPECT_EQ(state_total, total);
    EXPECT_EQ(county_table[3].count, county);
    // The same result object still holds the counts of question 0, so the call must reset
    // answer_count even when it finds nothing to count.
    count_question(QUESTION_COUNT, criteria, AnswerGroups{}, counts);
    EXPECT_EQ(counts.answer_count, 0u) << "a row past the catalogue counts nothing";
}

TEST_F(TALLY, CountersWrapAtSixteenBits) {
    // Rows 0 and 255 and district 0 are never cleared, so they can reach
    // the top of their 16 bits and must wrap, not spill into a neighbour.
    add(0);
    add(300); // beyond the table: row 255
    add(7);
    // Set after the records are added and before the recount, which leaves these three counters
    // alone: 65535 + 1 wraps to 0, 65534 + 1 stops at 65535, and 65535 + 2 wraps to 1.
    county_table[0].count = 65535;
    county_table[COUNTY_NOT_FOUND].count = 65534;
    district_table[0].count = 65535;
    const std::uint16_t neighbour = county_table[1].count;
    recount();
    EXPECT_EQ(county_table[0].count, 0);
    EXPECT_EQ(county_table[COUNTY_NOT_FOUND].count, 65535);
    EXPECT_EQ(district_table[0].count, 1) << "two matches in district 0 from 65535";
    EXPECT_EQ(county_table[7].count, 1);
    EXPECT_EQ(district_table[8].count, 1) << "county 7 lies in district 8";
    EXPECT_EQ(county_table[1].count, neighbour);
    EXPECT_EQ(state_total, 3u);
}

TEST_F(TALLY, ADistrictBeyondTheTableCountsInRowZero) {
    // The generated table never holds one; a mistake in it must not make
    // the tally write past the district table.
    county_table[5].district = 200;
    add(5);
    add(6);
    const std::uint16_t unknown_before = district_table[0].count;
    recount();
    // Only the district falls back to row 0. The record still counts in its own county and in the
    // state.
    EXPECT_EQ(county_table[5].count, 1);
    EXPECT_EQ(district_table[0].count, unknown_before + 1);
    EXPECT_EQ(district_table[7].count, 1) << "county 6 lies in district 7";
    EXPECT_EQ(state_total, 2u);
}

TEST_F(TALLY, EveryStoreSizeAndOrderCountsExactly) {
    // Store sizes around the passes' steps (two records a round), records
    // in runs of one county as in a file sorted by county, and a random
    // order; filters of one question, of demographics only, and of both.
    std::mt19937 rng(99);
    SelectionFilter question{}, demographic{}, both{};
    store_field(question, Field::Q12, 2);
    store_field(demographic, Field::GEND, 1);
    store_field(demographic, Field::Q74, 3);
    both = demographic;
    store_field(both, Field::Q40, 1);
    const SelectionFilter filters[] = {SelectionFilter{}, question, demographic, both};
    // The odd sizes leave a single record for the last round of two, size 0 must run no round at
    // all, and MAX_RECORDS fills the store to its end.
    for (std::uint32_t size :
         {0u, 1u, 2u, 3u, 17u, 4999u, static_cast<std::uint32_t>(MAX_RECORDS)}) {
        for (bool sorted : {false, true}) {
            record_store.record_count = 0;
            for (std::uint32_t i = 0; i < size; ++i) {
                // Spreads the counties evenly in rising order: with 17 records they are 1, 15, 30
                // and so on, and with 4999 the last is 254. The division is never reached for size
                // 0. The random codes run up to 511, past the table's end.
                RespondentRecord& r = add(sorted ? 1 + i * 254 / size : rng() % 512);
                store_field(r, Field::Q12, 1 + rng() % 2);
                store_field(r, Field::Q40, 1 + rng() % 2);
                store_field(r, Field::GEND, 1 + rng() % 2);
                store_field(r, Field::Q74, 1 + rng() % 4);
                store_field(r, Field::Q68, rng()); // the neighbour of the county code
            }
            for (std::size_t k = 0; k < std::size(filters); ++k) {
                expect_exact_tally(filters[k], std::to_string(size) + " records, " +
                                                   (sorted ? "sorted" : "random") + ", filter " +
                                                   std::to_string(k));
            }
        }
    }
}

TEST_F(TALLY, ACriterionInEveryWordMustAllHold) {
    // One criterion in each of the nineteen compared words: only a record
    // equal in all of them matches, and a difference in any one word is a
    // miss whichever part of the record it lies in.
    SelectionFilter f{};
    RespondentRecord model{};
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const auto field = static_cast<Field>(i);
        // The values 1, 2 and 3 take turns, as a 0 in the filter would be no criterion and leave
        // its word untested.
        store_field(model, field, 1 + i % 3);
    }
    for (std::size_t w = 0; w < 19; ++w) {
        for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
            const auto field = static_cast<Field>(i);
            if (field_layout(field).word == w) {
                store_field(f, field, read_field(model, field));
                // The first field found in a word is enough, so each word carries exactly one
                // criterion.
                break;
            }
        }
    }
    record_store.record_count = 0;
    add(10) = model;
    // The assignment above replaced the whole record, county included, so the county is written
    // once more.
    store_field(record_store.records[0], Field::Q67, 10);
    for (std::size_t w = 0; w < 19; ++w) {
        RespondentRecord& miss = add(11);
        miss = record_store.records[0];
        // A word ANDed with its own negative keeps only its lowest set bit, for example 1100
        // becomes 0100. Flipping that bit changes the criterion's field in this one word, while
        // the other eighteen compared words still agree.
        miss.words[w] ^= f.words[w] & (0u - f.words[w]); // the lowest set bit of the criterion
    }
    expect_exact_tally(f, "a criterion in every word");
    EXPECT_EQ(state_total, 1u);
    EXPECT_EQ(county_table[10].count, 1);
    EXPECT_EQ(county_table[11].count, 0);
}

} // namespace
} // namespace quorbel
