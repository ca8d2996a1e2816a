// The chart pictures' layout, read back as texts and rectangles: every
// number a chart prints is checked against a count the test makes from its
// own respondents, for each chart kind over a table of small stores and
// criteria; the empty selection; and every question of the catalogue with
// its longest texts laid out without overlaps inside the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scene/picture/chart_picture.h"
#include "scene/picture/font.h"
#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/groups.h"
#include "tests/scene/picture/respondents.h"

namespace quorbel {
namespace {

using test::MISSING;
using test::Respondent;

// ---- The test's own counting, from its respondents

struct Criterion {
    // May name a question field as well as a demographic one. A question field marks the answer
    // shown on the map and does not narrow the chart, which is why meets() passes over it.
    Field field;
    unsigned code;
};

// Maps a layout field to the member of the test's respondent that holds it. An unhandled field
// records a non-fatal failure and yields 0, so the test runs on but cannot pass; a case that uses
// a new field needs a new label here.
unsigned value_of(const Respondent& p, Field f) {
    switch (f) {
    case Field::Q1:
        return p.q1;
    case Field::Q13:
        return p.q13;
    case Field::GEND:
        return p.gend;
    case Field::Q72:
        return p.q72;
    case Field::Q64:
        return p.q64;
    case Field::Q74:
        return p.q74;
    default:
        ADD_FAILURE() << "the respondents hold no field " << field_layout(f).name;
        return 0;
    }
}

// Criteria are joined by "and", so an empty list is met by everybody.
bool meets(const Respondent& p, const std::vector<Criterion>& criteria) {
    for (const Criterion& c : criteria) {
        // Only demographic fields are criteria of a chart.
        if (static_cast<std::size_t>(c.field) < QUESTION_COUNT) continue;
        if (value_of(p, c.field) != c.code) return false;
    }
    return true;
}

// The row is checked against the table's size before it is used as an index, so a county code
// outside the table gives 0, the key of the "No district" row.
unsigned district_of(const Respondent& p) {
    return p.county < COUNTY_ROWS ? county_table[p.county].district : 0;
}

// How many respondents meeting the criteria gave answer `code`, among
// those that `in_row` accepts.
template <typename InRow>
unsigned count(const std::vector<Respondent>& people, const std::vector<Criterion>& criteria,
               Field question, unsigned code, InRow in_row) {
    // All expected numbers come from this loop over the respondents and none from count_question,
    // so an error in the product's counting cannot hide in the expectation.
    unsigned n = 0;
    // The conjunction is a bool and adds 0 or 1. The value is compared with one listed code, so a
    // missing answer, or a code the question does not list, is counted under no answer.
    for (const Respondent& p : people)
        n += meets(p, criteria) && value_of(p, question) == code && in_row(p);
    return n;
}

// The test's own separator code, kept apart from format_count so that the two can disagree.
std::string with_commas(unsigned n) {
    std::string s = std::to_string(n);
    // Works from the right, so an insertion never shifts the places still to come: "1234567" gets
    // a comma at 4, then at 1, giving "1,234,567". With three digits or fewer the start is 0 or
    // below and the loop does not run.
    for (int at = static_cast<int>(s.size()) - 3; at > 0; at -= 3) s.insert(at, ",");
    return s;
}

// The share in tenths of a percent, rounded half away from zero in whole
// numbers: (2000 part + whole) / (2 whole) tenths.
std::string one_decimal(unsigned part, unsigned whole) {
    // Whole-number arithmetic avoids binary fractions at the halves. 2 of 3 gives 4003 / 6 = 667,
    // printed "66.7%"; 1 of 16 is 6.25% and gives 2016 / 32 = 63, printed "6.3%". The whole must
    // not be 0; callers get here only with a base of at least 10.
    const unsigned long tenths = (2000ul * part + whole) / (2ul * whole);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// The reliability of a base under the default thresholds: under 10 too
// small for shares, under 30 small.
bool too_small(unsigned base) {
    // Also true for a base of 0, which the charts treat as empty and not as too small, so callers
    // that can meet 0 test for it separately.
    return base < 10;
}
// Excludes the bases under 10, so a base has at most one of the two marks.
bool small(unsigned base) {
    return base >= 10 && base < 30;
}

// ---- Reading the layout

std::vector<const ChartText*> texts(const ChartLayout& l, ChartPart part, int slot = -2,
                                    ChartGroup group = ChartGroup::none, int key = -1) {
    // The result points into the layout's own texts, in the layout's order, so the layout must
    // outlive it.
    std::vector<const ChartText*> out;
    for (const ChartText& t : l.texts) {
        if (t.part != part) continue;
        // The wildcard is -2 because -1 is a real slot: texts that belong to no answer, such as
        // row labels, are asked for with it.
        if (slot != -2 && t.slot != slot) continue;
        // The key has a meaning only within a group, so it is compared only when a group is given.
        if (group != ChartGroup::none && (t.group != group || t.key != key)) continue;
        out.push_back(&t);
    }
    return out;
}

// The lines of one part joined with spaces, as the text was before wrapping.
std::string joined(const ChartLayout& l, ChartPart part, int slot = -2) {
    // Gives back the original text only if wrapping breaks at spaces and drops just the space at
    // the break; a word split or lost in wrapping shows up as a difference to the catalogue's
    // text.
    std::string s;
    for (const ChartText* t : texts(l, part, slot)) s += (s.empty() ? "" : " ") + t->text;
    return s;
}

std::string only_text(const ChartLayout& l, ChartPart part, int slot,
                      ChartGroup group = ChartGroup::none, int key = -1) {
    // The count is checked with a non-fatal expectation, so a missing text returns "" and a
    // doubled one returns the first; the caller's comparison still runs and adds its own message.
    const auto found = texts(l, part, slot, group, key);
    EXPECT_EQ(found.size(), 1u) << "part " << static_cast<int>(part) << " slot " << slot << " key "
                                << key;
    return found.empty() ? "" : found[0]->text;
}

std::vector<const ChartRect*> rects(const ChartLayout& l, ChartPart part, ChartGroup group,
                                    int key) {
    // Unlike texts(), this has no wildcards: group and key must both match, and bars of a chart
    // without rows are filed under the state group with key 0.
    std::vector<const ChartRect*> out;
    for (const ChartRect& r : l.rects) {
        if (r.part == part && r.group == group && r.key == key) out.push_back(&r);
    }
    return out;
}

// ---- Fixture: the fonts, the store and the county table as they were

class ChartPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // Laying out text needs the fonts' measures, so they are loaded first; a fatal failure
        // here keeps the test body from running.
        ASSERT_TRUE(load_fonts(&error)) << error;
        saved_count_ = record_store.record_count;
    }
    void TearDown() override { record_store.record_count = 0; }

