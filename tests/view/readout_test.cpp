// The status bar's read-out: the county under the mouse with its count,
// base and shares, checked against the test's own recount of the records;
// what the map counts; hovering that redraws but never rebuilds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "scene/marks.h"
#include "scene/scene.h"
#include "shell/menu.h"
#include "survey/catalogue.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/groups.h"
#include "tally/tally.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"
#include "view/readout.h"

namespace quorbel {
namespace {

using Criteria = std::vector<std::pair<Field, std::uint32_t>>;

// A selection: the question row and its answer, and the demographic
// criteria.
struct Selection {
    const char* what;
    std::uint8_t question;
    std::uint16_t answer;
    Criteria criteria;
};

// The county row a record counts in: codes past the table count as 255.
unsigned row_of(const RespondentRecord& r) {
    const std::uint32_t code = read_field(r, Field::Q67);
    return code > COUNTY_NOT_FOUND ? COUNTY_NOT_FOUND : code;
}

bool meets(const RespondentRecord& r, const Criteria& criteria) {
    for (const auto& [field, value] : criteria)
        if (read_field(r, field) != value) return false;
    return true;
}

// The test's own count over the store: the county's (or, for row 0, the
// state's) base and matches under a selection.
struct Recount {
    unsigned count = 0, base = 0;
};
Recount recount(const Selection& s, unsigned row) {
    Recount n;
    for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
        const RespondentRecord& r = record_store.records[i];
        if ((row != 0 && row_of(r) != row) || !meets(r, s.criteria)) continue;
        ++n.base;
        if (read_field(r, question_field(s.question)) == s.answer) ++n.count;
    }
    return n;
}

std::string two_decimals(unsigned n, unsigned of) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f",
                  static_cast<double>(static_cast<float>(n * 100.0 / of)));
    return text;
}

// The read-out as a user should see it, from the recount.
std::string expected_readout(unsigned row, const Recount& n, unsigned state) {
    const CountyEntry& c = county_table[row];
    std::string text = std::string(c.name) + " county, " + district_table[c.district].name +
                       " district: " + std::to_string(n.count) + " matching, base " +
                       std::to_string(n.base) + ", ";
    if (n.base == 0) {
        text += "no share of base";
    } else {
        text += two_decimals(n.count, n.base) + "% of base";
        if (n.base < 10) text += " (small base)";
    }
    return text + ", " + (state == 0 ? "0.00" : two_decimals(n.count, state)) + "% of state";
}

void select(const Selection& s) {
    selection_filter = SelectionFilter{};
    for (const auto& [field, value] : s.criteria) store_field(selection_filter, field, value);
    current_question = s.question;
    set_answer_filter(s.answer);
    build_scene(); // as the Question panel does after each answer
}

void start_with_sample() {
    test::start_program();
    ASSERT_TRUE(load_record_file("data/samples/survey.lto"));
    headless::menu_command(CMD_REBUILD_SCENE);
}

void hover_over(unsigned row) {
    const test::Point p = test::screen_position(county_table[row].map_x, county_table[row].map_y);
    headless::mouse(WM_MOUSEMOVE, 0, p.x, p.y);
}

const Selection SELECTIONS[] = {
    {"Q1 = Yes, no criteria", 0, 1, {}},
    {"Q1 = No among women", 0, 2, {{Field::GEND, 2}}},
    {"Q3's first answer among married homeowners", 2, 1, {{Field::Q64, 1}, {Field::Q66, 1}}},
    {"Q7's second answer among Spanish speakers", 6, 2, {{Field::Q73, 2}}},
};

