// The status bar's read-out: the county under the mouse with its count,
// base and shares, checked against the test's own recount of the records;
// what the map counts; hovering that redraws but never rebuilds.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "scene/marks.h"
#include "scene/scene.h"
#include "shell/menu.h"
#include "survey/catalogue.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/figures.h"
#include "tally/groups.h"
#include "tally/stats.h"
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

// Whether a code is one of the question's catalogue answers.
bool answered(std::size_t question, std::uint32_t code) {
    const QuestionEntry& q = question_table[question];
    for (std::size_t slot = 0; slot < q.answer_count; ++slot)
        if (q.answers[slot].code == code) return true;
    return false;
}

// The test's own count over the store: the county's (or, for row 0, the
// state's) base (those meeting the criteria who answered the question) and
// matches under a selection.
struct Recount {
    unsigned count = 0, base = 0;
};
Recount recount(const Selection& s, unsigned row) {
    Recount n;
    for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
        const RespondentRecord& r = record_store.records[i];
        if ((row != 0 && row_of(r) != row) || !meets(r, s.criteria)) continue;
        const std::uint32_t code = read_field(r, question_field(s.question));
        if (!answered(s.question, code)) continue;
        ++n.base;
        if (code == s.answer) ++n.count;
    }
    return n;
}

// Which counties stand out from the rest of the state, from the recount:
// Fisher's exact test of each county with a base against the state less
// it, then Benjamini-Hochberg over them.
struct Leans {
    std::vector<VsState> lean = std::vector<VsState>(COUNTY_ROWS, VsState::not_shown);
    unsigned tested = 0;
};
Leans leans_of(const Selection& s) {
    const Recount state = recount(s, 0);
    std::vector<double> p(COUNTY_ROWS, std::numeric_limits<double>::quiet_NaN());
    std::vector<Recount> n(COUNTY_ROWS);
    Leans l;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        n[row] = recount(s, row);
        const unsigned rest_base = state.base - n[row].base;
        const unsigned rest_count = state.count - n[row].count;
        if (n[row].base == 0 || rest_base == 0) continue;
        p[row] = fisher_exact_p(n[row].count, n[row].base - n[row].count, rest_count,
                                rest_base - rest_count);
        ++l.tested;
    }
    const std::unique_ptr<bool[]> passes(new bool[COUNTY_ROWS]);
    benjamini_hochberg(p, FALSE_DISCOVERY_RATE, std::span<bool>(passes.get(), COUNTY_ROWS));
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        if (!passes[row]) continue;
        const double own = static_cast<double>(n[row].count) / n[row].base;
        const double rest =
            static_cast<double>(state.count - n[row].count) / (state.base - n[row].base);
        l.lean[row] = own > rest ? VsState::above : VsState::below;
    }
    return l;
}

std::string one_decimal(double percent) {
    return fixed_text(percent, 1);
}

// The read-out as a user should see it, from the recount.
std::string expected_readout(unsigned row, const Recount& n, const Leans& leans) {
    const CountyEntry& c = county_table[row];
    std::string text = std::string(c.name) + ", " + district_table[c.district].name +
                       " district: " + std::to_string(n.count) + " matching, ";
    if (n.base == 0) return text + "no one answered";
    if (n.base < 10) {
        text += std::to_string(n.base) + " answered: too few for a share (a base under 10)";
    } else {
        const Interval i = wilson_interval(n.count, n.base);
        text += one_decimal(100.0 * n.count / n.base) + " % of " + std::to_string(n.base) +
                " answered, 95 % range " + one_decimal(i.low * 100) + "\u2013" +
                one_decimal(i.high * 100) + " %";
    }
    if (n.base >= 10 && n.base < 30) text += "; small base: read with care";
    if (leans.lean[row] != VsState::not_shown) {
        text += std::string("; ") + (leans.lean[row] == VsState::above ? "above" : "below") +
                " the rest of the state, after allowing for " + std::to_string(leans.tested) +
                " counties tested";
    }
    return text;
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
    bool saw_zero_base = false, saw_too_small = false, saw_small = false;
    for (const Selection& s : SELECTIONS) {
        SCOPED_TRACE(s.what);
        select(s);
        const unsigned state = recount(s, 0).count;
        ASSERT_EQ(state_total, state) << "the selection is not the one recounted";
        const Leans leans = leans_of(s);
        std::vector<unsigned> rows = {84 /* Galveston */, 101 /* Harris */};
        unsigned zero = 0, whole = 0, too_small = 0, small = 0, lean = 0;
        for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
            const Recount n = recount(s, row);
            if (n.base == 0 && zero == 0) zero = row;
            if (n.base >= 10 && n.count == n.base && whole == 0) whole = row;
            if (n.base > 0 && n.base < 10 && too_small == 0) too_small = row;
            if (n.base >= 10 && n.base < 30 && small == 0) small = row;
            if (leans.lean[row] != VsState::not_shown && lean == 0) lean = row;
        }
        for (unsigned row : {zero, whole, too_small, small, lean})
            if (row != 0) rows.push_back(row);
        saw_zero_base |= zero != 0;
        saw_too_small |= too_small != 0;
        saw_small |= small != 0;
        for (unsigned row : rows) {
            hover_over(row);
            EXPECT_EQ(ws_get_status_text(STATUS_COUNTY_FIELD),
                      expected_readout(row, recount(s, row), leans))
                << county_table[row].name;
            EXPECT_EQ(hovered_county, row);
        }
    }
    EXPECT_TRUE(saw_zero_base && saw_too_small && saw_small)
        << "the sample lacks an edge case: base 0 " << saw_zero_base << ", too small "
        << saw_too_small << ", small " << saw_small;
}