    // Replaces the contents of the shared record store. Records are written from the start and the
    // count is set last, so whatever an earlier case left beyond the new count is not part of the
    // store.
    static void store(const std::vector<Respondent>& people) {
        const std::vector<RespondentRecord> records = test::records_of(people);
        // Guards the copy into the fixed array. A fatal assertion leaves only this helper, so the
        // caller goes on with the store as it was, the test being already marked as failed.
        ASSERT_LE(records.size(), MAX_RECORDS);
        std::copy(records.begin(), records.end(), record_store.records);
        record_store.record_count = static_cast<std::uint32_t>(records.size());
    }
    // Starts from an all-zero filter and writes only the criteria given. A question's criterion is
    // written too, since that is how the chart learns which answer is on the map.
    static SelectionFilter filter_of(const std::vector<Criterion>& criteria) {
        SelectionFilter f{};
        for (const Criterion& c : criteria) store_field(f, c.field, c.code);
        return f;
    }
    static ChartLayout layout(std::size_t question, ChartKind kind,
                              const std::vector<Criterion>& criteria) {
        // The same filter goes to the counting and to the layout: the first decides the numbers,
        // the second the criteria line and the bold answer. Two different filters would print a
        // header that does not belong to the counts.
        const SelectionFilter f = filter_of(criteria);
        QuestionCounts counts{};
        count_question(question, f, AnswerGroups{}, counts);
        return layout_chart(kind, counts, f, AnswerGroups{}, record_store.record_count);
    }

    std::uint32_t saved_count_ = 0;
};

// Gives a row of county_table, the form in which a respondent holds a county. The result is 0 if
// no county lies in the district.
unsigned first_county_of(unsigned district) {
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        if (county_table[row].district == district) return row;
    }
    return 0;
}

// A small store: the case's respondents, and what it would catch.
struct StoreCase {
    // The braces in store_cases() fill these members by position: respondents, then criteria, then
    // the text for the trace.
    std::vector<Respondent> people;
    std::vector<Criterion> criteria;
    const char* what;
};

std::vector<StoreCase> store_cases() {
    // Rows of counties in the first, second and tenth district, looked up so that the cases do not
    // depend on the table's order.
    const unsigned a = first_county_of(1), b = first_county_of(2), j = first_county_of(10);
    // county, Q1, Q13, GEND, Q72, Q64, Q74
    std::vector<Respondent> mixed = {
        {a, 1, 8, 2, 1999, 1, 9},
        {a, 1, 98, 1, 1, 2, 9},
        {b, 2, MISSING, MISSING, 6, 1, 89},
        {0, 1, 1, 2, MISSING, 1, 9},
        {300, 9, 8, 1, 4, 3, 9},
        {j, MISSING, 99, 2, 4, 1, 89},
        {COUNTY_NOT_FOUND, 8, 7, 2, 2, 1, 9},
        {j, 2, 2, 1, 3, 1, 9},
        {b, 2, 3, 2, 5, 2, 9},
    };
    std::vector<Respondent> many;
    // The count needs to pass 999 for a separator to appear. The field patterns run on different
    // periods, so the answers mix across districts instead of moving in step with them.
    for (unsigned i = 0; i < 1234; ++i) {
        // Eleven codes against ten districts: the two periods share no factor, so after 110
        // respondents every district has met every code, the missing value included.
        const unsigned codes13[] = {1, 2, 3, 4, 5, 6, 7, 8, 98, 99, MISSING};
        // Q1 is 1 or 2, and every seventeenth respondent gets 7 or 8: i = 0 gives 7 and i = 17
        // gives 8. Q64 = 3 with Q74 = 89 needs i % 5 = 2 and i % 3 = 0, that is i = 12, 27, 42 up
        // to 1227: 82 respondents, 41 each in districts 3 and 8 and none elsewhere.
        many.push_back({first_county_of(1 + i % 10), 1 + i % 2 + (i % 17 == 0 ? 6 : 0),
                        codes13[i % 11], 1 + i % 2, 2 + i % 5, 1 + i % 5, i % 3 == 0 ? 89u : 4u});
    }
    // Twenty to a district: bases of 10 to 29, which are small.
    std::vector<Respondent> some;
    // i / 10 changes once in ten respondents, so each district gets ten of either Q1 code. With i
    // % 2 in its place a district would hold one code only, because i % 10 already fixes whether i
    // is even.
    for (unsigned i = 0; i < 200; ++i) {
        some.push_back(
            {first_county_of(1 + i % 10), 1 + i / 10 % 2, 1 + i % 3, 1 + i % 2, 2 + i % 5});
    }
    // The order matters: the painting test takes the second case by its index, so new cases belong
    // at the end. The nine mixed respondents keep every base under 10, which is what exercises the
    // charts without shares.
    return {
        {{{a, 1, 1, 1, 3}}, {}, "one respondent"},
        {some, {}, "small bases in every district"},
        {mixed, {}, "every kind of county, answer and missing value"},
        {mixed, {{Field::GEND, 2}}, "one criterion"},
        {mixed, {{Field::GEND, 1}, {Field::Q74, 9}}, "two criteria in two words"},
        {mixed, {{Field::Q72, 1}}, "birth-year class 1, which the panel has no item for"},
        {mixed, {{Field::Q13, 8}, {Field::Q1, 1}}, "the answer on the map is no criterion"},
        {many, {}, "a store over a thousand: counts with separators"},
        {many, {{Field::Q64, 3}, {Field::Q74, 89}}, "a thousand narrowed to a few"},
    };
}

constexpr std::size_t QUESTIONS[] = {0, 12}; // Q1 and Q13, the fields the respondents hold

