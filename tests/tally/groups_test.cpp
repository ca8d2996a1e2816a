// Answer groups beside the filter: how a criterion is held, and every pass
// over the store (the tally, the bases, the question counts) against a
// recount of its own on random stores.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/figures.h"
#include "tally/groups.h"
#include "tally/tally.h"
#include "tests/tally/criteria.h"

#if defined(QUORBEL_PORTABLE_TALLY)
// The macro names the fixture class and, through TEST_F, the test suite, so a build with
// QUORBEL_PORTABLE_TALLY reports its results under a name of its own.
#define GROUPS TallyGroupsPortable
#else
#define GROUPS TallyGroups
#endif

namespace quorbel {
namespace {

using test::apply;
using test::Criteria;
using test::meets;

// The passes work on global state, so the fixture keeps copies of the tables, the filter, the
// groups and the current question and puts them back after each test.
class GROUPS : public ::testing::Test {
  protected:
    // The filter, groups and question are saved but not reset, so a test that uses them must set
    // them first. The county and district tables keep their real contents; they are saved because
    // the tally writes its counts into them.
    void SetUp() override {
        std::memcpy(saved_counties, county_table, sizeof county_table);
        std::memcpy(saved_districts, district_table, sizeof district_table);
        saved_filter = selection_filter;
        saved_groups = selection_groups;
        saved_question = current_question;
        record_store.record_count = 0;
    }
    void TearDown() override {
        std::memcpy(county_table, saved_counties, sizeof county_table);
        std::memcpy(district_table, saved_districts, sizeof district_table);
        selection_filter = saved_filter;
        selection_groups = saved_groups;
        current_question = saved_question;
        record_store.record_count = 0;
    }

    // `n` records whose fields take a few small codes, the field's
    // all-ones value now and then, and counties in and beyond the table.
    static void random_store(std::uint32_t n, unsigned seed) {
        // Replaces the whole store; n must not exceed its capacity. The same n and seed give the
        // same records.
        std::mt19937 rng(seed);
        record_store.record_count = n;
        for (std::uint32_t i = 0; i < n; ++i) {
            RespondentRecord& r = record_store.records[i];
            // Random bits go in first and the compared fields are written over them. What lies
            // outside those fields stays noise, so a pass that reads a bit too many gives a wrong
            // count.
            for (std::size_t w = 0; w < RECORD_WORDS; ++w) r.words[w] = rng();
            for (std::size_t f = 0; f < FIELD_COUNT; ++f) {
                const auto field = static_cast<Field>(f);
                if (!is_compared(field)) continue;
                const std::uint32_t pick = rng() % 16;
                // Picks 0 to 13 give the codes 0 to 6, two picks each; 14 and 15 give the all-ones
                // value. A pick of 9 stores 2, a pick of 15 stores 15 in Q3. For Q3 the codes 0,
                // 5, 6 and 15 are no answers, so about half the records have not answered it.
                store_field(r, field, pick < 14 ? pick % 7 : field_mask(field));
            }
            // Codes 256 to 299 lie past the table and are to be counted in the row for counties
            // not found.
            store_field(r, Field::Q67, rng() % 300);
        }
    }