// The edge cases spelled out on a store of a few records: each row says
// what fault it would catch.
TEST(HoverReadout, BaseAndShareEdgeCases) {
    test::start_program();
    auto add = [](unsigned row, unsigned q1, unsigned gender, int times) {
        for (int i = 0; i < times; ++i) {
            RespondentRecord r = test::record_in(row, q1);
            store_field(r, Field::GEND, gender);
            record_store.records[record_store.record_count++] = r;
        }
    };
    // Among women, Q1 = Yes: county 1 0 of 9; county 2 10 of 10; county 3
    // men only; county 4 1 of 1; county 5 15 of 30 who answered, and 12
    // with no answer and 3 with a code Q1 does not have; county 6 40 of 40.
    add(1, 2, 2, 9);
    add(2, 1, 2, 10);
    add(3, 1, 1, 4);
    add(4, 1, 2, 1);
    add(5, 1, 2, 15);
    add(5, 2, 2, 15);
    add(5, 15, 2, 12);
    add(5, 5, 2, 3);
    add(6, 1, 2, 40);
    store_field(selection_filter, Field::GEND, 2);
    headless::menu_command(CMD_REBUILD_SCENE);
    ASSERT_EQ(state_total, 66u);
    const auto start = [](unsigned row) {
        return std::string(county_table[row].name) + ", " +
               district_table[county_table[row].district].name + " district: ";
    };
    // By exact fractions, against the rest of the 66 of 90 women who
    // answered: county 1 p = 1.9e-6, county 2 0.057, county 4 1, county 5
    // 7.9e-4, county 6 2.9e-8; Benjamini-Hochberg over those 5 keeps 1, 5
    // and 6.
    const std::string allowing = " the rest of the state, after allowing for 5 counties tested";
    const struct {
        unsigned row;
        std::string text;
        const char* catches;
    } cases[] = {
        {1,
         start(1) + "0 matching, 9 answered: too few for a share (a base under 10); below" +
             allowing,
         "a share of a base under 10, or 0 of 9 taken for no base"},
        {2,
         start(2) + "10 matching, 100.0 % of 10 answered, 95 % range 72.2\u2013100.0 %; small "
                    "base: read with care",
         "a base of 10 taken as too small, or a small one as sure"},
        {3, start(3) + "0 matching, no one answered",
         "a division by a base of 0, or men counted in a base of women"},
        {4, start(4) + "1 matching, 1 answered: too few for a share (a base under 10)",
         "1 of 1 read as a sure 100%"},
        {5,
         start(5) + "15 matching, 50.0 % of 30 answered, 95 % range 33.2\u201366.8 %; below" +
             allowing,
         "those without an answer, or with a code Q1 has not, taken into the base"},
        {6,
         start(6) + "40 matching, 100.0 % of 40 answered, 95 % range 91.2\u2013100.0 %; above" +
             allowing,
         "a county that stands out not said to"},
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
                       "(state total only), 0 did not answer | Heights: count");
    EXPECT_EQ(state_total, 8u) << "the unknown counties count in the state total";

    store_field(selection_filter, Field::GEND, 2);
    store_field(selection_filter, Field::Q74, 1);
    headless::menu_command(CMD_HEIGHT_BY_SHARE);
    EXPECT_EQ(ws_get_status_text(STATUS_SELECTION_FIELD),
              q1_yes + "; Gender = Female, Income = Under $12,000 | 8 respondents, 5 in unknown "
                       "counties (state total only), 0 did not answer | Heights: share of those "
                       "who answered Q1, bases under 10 crossed, under 30 marked");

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
                  .find("| 1 respondent, 1 in unknown counties (state total only), 0 did not "
                        "answer | Heights: count"),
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
    EXPECT_EQ(ws_get_status_text(STATUS_COUNTY_FIELD).rfind("Galveston, Houston", 0), 0u);
    const test::Point p = test::screen_position(county_table[84].map_x, county_table[84].map_y);
    before = frames();
    headless::mouse(WM_MOUSEMOVE, 0, p.x + 1, p.y);
    EXPECT_EQ(frames(), before) << "still Galveston: nothing to draw";
    hover_over(101);
    EXPECT_EQ(frames(), before + 1) << "the ring goes to Harris";
    EXPECT_EQ(ws_get_status_text(STATUS_COUNTY_FIELD).rfind("Harris, Houston", 0), 0u);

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
              expected_readout(84, recount(no, 84), leans_of(no)));
    set_build_listener(refresh_readout);
}

} // namespace
} // namespace quorbel