// Checks the title, summary and criteria line that each chart kind prints, also for an empty
// selection. The base is those who answered and must not exceed those meeting the criteria, as
// their difference is taken unsigned.
void expect_header(const ChartLayout& l, std::size_t question, ChartKind kind, unsigned base,
                   unsigned meeting, const std::vector<Criterion>& criteria) {
    EXPECT_EQ(joined(l, ChartPart::title), question_table[question].text);
    // Indexed by the numeric value of the chart kind, which starts at 1; the empty first entry
    // fills the place of 0.
    const char* kind_name[] = {"", "Statewide", "By lottery district", "By gender and birth year"};
    // With everybody answering it reads "5 respondents answered"; with 3 of 5 it reads "3 of 5
    // respondents answered, 2 did not". The singular is used only for a base of exactly 1.
    const std::string who =
        base == meeting
            ? with_commas(base) + (base == 1 ? " respondent" : " respondents") + " answered"
            : with_commas(base) + " of " + with_commas(meeting) + " respondents answered, " +
                  with_commas(meeting - base) + " did not";
    // Chart 1's one base is marked in its summary.
    std::string mark;
    if (kind == ChartKind::statewide && small(base)) mark = " \u00b7 small base, read with care";
    // A base of 0 gets no mark; the picture says "No respondents" instead.
    if (kind == ChartKind::statewide && base > 0 && too_small(base))
        mark = " \u00b7 too few for shares (under 10)";
    EXPECT_EQ(joined(l, ChartPart::summary),
              std::string(kind_name[static_cast<int>(kind)]) + " \u2014 " + who + mark);
    // The demographic criteria by the panel's names, in the panel's order.
    std::string expected;
    // The table is the outer loop, so the expected order is the table's, whatever order the case
    // lists its criteria in. A question's criterion matches no table entry and so drops out, as it
    // must from the printed line.
    for (const DemographicAnswers& d : DEMOGRAPHIC_ANSWERS) {
        for (const Criterion& c : criteria) {
            if (c.field != d.field) continue;
            // The panel has no item for birth-year class 1, so the loop below cannot find a label
            // and the wording is given here.
            std::string label = c.code == 1 && c.field == Field::Q72 ? "Up to 1900" : "";
            for (const DemographicItem& item : d.items) {
                if (item.code == c.code) label = item.label;
            }
            // The first item brings the prefix and each later one the separator, so an empty
            // string afterwards means that no demographic criterion was set.
            expected +=
                (expected.empty() ? "Criteria: " : " \u00b7 ") + std::string(d.name) + ": " + label;
        }
    }
    EXPECT_EQ(joined(l, ChartPart::criteria),
              expected.empty() ? "Criteria: none (all respondents)" : expected);
}

// Each case is checked in one of three forms: no respondents, counts alone for a base under 10,
// and counts with shares, bars and an axis from 10 up.
TEST_F(ChartPicture, StatewideChartPrintsEachAnswersCountAndShare) {
    for (const StoreCase& c : store_cases()) {
        store(c.people);
        for (std::size_t question : QUESTIONS) {
            SCOPED_TRACE(std::string(c.what) + ", Q" + std::to_string(question + 1));
            const QuestionEntry& q = question_table[question];
            const Field field = question_field(question);
            const ChartLayout l = layout(question, ChartKind::statewide, c.criteria);
            // The two differ by those who meet the criteria but gave no listed answer. They are
            // named in the header but are in no share.
            unsigned base = 0, meeting = 0;
            for (const Respondent& p : c.people) meeting += meets(p, c.criteria);
            for (std::size_t s = 0; s < q.answer_count; ++s)
                base += count(c.people, c.criteria, field, q.answers[s].code,
                              [](const Respondent&) { return true; });
            // Checked ahead of the early exits below, because the header is printed in all three
            // forms.
            expect_header(l, question, ChartKind::statewide, base, meeting, c.criteria);
            // Leaving here also keeps the share calculations below from dividing by 0.
            if (base == 0) {
                EXPECT_EQ(texts(l, ChartPart::no_respondents).size(), 1u);
                continue;
            }
            unsigned selected = 0;
            // The code set for this very question, or 0 if the case sets none. It decides which
            // label is bold and whether the note is printed.
            for (const Criterion& k : c.criteria) selected = k.field == field ? k.code : selected;
            if (too_small(base)) {
                // Counts alone: no share, no bar, no axis.
                for (std::size_t s = 0; s < q.answer_count; ++s) {
                    const unsigned n = count(c.people, c.criteria, field, q.answers[s].code,
                                             [](const Respondent&) { return true; });
                    // The comparison is with the whole text, so a share in brackets after the
                    // count would fail it.
                    EXPECT_EQ(only_text(l, ChartPart::answer_value, static_cast<int>(s)),
                              with_commas(n));
                }
                EXPECT_TRUE(rects(l, ChartPart::bar, ChartGroup::state, 0).empty());
                EXPECT_TRUE(texts(l, ChartPart::axis_tick).empty());
                continue;
            }
            // The axis: its line spans the bars' full length, its last tick
            // says what share that length stands for.
            int bar_left = 0, bar_length = 0;
            for (const ChartRect& r : l.rects) {
                if (r.part == ChartPart::axis) {
                    bar_left = r.x;
                    // The axis line is one pixel wider than the longest possible bar, because it
                    // also covers the pixel of the closing mark.
                    bar_length = r.w - 1;
                }
            }
            const auto ticks = texts(l, ChartPart::axis_tick);
            // Fatal, since the first and last tick are read next and the scale needs two ends.
            ASSERT_GE(ticks.size(), 2u);
            EXPECT_EQ(ticks.front()->text, "0%");
            // std::stod reads the leading number and stops at the percent sign, so "40%" gives 40.
            const double limit = std::stod(ticks.back()->text);
            for (std::size_t s = 0; s < q.answer_count; ++s) {
                const int slot = static_cast<int>(s);
                SCOPED_TRACE(q.answers[s].label);
                const unsigned n = count(c.people, c.criteria, field, q.answers[s].code,
                                         [](const Respondent&) { return true; });
                EXPECT_EQ(only_text(l, ChartPart::answer_value, slot),
                          with_commas(n) + " (" + one_decimal(n, base) + ")");
                EXPECT_EQ(joined(l, ChartPart::answer_label, slot), q.answers[s].label);
                for (const ChartText* t : texts(l, ChartPart::answer_label, slot)) {
                    // Compares two truth values, so it fails both for a selected answer that is
                    // not bold and for a bold one that is not selected.
                    EXPECT_EQ(t->style.face == Face::bold, q.answers[s].code == selected)
                        << "the answer on the map, and only it, in bold";
                }
                // A bar for every answer given, as long as its count says.
                const auto bar = rects(l, ChartPart::bar, ChartGroup::state, 0);
                const auto mine = std::count_if(
                    bar.begin(), bar.end(), [&](const ChartRect* r) { return r->slot == slot; });
                // An answer nobody gave has its label and its count but no rectangle, not even one
                // of width 0.
                EXPECT_EQ(mine, n > 0 ? 1 : 0);
                for (const ChartRect* r : bar) {
                    if (r->slot != slot) continue;
                    EXPECT_EQ(r->x, bar_left);
                    // With a bar length of 300, a last tick of 50% and a share of 25%, the bar
                    // should be 300 * 25 / 50 = 150 pixels wide; the one pixel allowed is for
                    // rounding.
                    EXPECT_NEAR(r->w, bar_length * (100.0 * n / base) / limit, 1.0);
                }
                EXPECT_GE(limit, 100.0 * n / base) << "the axis reaches the longest bar";
            }
            // The note explains the bold print, so it appears only when there is some.
            EXPECT_EQ(texts(l, ChartPart::note).size(), selected != 0 ? 1u : 0u);
            EXPECT_TRUE(texts(l, ChartPart::no_respondents).empty());
        }
    }
}