// For each selection two counties of the Houston district and, found
// by the recount, one of each edge case the sample holds: a base of 0, a
// count equal to its base, a base under 10. Every kind must turn up at
// least once over the table, so none goes untested.
TEST(HoverReadout, CountiesUnderTheMouseAgreeWithARecount) {
    start_with_sample();
    bool saw_zero_base = false, saw_whole_base = false, saw_small_base = false;
    for (const Selection& s : SELECTIONS) {
        SCOPED_TRACE(s.what);
        select(s);
        const unsigned state = recount(s, 0).count;
        ASSERT_EQ(state_total, state) << "the selection is not the one recounted";
        std::vector<unsigned> rows = {84 /* Galveston */, 101 /* Harris */};
        unsigned zero = 0, whole = 0, small = 0;
        for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
            const Recount n = recount(s, row);
            if (n.base == 0 && zero == 0) zero = row;
            if (n.base > 0 && n.count == n.base && whole == 0) whole = row;
            if (n.base > 0 && n.base < 10 && n.count < n.base && small == 0) small = row;
        }
        for (unsigned row : {zero, whole, small})
            if (row != 0) rows.push_back(row);
        saw_zero_base |= zero != 0;
        saw_whole_base |= whole != 0;
        saw_small_base |= small != 0;
        for (unsigned row : rows) {
            hover_over(row);
            EXPECT_EQ(ws_get_status_text(STATUS_COUNTY_FIELD),
                      expected_readout(row, recount(s, row), state))
                << county_table[row].name;
            EXPECT_EQ(hovered_county, row);
        }
    }
    EXPECT_TRUE(saw_zero_base && saw_whole_base && saw_small_base)
        << "the sample lacks an edge case: base 0 " << saw_zero_base << ", count = base "
        << saw_whole_base << ", small base " << saw_small_base;
}

// The edge cases spelled out on a store of a few records: each row says
// what fault it would catch.
TEST(HoverReadout, BaseAndShareEdgeCases) {
    test::start_program();
    // County 1: 0 of 9 women (a small base, no share of 0 hidden); county 2:
    // 10 of 10 (a base of exactly 10 is no longer small); county 3: men
    // only, so no base among women; county 4: 1 of 1.
    auto add = [](unsigned row, unsigned q1, unsigned gender, int times) {
        for (int i = 0; i < times; ++i) {
            RespondentRecord r = test::record_in(row, q1);
            store_field(r, Field::GEND, gender);
            record_store.records[record_store.record_count++] = r;
        }
    };
    add(1, 2, 2, 9);
    add(2, 1, 2, 10);
    add(3, 1, 1, 4);
    add(4, 1, 2, 1);
    store_field(selection_filter, Field::GEND, 2);
    headless::menu_command(CMD_REBUILD_SCENE);
    ASSERT_EQ(state_total, 11u);
    const std::string d1 = district_table[county_table[1].district].name;
    const std::string d2 = district_table[county_table[2].district].name;
    const std::string d3 = district_table[county_table[3].district].name;
    const std::string d4 = district_table[county_table[4].district].name;
    const struct {
        unsigned row;
        std::string text;
        const char* catches;
    } cases[] = {
        {1,
         std::string(county_table[1].name) + " county, " + d1 +
             " district: 0 matching, base 9, 0.00% of base (small base), 0.00% of state",
         "a small base shown without its flag, or 0 of 9 taken for no base"},
        {2,
         std::string(county_table[2].name) + " county, " + d2 +
             " district: 10 matching, base 10, 100.00% of base, 90.91% of state",
         "a base of 10 flagged, or the share of the state taken of the base"},
        {3,
         std::string(county_table[3].name) + " county, " + d3 +
             " district: 0 matching, base 0, no share of base, 0.00% of state",
         "a division by a base of 0, or men counted in a base of women"},
        {4,
         std::string(county_table[4].name) + " county, " + d4 +
             " district: 1 matching, base 1, 100.00% of base (small base), 9.09% of state",
         "1 of 1 read as a sure 100%"},
    };
    for (const auto& c : cases) EXPECT_EQ(county_readout(c.row), c.text) << c.catches;
    EXPECT_EQ(county_readout(0), "") << "row 0 is no county";
    EXPECT_EQ(county_readout(COUNTY_NOT_FOUND), "") << "row 255 is no county";
}