    SelectionFilter saved_filter{};
    AnswerGroups saved_groups;
    std::uint8_t saved_question = 0;
    CountyEntry saved_counties[COUNTY_ROWS];
    DistrictEntry saved_districts[DISTRICT_ROWS];
};

TEST_F(GROUPS, ACriterionIsOneCodeInTheFilterOrAGroupOfSeveralNeverBoth) {
    struct Case {
        Field field;
        std::vector<std::uint16_t> codes;
        // The code the filter should hold afterwards, 0 if its field should be free. At most one
        // of in_filter and group is set in a case.
        std::uint32_t in_filter;
        std::vector<std::uint16_t> group;
        const char* fault;
    };
    // 17 is 10001 in binary; its low four bits are 0001, so {17, 2} is held as {1, 2}. 1999 is
    // below 2048 and fits in eleven bits uncut.
    const Case cases[] = {
        {Field::Q3, {2, 1}, 0, {1, 2}, "several codes: a group in rising order, the filter free"},
        {Field::Q3, {2}, 2, {}, "one code is the filter's fast path, no group of one"},
        {Field::Q3, {}, 0, {}, "no code: any answer"},
        {Field::Q3, {2, 2, 0}, 2, {}, "a repeat and a 0 are no further codes"},
        {Field::Q3, {17, 2}, 0, {1, 2}, "17 is cut to Q3's four bits, as store_field cuts: 1"},
        {Field::Q72, {1999, 4, 5}, 0, {4, 5, 1999}, "an 11-bit field keeps its wide codes"},
        {Field::Q67, {1, 2}, 0, {}, "the county code is never a criterion"},
    };
    for (const Case& c : cases) {
        SelectionFilter filter{};
        store_field(filter, Field::GEND, 2); // another field's criterion stays
        // A group on Q74 and a code on GEND are there before the call, to show that setting one
        // field's criterion leaves the others alone.
        AnswerGroups groups{{Field::Q74, {1, 2}}};
        set_criterion(filter, groups, c.field, c.codes);
        const std::vector<std::uint16_t>& expected_group = c.group;
        const std::uint32_t expected_filter = c.in_filter;
        EXPECT_EQ(read_field(filter, c.field), expected_filter) << c.fault;
        EXPECT_EQ(read_field(filter, Field::GEND), 2u) << c.fault;
        std::vector<std::uint16_t> group;
        std::size_t count = 0;
        for (const CodeGroup& g : groups) {
            if (g.field == c.field) group = g.codes;
            ++count;
        }
        EXPECT_EQ(group, expected_group) << c.fault;
        // One for the Q74 group, and one more if a group is expected for the field under test.
        EXPECT_EQ(count, 1u + (expected_group.empty() ? 0u : 1u)) << c.fault << ": Q74's stays";
        if (c.field != Field::Q67) {
            // criterion_codes gives the same kind of answer wherever the criterion is held: the
            // group's codes, the filter's single code as a list of one, or an empty list.
            std::vector<std::uint16_t> held = expected_group;
            if (expected_filter != 0) held = {static_cast<std::uint16_t>(expected_filter)};
            EXPECT_EQ(criterion_codes(filter, groups, c.field), held) << c.fault;
        }
    }
    // Groups stay in field order whatever order they are set in.
    SelectionFilter filter{};
    AnswerGroups groups;
    for (Field f : {Field::Q74, Field::Q3, Field::Q72}) {
        // Two codes each, since a single one would go into the filter and make no group.
        const std::uint16_t codes[] = {1, 2};
        set_criterion(filter, groups, f, codes);
    }
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].field, Field::Q3);
    EXPECT_EQ(groups[1].field, Field::Q72);
    EXPECT_EQ(groups[2].field, Field::Q74);
}

TEST_F(GROUPS, TheQuestionPartHoldsOneCriterionAndTheDemographicsStay) {
    // current_question is a row counted from 0, so 2 is Q3, and the 9 further down is Q10.
    current_question = 2;
    selection_filter = {};
    selection_groups.clear();
    store_field(selection_filter, Field::GEND, 1);
    const std::uint16_t born[] = {4, 5};
    set_criterion(selection_filter, selection_groups, Field::Q72, born);
    const std::uint16_t monthly[] = {1, 2};
    // Takes no field: the codes go to the current question, in the global filter and groups.
    set_answer_codes(monthly);
    EXPECT_EQ(criterion_codes(selection_filter, selection_groups, Field::Q3),
              (std::vector<std::uint16_t>{1, 2}));
    // Another question's group replaces it, and a single answer replaces
    // a group.
    current_question = 9;
    // The question has changed since the last call, so the criterion to be removed sits on a field
    // other than the one being set.
    set_answer_codes(monthly);
    EXPECT_TRUE(criterion_codes(selection_filter, selection_groups, Field::Q3).empty());
    EXPECT_EQ(criterion_codes(selection_filter, selection_groups, Field::Q10).size(), 2u);
    // The 3 goes into the filter, and the group on the same question has to go; with both in place
    // the field would have two criteria.
    set_answer_filter(3);
    EXPECT_EQ(criterion_codes(selection_filter, selection_groups, Field::Q10),
              (std::vector<std::uint16_t>{3}));
    ASSERT_EQ(selection_groups.size(), 1u) << "only the birth-year group is left";
    EXPECT_EQ(selection_groups[0].field, Field::Q72);
    EXPECT_EQ(read_field(selection_filter, Field::GEND), 1u);
    // Default Demographics takes the demographic groups too, not the
    // question's.
    set_answer_codes(monthly);
    // The call before made Q10 a group again, so there is a question's group to survive while the
    // GEND code and the Q72 group are cleared.
    clear_demographic_criteria();
    ASSERT_EQ(selection_groups.size(), 1u);
    EXPECT_EQ(selection_groups[0].field, Field::Q10);
    EXPECT_EQ(read_field(selection_filter, Field::GEND), 0u);
}