// The rows of charts 2 and 3: group, key, the name shown, who is in it.
struct Row {
    // A group and a key together identify a row in the layout. The key is the district's number
    // for districts, and a position in the item table, not the answer's code, for gender and birth
    // year.
    ChartGroup group;
    int key;
    std::string name;
    // A plain function pointer, so the lambdas stored here cannot capture anything; what tells one
    // row from another has to come in as the key.
    bool (*in)(const Respondent&, int key);
};

// The order here is only that in which the test visits the rows; texts and segments are looked up
// by group and key, so their order down the picture is not checked.
std::vector<Row> rows_of(ChartKind kind) {
    std::vector<Row> rows;
    if (kind == ChartKind::districts) {
        rows.push_back(
            {ChartGroup::state, 0, "Statewide", [](const Respondent&, int) { return true; }});
        for (int d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
            rows.push_back(
                {ChartGroup::district, d, district_table[d].name, [](const Respondent& p, int k) {
                     return district_of(p) == static_cast<unsigned>(k);
                 }});
        }
        // Key 0 is what district_of() returns for a county outside the table, so those respondents
        // land in this row.
        rows.push_back({ChartGroup::district, 0, "No district",
                        [](const Respondent& p, int) { return district_of(p) == 0; }});
    } else {
        for (std::size_t g = 0; g < std::size(GENDER_ITEMS); ++g) {
            rows.push_back(
                {ChartGroup::gender, static_cast<int>(g), GENDER_ITEMS[g].label,
                 [](const Respondent& p, int k) { return p.gend == GENDER_ITEMS[k].code; }});
        }
        // One past the last item's position serves as the key of the unknown, so it cannot clash
        // with a listed gender.
        rows.push_back({ChartGroup::gender, static_cast<int>(std::size(GENDER_ITEMS)), "not stated",
                        [](const Respondent& p, int) {
                            // Names both items of the table one by one, so a third gender item
                            // would have to be added here as well.
                            return p.gend != GENDER_ITEMS[0].code && p.gend != GENDER_ITEMS[1].code;
                        }});
        for (std::size_t b = 0; b < BIRTH_YEAR_CLASSES.size(); ++b) {
            rows.push_back(
                {ChartGroup::birth_year, static_cast<int>(b), BIRTH_YEAR_CLASSES[b].label,
                 [](const Respondent& p, int k) { return p.q72 == BIRTH_YEAR_CLASSES[k].code; }});
        }
        rows.push_back({ChartGroup::birth_year, static_cast<int>(BIRTH_YEAR_CLASSES.size()),
                        "not stated", [](const Respondent& p, int) {
                            // Catches each code outside the listed classes: a missing birth year,
                            // and also class 1, which has no item and therefore no row of its own.
                            return std::none_of(
                                BIRTH_YEAR_CLASSES.begin(), BIRTH_YEAR_CLASSES.end(),
                                [&p](const DemographicItem& i) { return i.code == p.q72; });
                        }});
    }
    return rows;
}

// A group on the map: each of its answers in bold, the note in the plural;
// a demographic group narrows the counts and is named by its label.
TEST_F(ChartPicture, AGroupOnTheMapIsBoldAnswerByAnswerAndARangeNarrowsTheCounts) {
    // The members are county, Q1, Q13, gender and birth-year class. Two respondents give an answer
    // of the group on the map, and one of each kind falls outside the birth years, so the two
    // effects can be told apart.
    store({{1, 1, 7, 1, 4}, {1, 1, 8, 2, 5}, {2, 1, 8, 1, 6}, {2, 1, 1, 2, 4}, {3, 1, 2, 1, 2}});
    SelectionFilter filter{};
    AnswerGroups groups;
    const std::uint16_t hundred_or_more[] = {7, 8};
    const std::uint16_t born[] = {4, 5};
    // Q13 is the question being charted, so its group only marks answers: answer 1 is outside the
    // group and is still expected to count below. The birth-year group is the one that removes
    // respondents.
    set_criterion(filter, groups, Field::Q13, hundred_or_more);
    set_criterion(filter, groups, Field::Q72, born);
    QuestionCounts counts{};
    count_question(12, filter, groups, counts);
    const ChartLayout l =
        layout_chart(ChartKind::statewide, counts, filter, groups, record_store.record_count);
    const QuestionEntry& q = question_table[12];
    for (std::size_t s = 0; s < q.answer_count; ++s) {
        // The group is given by codes while the labels are found by slot, so the code is looked up
        // through the catalogue and not taken from s.
        const bool in_group = q.answers[s].code == 7 || q.answers[s].code == 8;
        for (const ChartText* t : texts(l, ChartPart::answer_label, static_cast<int>(s)))
            EXPECT_EQ(t->style.face == Face::bold, in_group) << q.answers[s].label;
    }
    EXPECT_EQ(joined(l, ChartPart::note), "In bold: the answers on the map, together");
    // The neighbouring classes 4 and 5 are printed as one range from the start of the first to the
    // end of the last. Only this part is searched for, whatever else the line holds.
    EXPECT_NE(joined(l, ChartPart::criteria).find("Birth year: 1940 - 1979"), std::string::npos)
        << joined(l, ChartPart::criteria);
    // Born 1940 to 1979: the first, second and fourth respondents (a base
    // too small for shares, so the counts alone).
    EXPECT_EQ(only_text(l, ChartPart::answer_value, 6), "1"); // code 7
    EXPECT_EQ(only_text(l, ChartPart::answer_value, 7), "1"); // code 8
    EXPECT_EQ(only_text(l, ChartPart::answer_value, 0), "1"); // code 1
    EXPECT_EQ(only_text(l, ChartPart::answer_value, 1), "0"); // code 2: born 1900 - 1919
}