// Field 1: the question and answer by their catalogue labels, each
// criterion set, the respondents held and how many of them are in no
// county (rows 0 and 255, and codes past the table).
TEST(SelectionReadout, SaysWhatIsCountedAndTheUnknownCounties) {
    test::start_program();
    for (unsigned row : {0u, 0u, 1u, 1u, 1u, 255u, 300u, 511u})
        record_store.records[record_store.record_count++] = test::record_in(row, 1);
    headless::menu_command(CMD_REBUILD_SCENE);
    const std::string q1_yes = std::string("Q1 = ") + question_table[0].answers[0].label;
    EXPECT_EQ(ws_get_status_text(STATUS_SELECTION_FIELD),
              q1_yes + "; no demographic criteria | 8 respondents, 5 in unknown counties "
                       "(state total only) | Heights: count");
    EXPECT_EQ(state_total, 8u) << "the unknown counties count in the state total";

    store_field(selection_filter, Field::GEND, 2);
    store_field(selection_filter, Field::Q74, 1);
    headless::menu_command(CMD_HEIGHT_BY_SHARE);
    EXPECT_EQ(ws_get_status_text(STATUS_SELECTION_FIELD),
              q1_yes + "; Gender = Female, Income = Under $12,000 | 8 respondents, 5 in unknown "
                       "counties (state total only) | Heights: share of base, bases under 10 "
                       "flagged");

    // Groups read as the combos name them, and codes put together from
    // the command line as their answers joined.
    const std::uint16_t monthly[] = {1, 2};
    const std::uint16_t born[] = {4, 5};
    const std::uint16_t both[] = {1, 2};
    current_question = 2;
    set_answer_codes(monthly);
    set_criterion(selection_filter, selection_groups, Field::Q72, born);
    set_criterion(selection_filter, selection_groups, Field::GEND, both);
    headless::menu_command(CMD_REBUILD_SCENE);
    EXPECT_EQ(ws_get_status_text(STATUS_SELECTION_FIELD)
                  .rfind("Q3 = At least monthly (weekly or monthly); Birth year = 1940 - 1979, "
                         "Gender = Male or Female, Income = Under $12,000 | ",
                         0),
              0u)
        << ws_get_status_text(STATUS_SELECTION_FIELD);

    record_store.record_count = 1;
    headless::menu_command(CMD_HEIGHT_BY_COUNT);
    EXPECT_NE(ws_get_status_text(STATUS_SELECTION_FIELD)
                  .find("| 1 respondent, 1 in unknown counties (state total only) | Heights: "
                        "count"),
              std::string::npos)
        << ws_get_status_text(STATUS_SELECTION_FIELD);
}

// Hovering draws a frame when the ring moves to another county (or goes)
// and none otherwise, never rebuilds, and follows every rebuild.
TEST(HoverReadout, RedrawsForTheRingAndNeverRebuilds) {
    start_with_sample();
    static int builds = 0;
    builds = 0;
    set_build_listener([] {
        ++builds;
        refresh_readout();
    });
    const auto frames = [] { return headless::frames_presented(); };

    int before = frames();
    hover_over(84);
    EXPECT_EQ(frames(), before + 1) << "the ring comes to Galveston";
    EXPECT_EQ(ws_get_status_text(STATUS_COUNTY_FIELD).rfind("Galveston county, Houston", 0), 0u);
    const test::Point p = test::screen_position(county_table[84].map_x, county_table[84].map_y);
    before = frames();
    headless::mouse(WM_MOUSEMOVE, 0, p.x + 1, p.y);
    EXPECT_EQ(frames(), before) << "still Galveston: nothing to draw";
    hover_over(101);
    EXPECT_EQ(frames(), before + 1) << "the ring goes to Harris";
    EXPECT_EQ(ws_get_status_text(STATUS_COUNTY_FIELD).rfind("Harris county, Houston", 0), 0u);

    before = frames();
    headless::mouse_leave();
    EXPECT_EQ(frames(), before + 1) << "the ring goes";
    EXPECT_EQ(hovered_county, 0u);
    EXPECT_EQ(ws_get_status_text(STATUS_COUNTY_FIELD), "");
    before = frames();
    headless::mouse_leave();
    EXPECT_EQ(frames(), before) << "no ring, nothing to draw";

    // The top-left corner of the start view lies far from every county.
    hover_over(101);
    headless::mouse(WM_MOUSEMOVE, 0, 0, 0);
    EXPECT_EQ(ws_get_status_text(STATUS_COUNTY_FIELD), "") << "no county in reach";
    EXPECT_EQ(hovered_county, 0u);
    EXPECT_EQ(builds, 0) << "hovering rebuilt the scene";

    // A rebuild under the mouse writes the county's new figures.
    hover_over(84);
    set_answer_filter(2);
    build_scene();
    EXPECT_EQ(builds, 1);
    const Selection no = {"Q1 = No", 0, 2, {}};
    EXPECT_EQ(ws_get_status_text(STATUS_COUNTY_FIELD),
              expected_readout(84, recount(no, 84), recount(no, 0).count));
    set_build_listener(refresh_readout);
}

} // namespace
} // namespace quorbel