// Each selection on random stores: the tally's counters, the bases and the
// question counts against the test's own recount.
TEST_F(GROUPS, EveryPassAgreesWithARecountOnRandomStores) {
    // Built from the catalogue, so the set stays complete if Q3's answers change. It still shuts
    // out records with 0, 5, 6 or 15, which is how it differs from having no criterion.
    std::set<std::uint32_t> every_q3;
    for (std::size_t s = 0; s < question_table[2].answer_count; ++s)
        every_q3.insert(question_table[2].answers[s].code);
    // The code for those born up to 1900 is not among BIRTH_YEAR_ITEMS and is added by itself.
    std::set<std::uint32_t> every_birth_year{BORN_UP_TO_1900.code};
    for (const DemographicItem& item : BIRTH_YEAR_ITEMS) every_birth_year.insert(item.code);
    struct Case {
        Criteria criteria;
        const char* what;
    };
    // 10, 11 and 12 fit in Q3's four bits, but random_store stores 0 to 6 and 15 there, so nobody
    // matches. With {1, 15} the tally and the figures part: a record holding 15 matches and is
    // tallied, yet it is no answer and stays out of the base and the figures' count.
    const Case cases[] = {
        {{{Field::Q3, {1, 2}}}, "a question's group alone"},
        {{{Field::Q3, every_q3}}, "a group of every answer: not the same as any value"},
        {{{Field::Q3, {2}}}, "a group of one code is the plain filter"},
        {{{Field::Q3, {10, 11, 12}}}, "codes no record holds: nobody"},
        {{{Field::Q3, {1, 15}}}, "the all-ones value (a missing answer) asked for by name"},
        {{{Field::Q3, {1, 2}}, {Field::GEND, {2}}}, "a group with a plain demographic criterion"},
        {{{Field::Q72, every_birth_year}, {Field::Q74, {1, 2, 3}}, {Field::Q1, {1}}},
         "two demographic groups and a plain answer"},
        {{{Field::Q13, {4, 5, 6}},
          {Field::Q58, {1, 2}},
          {Field::Q63, {3, 4}},
          {Field::Q61, {1}},
          {Field::GEND, {1}},
          {Field::Q60, {2, 3}}},
         "groups and codes in every chunk of the record"},
        {{{Field::Q72, {2047, 3}}, {Field::Q6, {1023, 0}}},
         "the widest values; 0, which is no code, dropped"},
        {{}, "no criterion at all"},
    };
    for (unsigned seed : {1u, 2u, 3u}) {
        // The sizes are 701, 702 and 4999. None divides by four, so a pass that takes records in
        // blocks would have some left over at the end.
        random_store(seed == 3 ? 4999 : 700 + seed, seed);
        for (const Case& c : cases) {
            apply(c.criteria, selection_filter, selection_groups);
            // A 0 given is no code: the criterion is the rest.
            Criteria criteria = c.criteria;
            // Done on a copy for the recount. For Q6, {1023, 0} becomes {1023}; with the 0 left
            // in, the recount would accept records that left Q6 empty.
            for (auto& [f, codes] : criteria) codes.erase(0);
            clear_counts();
            tally_records();
            Figures f{};
            count_figures(selection_filter, selection_groups, DEFAULT_BASE_THRESHOLDS, f);
            std::uint32_t county[COUNTY_ROWS]{}, district[DISTRICT_ROWS]{}, state = 0;
            // The base rule: meeting the demographic criteria, and a
            // catalogue answer to every question asked for; the figures'
            // count, those of the base who match.
            std::uint32_t meeting[COUNTY_ROWS]{}, base[COUNTY_ROWS]{}, counted[COUNTY_ROWS]{};
            Criteria demographic;
            for (const auto& [field, codes] : criteria) {
                // Questions fill the fields below QUESTION_COUNT; what lies at or above it is
                // taken as demographic.
                if (static_cast<std::size_t>(field) >= QUESTION_COUNT) demographic[field] = codes;
            }
            // Looks the code up in the table directly and not through is_catalogue_answer, so the
            // recount does not lean on the code under test. Without a question among the criteria
            // it returns true, which puts everyone who meets the demographics in the base.
            const auto answered = [&criteria](const RespondentRecord& r) {
                for (const auto& [field, codes] : criteria) {
                    const auto row = static_cast<std::size_t>(field);
                    if (row >= QUESTION_COUNT) continue;
                    bool in_catalogue = false;
                    for (std::size_t s = 0; s < question_table[row].answer_count; ++s)
                        in_catalogue |= read_field(r, field) == question_table[row].answers[s].code;
                    if (!in_catalogue) return false;
                }
                return true;
            };
            for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
                const RespondentRecord& r = record_store.records[i];
                const std::uint32_t code = read_field(r, Field::Q67);
                const std::size_t row = code < COUNTY_ROWS ? code : COUNTY_NOT_FOUND;
                EXPECT_EQ(record_matches(selection_filter, selection_groups, r), meets(criteria, r))
                    << c.what << ", record " << i;
                // Each step narrows the one before: meeting the demographics, then having
                // answered, then matching. So counted is at most base, and base at most meeting,
                // in each row.
                if (meets(demographic, r)) {
                    ++meeting[row];
                    if (answered(r)) {
                        ++base[row];
                        counted[row] += meets(criteria, r) ? 1 : 0;
                    }
                }
                // From here on it is the tally's recount, which takes each matching record whether
                // or not its code is in the catalogue.
                if (!meets(criteria, r)) continue;
                ++county[row];
                ++district[county_table[row].district];
                ++state;
            }
            const std::string what = std::string(c.what) + ", seed " + std::to_string(seed);
            EXPECT_EQ(state_total, state) << what;
            std::uint32_t base_state = 0, counted_state = 0;
            for (std::size_t row = 0; row < COUNTY_ROWS; ++row) {
                // Added up before the continue, because the state's figures include the rows that
                // are no county.
                base_state += base[row];
                counted_state += counted[row];
                if (row < FIRST_COUNTY || row > LAST_COUNTY) continue;
                EXPECT_EQ(county_table[row].count, county[row]) << what << ", county " << row;
                EXPECT_EQ(f.county[row].base, base[row]) << what << ", base " << row;
                EXPECT_EQ(f.county[row].count, counted[row]) << what << ", count " << row;
                // Cannot wrap below zero, since a record adds to base only after it has added to
                // meeting.
                EXPECT_EQ(f.county[row].not_answered, meeting[row] - base[row]) << what << row;
            }
            for (std::size_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d)
                EXPECT_EQ(district_table[d].count, district[d]) << what << ", district " << d;
            EXPECT_EQ(f.state.base, base_state) << what;
            EXPECT_EQ(f.state.count, counted_state) << what;
            // Each record where the field-by-field rule puts it.
            for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
                const RespondentRecord& r = record_store.records[i];
                // Outside is decided first: a record that fails the demographics is not asked
                // whether it answered.
                const BaseStatus expected = !meets(demographic, r) ? BaseStatus::outside
                                            : answered(r)          ? BaseStatus::answered
                                                                   : BaseStatus::not_answered;
                EXPECT_EQ(base_status(selection_filter, selection_groups, r), expected)
                    << what << ", record " << i;
            }

            // The charts' counts: each answer of Q3 among those who meet
            // the demographic criteria.
            QuestionCounts counts{};
            // Row 2 is Q3. The criteria on questions are passed in but must not narrow the result:
            // with Q3 limited to 1 and 2, the other answers are counted in full as well.
            count_question(2, selection_filter, selection_groups, counts);
            std::uint32_t meeting_state = 0;
            std::uint32_t per_slot[MAX_ANSWERS]{};
            for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
                const RespondentRecord& r = record_store.records[i];
                if (!meets(demographic, r)) continue;
                ++meeting_state;
                // A record whose Q3 is not in the catalogue adds to meeting_state but to no slot,
                // so the slots can sum to less than the total.
                for (std::size_t s = 0; s < question_table[2].answer_count; ++s)
                    per_slot[s] += read_field(r, Field::Q3) == question_table[2].answers[s].code;
            }
            EXPECT_EQ(counts.meeting_criteria, meeting_state) << what;
            for (std::size_t s = 0; s < question_table[2].answer_count; ++s)
                EXPECT_EQ(counts.answers[s].state, per_slot[s]) << what << ", slot " << s;
            // Ends the test after the first selection that fails, since a wrong pass would repeat
            // its messages for each record and each later case.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
} // namespace quorbel