// For each row the test counts its people anew and expects one of three forms: empty, marked as
// too few for shares, or a bar of segments. The two passes over the rows are needed because the
// note under the axis depends on all of them.
TEST_F(ChartPicture, StackedChartsPrintEachRowsBaseAndShares) {
    // Guard against a test that passes for lack of material: if the cases changed so that no row
    // had a small or too small base, the final expectation would fail.
    bool saw_small = false, saw_too_small = false;
    for (const ChartKind kind : {ChartKind::districts, ChartKind::demographics}) {
        for (const StoreCase& c : store_cases()) {
            store(c.people);
            for (std::size_t question : QUESTIONS) {
                SCOPED_TRACE(std::string(c.what) + ", Q" + std::to_string(question + 1) +
                             ", chart " + std::to_string(static_cast<int>(kind)));
                const QuestionEntry& q = question_table[question];
                const Field field = question_field(question);
                const ChartLayout l = layout(question, kind, c.criteria);
                unsigned base = 0, meeting = 0;
                for (const Respondent& p : c.people) meeting += meets(p, c.criteria);
                for (std::size_t s = 0; s < q.answer_count; ++s)
                    base += count(c.people, c.criteria, field, q.answers[s].code,
                                  [](const Respondent&) { return true; });
                // The small-base marks belong in the summary of the statewide chart only; for
                // these two kinds expect_header() wants none there, since each row carries its
                // own.
                expect_header(l, question, kind, base, meeting, c.criteria);
                if (base == 0) {
                    EXPECT_EQ(texts(l, ChartPart::no_respondents).size(), 1u);
                    EXPECT_TRUE(l.rects.empty()) << "an empty picture has no bars";
                    continue;
                }
                for (std::size_t s = 0; s < q.answer_count; ++s)
                    EXPECT_EQ(joined(l, ChartPart::legend_label, static_cast<int>(s)),
                              q.answers[s].label);

                // Both start at -1, so if the layout holds no axis the check that right exceeds
                // left fails and the test stops before using them.
                int bar_left = -1, bar_right = -1;
                for (const ChartRect& r : l.rects) {
                    if (r.part == ChartPart::axis) {
                        bar_left = r.x;
                        // The bars end one pixel before the axis line does, as in the statewide
                        // chart.
                        bar_right = r.x + r.w - 1;
                    }
                }
                ASSERT_GT(bar_right, bar_left);
                // The line under the axis explains the marks the rows carry.
                bool any_small = false, any_too_small = false;
                for (const Row& row : rows_of(kind)) {
                    unsigned n = 0;
                    for (std::size_t s = 0; s < q.answer_count; ++s) {
                        n += count(c.people, c.criteria, field, q.answers[s].code,
                                   [&](const Respondent& p) { return row.in(p, row.key); });
                    }
                    any_small |= small(n);
                    // An empty row has its own text and no mark, so it must not bring the
                    // explanation of the cross into the note.
                    any_too_small |= n > 0 && too_small(n);
                }
                saw_small |= any_small;
                saw_too_small |= any_too_small;
                std::string note;
                if (any_small) note += "\u25c7 n under 30: small base, read with care";
                if (any_too_small) {
                    // When both marks occur the diamond is explained first and one space joins the
                    // two, which is also what joined() puts between lines.
                    note += std::string(note.empty() ? "" : " ") +
                            "\u2715 n under 10: too few for shares";
                }
                EXPECT_EQ(joined(l, ChartPart::mark_note), note);
                for (const Row& row : rows_of(kind)) {
                    SCOPED_TRACE(row.name);
                    // Kept by answer because the segments below need each count, while their sum
                    // is the row's n and the whole for its shares.
                    std::vector<unsigned> n_of(q.answer_count);
                    unsigned n = 0;
                    for (std::size_t s = 0; s < q.answer_count; ++s) {
                        n_of[s] = count(c.people, c.criteria, field, q.answers[s].code,
                                        [&](const Respondent& p) { return row.in(p, row.key); });
                        n += n_of[s];
                    }
                    const auto labels = texts(l, ChartPart::row_label, -2, row.group, row.key);
                    // A named district, gender or birth-year class keeps its row at n=0, so that
                    // the reader sees it is empty; only the rows for the unknown disappear.
                    if ((row.name == "No district" || row.name == "not stated") && n == 0) {
                        EXPECT_TRUE(labels.empty()) << "no row for the unknown nobody is in";
                        continue;
                    }
                    ASSERT_EQ(labels.size(), 1u);
                    EXPECT_EQ(labels[0]->text, row.name);
                    EXPECT_EQ(only_text(l, ChartPart::row_count, -1, row.group, row.key),
                              "n=" + with_commas(n));
                    // The size has to match in both directions: the empty text is there for n = 0
                    // and absent from each row with people in it.
                    EXPECT_EQ(texts(l, ChartPart::row_empty, -1, row.group, row.key).size(),
                              n == 0 ? 1u : 0u);
                    // The row's mark as on the map, and no bar where n is too
                    // small for shares.
                    const auto mark = texts(l, ChartPart::row_mark, -1, row.group, row.key);
                    // The 0 is tested first because too_small(0) is true and would otherwise
                    // demand a cross on an empty row.
                    if (n == 0 || (!small(n) && !too_small(n))) {
                        EXPECT_TRUE(mark.empty());
                    } else {
                        ASSERT_EQ(mark.size(), 1u);
                        EXPECT_EQ(mark[0]->text, too_small(n) ? "\u2715" : "\u25c7");
                    }
                    if (n > 0 && too_small(n)) {
                        EXPECT_EQ(only_text(l, ChartPart::row_too_small, -1, row.group, row.key),
                                  "too few for shares");
                        EXPECT_TRUE(rects(l, ChartPart::segment, row.group, row.key).empty());
                        // Nothing below applies to such a row: without segments the expected bar
                        // end would never be reached.
                        continue;
                    }
                    // The segments fill the bar in answer order, each as wide as
                    // its share, and say their share when they have room.
                    const auto segments = rects(l, ChartPart::segment, row.group, row.key);
                    // x is where the next segment must begin. It moves on by the drawn widths, not
                    // by the computed ones, so the check for gaps is exact to the pixel.
                    int x = bar_left;
                    std::size_t k = 0;
                    for (std::size_t s = 0; s < q.answer_count; ++s) {
                        // Answers nobody gave have no rectangle, so k counts segments while s
                        // counts answers; the slot check below ties the two together again.
                        if (n_of[s] == 0) continue;
                        // Fatal, because the next line uses k as an index.
                        ASSERT_LT(k, segments.size());
                        const ChartRect* seg = segments[k++];
                        EXPECT_EQ(seg->slot, static_cast<int>(s));
                        EXPECT_EQ(seg->x, x) << "no gap, no overlap";
                        // On a bar of 200 pixels, 5 of 20 respondents should take 50. Each width
                        // may be off by one for rounding, but the exact end checked after the loop
                        // does not let such errors add up.
                        EXPECT_NEAR(seg->w,
                                    (bar_right - bar_left) * static_cast<double>(n_of[s]) / n, 1.0);
                        x = seg->x + seg->w;
                        const auto share = texts(l, ChartPart::segment_share, static_cast<int>(s),
                                                 row.group, row.key);
                        // A narrow segment may go without its share, so none is allowed, but never
                        // two.
                        ASSERT_LE(share.size(), 1u);
                        if (!share.empty()) {
                            // Shares inside a bar are whole percents, with halves rounded up: 3 of
                            // 24 is 12.5% and prints "13%".
                            EXPECT_EQ(share[0]->text,
                                      std::to_string(std::lround(100.0 * n_of[s] / n)) + "%");
                            EXPECT_GE(share[0]->left, seg->x);
                            EXPECT_LE(share[0]->left + share[0]->width, seg->x + seg->w);
                        }
                    }
                    // Also covers n = 0: the loop then skips every answer, k stays 0, and the row
                    // may have no segments.
                    EXPECT_EQ(k, segments.size()) << "a segment for every answer given, no more";
                    if (n > 0) {
                        EXPECT_EQ(x, bar_right) << "the bar ends at 100%";
                    }
                }
            }
        }
    }
    EXPECT_TRUE(saw_small && saw_too_small) << "the cases hold rows of either mark";
}

// The three cases stand for three different reasons a chart can be empty, and each must be told in
// its own words: nothing loaded, nobody meeting the criteria, and nobody among those who do having
// answered.
TEST_F(ChartPicture, AnEmptySelectionIsAPlainNoRespondentsPicture) {
    const unsigned a = first_county_of(3);
    struct Case {
        std::vector<Respondent> people;
        std::vector<Criterion> criteria;
        const char* reason;
    };
    // In the last case the third respondent did answer question 1 but does not meet the criterion,
    // and of the two without an answer only one does. The sentence must therefore speak of 1
    // respondent, in the singular.
    const Case cases[] = {
        {{}, {}, "No records are loaded."},
        {{{a, 1, 1, 1, 3}, {a, 2, 2, 2, 4}},
         {{Field::Q64, 4}},
         "None of the 2 respondents loaded meets the criteria."},
        {{{a, MISSING, 1, 1, 3}, {a, MISSING, 2, 2, 4}, {a, 1, 2, 1, 4}},
         {{Field::GEND, 2}},
         "None of the 1 respondent meeting the criteria answered this question."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        store(c.people);
        for (const ChartKind kind :
             {ChartKind::statewide, ChartKind::districts, ChartKind::demographics}) {
            const ChartLayout l = layout(0, kind, c.criteria);
            EXPECT_EQ(only_text(l, ChartPart::no_respondents, -1), "No respondents");
            EXPECT_EQ(joined(l, ChartPart::no_respondents_reason), c.reason);
            EXPECT_EQ(joined(l, ChartPart::title), question_table[0].text);
            EXPECT_TRUE(l.rects.empty());
            // Goes over all texts rather than asking for known parts, so a stray tick, label or
            // row count of any kind is caught.
            for (const ChartText& t : l.texts) {
                const bool header = t.part == ChartPart::title || t.part == ChartPart::summary ||
                                    t.part == ChartPart::criteria;
                EXPECT_TRUE(header || t.part == ChartPart::no_respondents ||
                            t.part == ChartPart::no_respondents_reason)
                    << "no numbers beyond the header: " << t.text;
            }
            EXPECT_LT(l.height, CHART_HEIGHT) << "the empty picture covers less of the map";
        }
    }
}

// ---- Every question, its longest texts, all criteria at their longest

bool overlap(int l1, int t1, int w1, int h1, int l2, int t2, int w2, int h2) {
    // Boxes are half open: one that ends at 10 and one that starts at 10 touch without
    // overlapping. A box of 1 by 1 makes this a test for a single pixel, as the painting test uses
    // it.
    return l1 < l2 + w2 && l2 < l1 + w1 && t1 < t2 + h2 && t2 < t1 + h1;
}

// Every text and rectangle inside the picture; no two texts on each other;
// no text on a bar, segment or swatch but a segment's share inside it.
void expect_clean(const ChartLayout& l) {
    // These are checks of the layout's numbers alone, with nothing painted, so they can be run for
    // every question, chart kind and size.
    for (const ChartText& t : l.texts) {
        EXPECT_GE(t.left, 0) << t.text;
        EXPECT_GE(t.top, 0) << t.text;
        EXPECT_LE(t.left + t.width, l.width) << t.text;
        EXPECT_LE(t.top + t.height, l.height) << t.text;
        EXPECT_FALSE(t.text.empty());
    }
    for (const ChartRect& r : l.rects) {
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.w, l.width);
        EXPECT_LE(r.y + r.h, l.height);
    }
    for (std::size_t i = 0; i < l.texts.size(); ++i) {
        const ChartText& a = l.texts[i];
        // Starting after i visits each pair once and never compares a text with itself.
        for (std::size_t k = i + 1; k < l.texts.size(); ++k) {
            const ChartText& b = l.texts[k];
            EXPECT_FALSE(
                overlap(a.left, a.top, a.width, a.height, b.left, b.top, b.width, b.height))
                << "'" << a.text << "' on '" << b.text << "'";
        }
        for (const ChartRect& r : l.rects) {
            // Grid and axis lines may run beneath texts, so they are left out here; they are still
            // held inside the picture by the loop above.
            if (r.part == ChartPart::grid || r.part == ChartPart::axis) continue;
            // The exemption covers a share only on its own segment, matched by slot, group and
            // key. A share that spills onto the neighbouring segment still fails.
            if (a.part == ChartPart::segment_share && r.part == ChartPart::segment &&
                r.slot == a.slot && r.group == a.group && r.key == a.key) {
                continue;
            }
            EXPECT_FALSE(overlap(a.left, a.top, a.width, a.height, r.x, r.y, r.w, r.h))
                << "'" << a.text << "' on a rectangle of part " << static_cast<int>(r.part);
        }
    }
}

// Every demographic criterion set to its longest answer, and respondents
// who meet them all and give every answer of every question, so every
// label, bar and segment of every question is laid out.
SelectionFilter store_longest_texts() {
    SelectionFilter filter{};
    for (const DemographicAnswers& d : DEMOGRAPHIC_ANSWERS) {
        // Length is measured in bytes, which stands in for the printed width. Of equally long
        // labels the first is kept.
        const DemographicItem* longest = &d.items[0];
        for (const DemographicItem& item : d.items) {
            if (std::strlen(item.label) > std::strlen(longest->label)) longest = &item;
        }
        store_field(filter, d.field, longest->code);
    }
    // The store is filled in place instead of through store(), since the records are made from a
    // filter and not from the test's respondents.
    record_store.record_count = 0;
    for (std::size_t slot = 0; slot < MAX_ANSWERS; ++slot) {
        for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
            // Starting as a copy of the filter makes the record meet every demographic criterion;
            // only the county and the answers to the questions are then written over it.
            RespondentRecord r = filter;
            store_field(r, Field::Q67, first_county_of(d));
            for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
                const QuestionEntry& q = question_table[row];
                // Questions with fewer answers than the maximum repeat their last one: with three
                // answers, slot 2 and all later slots give the third. No code is stored that the
                // question does not list.
                store_field(r, question_field(row),
                            q.answers[std::min<std::size_t>(slot, q.answer_count - 1)].code);
            }
            // Some more of the first answer, so shares differ in width.
            for (std::size_t copies = 0; copies <= (slot == 0 ? d : 0); ++copies)
                record_store.records[record_store.record_count++] = r;
        }
    }
    return filter;
}

TEST_F(ChartPicture, EveryQuestionWithItsLongestTextsFitsThePicture) {
    SelectionFilter filter = store_longest_texts();

    // Found along the way so that the checks after the loop always use the texts that really are
    // longest, even if the catalogue changes.
    std::size_t longest_question = 0, longest_label_question = 0;
    std::size_t longest_label = 0;
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& q = question_table[row];
        if (std::strlen(q.text) > std::strlen(question_table[longest_question].text))
            longest_question = row;
        for (std::size_t s = 0; s < q.answer_count; ++s) {
            if (std::strlen(q.answers[s].label) > longest_label) {
                longest_label = std::strlen(q.answers[s].label);
                longest_label_question = row;
            }
        }
        for (const ChartKind kind :
             {ChartKind::statewide, ChartKind::districts, ChartKind::demographics}) {
            SCOPED_TRACE("Q" + std::to_string(row + 1) + " chart " +
                         std::to_string(static_cast<int>(kind)));
            QuestionCounts counts{};
            count_question(row, filter, AnswerGroups{}, counts);
            const ChartLayout l =
                layout_chart(kind, counts, filter, AnswerGroups{}, record_store.record_count);
            EXPECT_EQ(l.width, CHART_WIDTH);
            EXPECT_LE(l.height, CHART_HEIGHT);
            expect_clean(l);
            // Comparing the joined lines with the catalogue shows that a long text is wrapped and
            // not cut short.
            EXPECT_EQ(joined(l, ChartPart::title), q.text) << "the whole question, wrapped";
            for (std::size_t s = 0; s < q.answer_count; ++s) {
                const ChartPart part = kind == ChartKind::statewide ? ChartPart::answer_label
                                                                    : ChartPart::legend_label;
                EXPECT_EQ(joined(l, part, static_cast<int>(s)), q.answers[s].label)
                    << "every label whole";
            }
            // All fifteen criteria: as many as fit, and how many more. Lines
            // break between items, so each line holds whole ones.
            const auto lines = texts(l, ChartPart::criteria);
            EXPECT_LE(lines.size(), 3u);
            const std::string all = joined(l, ChartPart::criteria);
            std::size_t shown = 0, more = 0;
            for (const ChartText* line : lines) {
                std::string rest = line->text;
                // rfind with position 0 asks whether the line starts with the prefix. Only the
                // first line has it, and its 10 characters would otherwise be taken as part of the
                // first item.
                if (rest.rfind("Criteria: ", 0) == 0) rest.erase(0, 10);
                // Splits the line at the separators and has no condition of its own; it ends
                // through the break when no separator follows.
                for (std::size_t at = 0;;) {
                    const std::size_t next = rest.find(" \u00b7 ", at);
                    const std::string item =
                        rest.substr(at, next == std::string::npos ? next : next - at);
                    // The closing item says how many criteria found no room. std::stoul reads the
                    // digits after "+ " and stops at whatever follows them.
                    if (item.rfind("+ ", 0) == 0) {
                        more = std::stoul(item.substr(2));
                    } else {
                        // A whole item is a name, a colon and a label; half of one, left by a
                        // break in the wrong place, would lack the colon.
                        EXPECT_NE(item.find(": "), std::string::npos) << "a whole item: " << item;
                        ++shown;
                    }
                    if (next == std::string::npos) break;
                    // The separator's length is taken from the string because the middle dot is
                    // more than one byte in UTF-8, so it is longer than the three characters it
                    // shows.
                    at = next + std::string(" \u00b7 ").size();
                }
            }
            // With 15 criteria, 11 items shown must be followed by "+ 4". An item neither shown
            // nor counted breaks the sum.
            EXPECT_EQ(shown + more, DEMOGRAPHIC_ANSWERS.size()) << all;
        }
    }
    // The cases that wrap: the longest question on three lines, the longest
    // label on more than one.
    store_field(filter, question_field(longest_label_question), 1);
    QuestionCounts counts{};
    count_question(longest_question, filter, AnswerGroups{}, counts);
    // texts() returns pointers into the layout, which is a temporary here; only the number of
    // lines is read, before the expression ends and the layout is gone.
    EXPECT_EQ(texts(layout_chart(ChartKind::districts, counts, filter, AnswerGroups{},
                                 record_store.record_count),
                    ChartPart::title)
                  .size(),
              3u);
    count_question(longest_label_question, filter, AnswerGroups{}, counts);
    const ChartLayout l = layout_chart(ChartKind::statewide, counts, filter, AnswerGroups{},
                                       record_store.record_count);
    bool wrapped = false;
    // It is enough that one label of the question takes a second line; which one is left open.
    for (std::size_t s = 0; s < question_table[longest_label_question].answer_count; ++s)
        wrapped = wrapped || texts(l, ChartPart::answer_label, static_cast<int>(s)).size() > 1;
    EXPECT_TRUE(wrapped);
}

// In the viewer the chart takes about half the drawing area: at the
// default window, at the smallest and on a large screen, and on a HiDPI
// screen at twice the size, every question's longest texts still fit
// without overlaps, in text no smaller than 11 pixels (times the scale).
TEST_F(ChartPicture, ChartsFitTheDrawingAreaAtEverySize) {
    const SelectionFilter filter = store_longest_texts();
    const struct {
        int width, height;
        float scale;
        int chart_width; // as chart_frame_for gives it
        const char* what;
    } areas[] = {
        {622, 539, 1.0f, CHART_LEAST_WIDTH, "the default window: the least width"},
        {300, 300, 1.0f, CHART_LEAST_WIDTH, "the smallest window: the least width all the same"},
        {1100, 900, 1.0f, 550, "a larger window: half the width"},
        {1500, 900, 1.0f, CHART_WIDTH, "a large screen: the full chart at most"},
        {1244, 1078, 2.0f, 2 * CHART_LEAST_WIDTH, "the default window on a HiDPI screen"},
        {3000, 2000, 2.0f, 2 * CHART_WIDTH, "at most the full chart at its scale"},
    };
    for (const auto& a : areas) {
        SCOPED_TRACE(a.what);
        // The frame is worked out from the drawing area and the scale and then handed to each
        // layout, so both halves of the sizing are tested together.
        const ChartFrame frame = chart_frame_for(a.width, a.height, a.scale);
        EXPECT_EQ(frame.width, a.chart_width);
        // Half the height, rounded up, then held between the least and the full height at the
        // scale: an area 539 high asks for 270 before the limits apply.
        EXPECT_EQ(frame.height,
                  std::clamp((a.height + 1) / 2, static_cast<int>(CHART_LEAST_HEIGHT * a.scale),
                             static_cast<int>(CHART_HEIGHT * a.scale)));
        for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
            for (const ChartKind kind :
                 {ChartKind::statewide, ChartKind::districts, ChartKind::demographics}) {
                SCOPED_TRACE("Q" + std::to_string(row + 1) + " chart " +
                             std::to_string(static_cast<int>(kind)));
                QuestionCounts counts{};
                count_question(row, filter, AnswerGroups{}, counts);
                const ChartLayout l = layout_chart(kind, counts, filter, AnswerGroups{},
                                                   record_store.record_count, frame);
                EXPECT_EQ(l.width, frame.width);
                // The limit is the frame's max_height and not its height: a chart with long texts
                // may grow past the height it aims for, up to that bound.
                EXPECT_LE(l.height, frame.max_height);
                // The same with no criteria, as most selections are.
                const ChartLayout plain =
                    layout_chart(kind, counts, SelectionFilter{}, AnswerGroups{},
                                 record_store.record_count, frame);
                // Where the area has room for the least chart twice over,
                // it leaves at least a fifth of the area's height above
                // the chart (its width is the frame's, checked above).
                if (a.height >= 2 * CHART_LEAST_HEIGHT * a.scale) {
                    // In whole pixels: an area 900 high allows a chart of at most 720.
                    EXPECT_LE(plain.height, a.height * 4 / 5);
                }
                expect_clean(l);
                // The least size grows with the scale, so at 2.0 no text may be under 22 pixels.
                for (const ChartText& t : l.texts)
                    EXPECT_GE(t.style.size, static_cast<int>(11 * a.scale)) << t.text;
                for (std::size_t s = 0; s < question_table[row].answer_count; ++s) {
                    const ChartPart part = kind == ChartKind::statewide ? ChartPart::answer_label
                                                                        : ChartPart::legend_label;
                    EXPECT_EQ(joined(l, part, static_cast<int>(s)),
                              question_table[row].answers[s].label)
                        << "every label whole";
                }
            }
        }
    }
}

// ---- Painting

TEST_F(ChartPicture, ThePaintedPictureShowsTheLayout) {
    // The case with twenty respondents to a district: every row has a base large enough for
    // segments, so the painted picture holds bars as well as texts.
    store(store_cases()[1].people);
    const ChartLayout l = layout(12, ChartKind::districts, {});
    ImageBuffer image{};
    ASSERT_TRUE(paint_chart(l, image));
    // Fatal, because the pixels are read at the layout's coordinates and a smaller image would be
    // read outside its bounds.
    ASSERT_EQ(image.width, l.width);
    ASSERT_EQ(image.height, l.height);
    // One pixel in from two opposite corners, where no text or bar is expected, shows that the
    // background reaches across the whole picture.
    EXPECT_EQ(pixel_at(image, 1, 1), l.background);
    EXPECT_EQ(pixel_at(image, l.width - 2, l.height - 2), l.background);
    // The middle of every rectangle a text does not cover has its colour.
    for (const ChartRect& r : l.rects) {
        const int x = r.x + r.w / 2, y = r.y + r.h / 2;
        bool covered = false;
        for (const ChartText& t : l.texts)
            covered = covered || overlap(t.left, t.top, t.width, t.height, x, y, 1, 1);
        // A share printed over the middle of its segment would give the text's colour there, so
        // covered middles are passed over.
        if (!covered) {
            EXPECT_EQ(pixel_at(image, x, y), r.colour) << static_cast<int>(r.part);
        }
    }
    // Every text leaves ink inside its box and none left of its pen.
    for (const ChartText& t : l.texts) {
        int ink = 0;
        for (int y = t.top; y < t.top + t.height; ++y)
            for (int x = t.left; x < t.left + t.width; ++x)
                ink += !(pixel_at(image, x, y) == l.background);
        EXPECT_GT(ink, 0) << t.text;
    }
}

TEST_F(ChartPicture, DrawChartRefusesWhatIsNoChart) {
    ImageBuffer image{};
    std::string error;
    struct Case {
        std::size_t question;
        unsigned chart;
    };
    // Just outside each valid range: the row after the last question, and the chart numbers on
    // either side of 1 to 3.
    for (const Case c : {Case{QUESTION_COUNT, 1}, Case{0, 0}, Case{0, 4}}) {
        EXPECT_FALSE(
            draw_chart(c.question, c.chart, SelectionFilter{}, AnswerGroups{}, image, &error));
        // A refusal must leave the buffer without an image, so a caller has nothing to show or
        // release.
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(error, "no such chart");
    }
    // The counterpart at the inner edge: the last question and the highest chart number are
    // accepted, which shows that the limits above are not one too strict.
    ASSERT_TRUE(draw_chart(QUESTION_COUNT - 1, 3, SelectionFilter{}, AnswerGroups{}, image, &error))
        << error;
    // Called without a frame, the chart is drawn at its full width.
    EXPECT_EQ(image.width, CHART_WIDTH);
}

TEST(ChartCounts, ThousandsAreSeparated) {
    // The pairs sit on the edges where a separator appears, 999 and 1000, and end with the largest
    // 32-bit value, which needs three. No fonts or store are needed, so this test does without the
    // fixture.
    const std::pair<std::uint32_t, const char*> rows[] = {
        {0, "0"},        {999, "999"},        {1000, "1,000"},
        {5000, "5,000"}, {123456, "123,456"}, {4294967295u, "4,294,967,295"},
    };
    for (const auto& [n, text] : rows) EXPECT_EQ(format_count(n), text);
}

} // namespace
} // namespace quorbel
