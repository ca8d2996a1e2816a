// The county report: its texts and percentages, the district highlight,
// and the Info panel's running log with its 21-line limit.
#include <gtest/gtest.h>

#include <string>

#include "scene/view_state.h"
#include "shell/main_window.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/tally.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"
#include "view/report.h"

namespace quorbel {
namespace {

// Reads the whole log back as one string, so the tests compare line breaks and the order of
// reports as well as the wording.
std::string panel_text() {
    return ws_get_dlg_item_text(info_panel, INFO_EDIT_ID);
}

// One row per set of counters: the number and percentage each line must
// end with.
struct ShareCase {
    const char* what;
    // The two counts are 16 bits wide and the state total 32, so 65535 in a row below is the
    // largest count a county or district can hold.
    std::uint16_t county;
    std::uint16_t district;
    std::uint32_t state;
    const char* county_end;
    const char* district_end;
};

TEST(ReportText, LinesAndPercentagesOfTheStateTotal) {
    // The last two rows depend on float arithmetic. 1462 of 1491 is 98.054997 percent and would
    // print as 98.05 if computed exactly, and 1074 of 1541 is 69.695003 percent and would print as
    // 69.70. Computing the share in double changes both texts.
    const ShareCase cases[] = {
        {"shares of the state, not of the district", 12, 130, 2138, "12, 0.56%", "130, 6.08%"},
        {"rounded down below .005", 1, 3, 3, "1, 33.33%", "3, 100.00%"},
        {"rounded up from .005", 2, 2, 3, "2, 66.67%", "2, 66.67%"},
        {"no matches: no division by zero", 0, 0, 0, "0, 0.00%", "0, 0.00%"},
        {"16-bit counts print unsigned", 65535, 65535, 65535, "65535, 100.00%", "65535, 100.00%"},
        {"the share kept in single precision rounds up", 1462, 1462, 1491, "1462, 98.06%",
         "1462, 98.06%"},
        {"the share kept in single precision rounds down", 1074, 1074, 1541, "1074, 69.69%",
         "1074, 69.69%"},
    };
    test::reset_program();
    const unsigned row = 1;
    CountyEntry& county = county_table[row];
    // The district is reached through the county's own index, so the two counters set in the loop
    // belong to the pair that the report for this row names.
    DistrictEntry& district = district_table[county.district];
    for (const ShareCase& c : cases) {
        county.count = c.county;
        district.count = c.district;
        state_total = c.state;
        // The text starts with a line break and has none at its end. The panel adds the closing
        // break itself, which leaves one empty row above each report in the log.
        const std::string expected = std::string("\r\nTotal subjects in ") + county.name +
                                     " county: " + c.county_end + "\r\nTotal subjects in " +
                                     district.name + " district: " + c.district_end +
                                     "\r\nTotal subjects in state: " + std::to_string(c.state);
        EXPECT_EQ(county_report_text(row), expected) << c.what;
    }
    // The counters are global and outlive this test, so the last row's numbers are cleared here.
    clear_counts();
}

class ReportPanel : public ::testing::Test {
  protected:
    void SetUp() override { test::start_program(); }
};

// Follows one click all the way: the press at a screen position picks a county, the counters are
// rebuilt from the records, the district is highlighted and the report goes into the panel.
TEST_F(ReportPanel, CtrlLeftClickHighlightsTheDistrictAndAppendsItsTotals) {
    const unsigned row = 1;
    const std::uint8_t district = county_table[row].district;
    // Row 0 stands for "not found" in both searches, and the assertions after the loop stop the
    // test if either search failed.
    unsigned neighbour = 0; // another county of the same district
    unsigned stranger = 0;  // a county of another district
    for (unsigned i = FIRST_COUNTY; i <= LAST_COUNTY; ++i) {
        if (i != row && county_table[i].district == district && neighbour == 0) neighbour = i;
        if (county_table[i].district != district && stranger == 0) stranger = i;
    }
    ASSERT_NE(neighbour, 0u);
    ASSERT_NE(stranger, 0u);
    // Four records match: two in the county, one in its neighbour and one elsewhere. That gives 2
    // of 4 or 50.00% for the county, and 2 + 1 = 3 of 4 or 75.00% for the district. The fifth
    // record must appear in no total.
    record_store.records[0] = test::record_in(row, 1);
    record_store.records[1] = test::record_in(row, 1);
    record_store.records[2] = test::record_in(neighbour, 1);
    record_store.records[3] = test::record_in(stranger, 1);
    record_store.records[4] = test::record_in(row, 2); // does not match Q1 = Yes
    record_store.record_count = 5;

    const test::Point p = test::screen_position(county_table[row].map_x, county_table[row].map_y);
    const int before = headless::frames_presented();
    headless::mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, p.x, p.y);
    EXPECT_EQ(headless::frames_presented() - before, 2) << "the rebuild and the redraw";

    for (unsigned i = FIRST_COUNTY; i <= LAST_COUNTY; ++i) {
        EXPECT_EQ(county_table[i].highlighted, county_table[i].district == district ? 1 : 0) << i;
    }
    const std::string expected = std::string("\r\nTotal subjects in ") + county_table[row].name +
                                 " county: 2, 50.00%\r\nTotal subjects in " +
                                 district_table[district].name +
                                 " district: 3, 75.00%\r\nTotal subjects in state: 4\r\n";
    EXPECT_EQ(panel_text(), expected);
    EXPECT_TRUE(ws_is_window_visible(info_panel));
    // Ends the first press, so that the next one starts with the button up.
    headless::mouse(WM_LBUTTONUP, 0, p.x, p.y);

    // A second county of the same district gives the same highlight.
    const test::Point q =
        test::screen_position(county_table[neighbour].map_x, county_table[neighbour].map_y);
    // The highlight is already set for this district, so this click also shows that a repeated
    // pick does not toggle it off.
    headless::mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, q.x, q.y);
    for (unsigned i = FIRST_COUNTY; i <= LAST_COUNTY; ++i) {
        EXPECT_EQ(county_table[i].highlighted, county_table[i].district == district ? 1 : 0) << i;
    }
}

TEST_F(ReportPanel, APickOfNothingClearsTheHighlightAndLeavesThePanel) {
    report_county(1u);
    // The panel holds text but is hidden, so the checks at the end would notice both an added
    // report and a panel shown again.
    ws_show_window(info_panel, SW_HIDE);
    const std::string text = panel_text();
    view_state.zoom_distance = 40000.0f; // the window's corner lies far off the map
    const int before = headless::frames_presented();
    headless::mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 0, 0);
    EXPECT_EQ(headless::frames_presented() - before, 2) << "the rebuild and the redraw";
    for (const CountyEntry& c : county_table) EXPECT_EQ(c.highlighted, 0);
    EXPECT_EQ(panel_text(), text);
    EXPECT_FALSE(ws_is_window_visible(info_panel));
}

// A report takes four rows: an empty one, county, district and state. With the empty row after the
// final break, five reports make 5 * 4 + 1 = 21 rows, which just fits. The sixth makes 25, so the
// four rows of the first are dropped.
TEST_F(ReportPanel, AfterTheSixthReportThePanelBeginsWithTheSecond) {
    std::string expected;
    for (unsigned row = 1; row <= 6; ++row) {
        report_county(row);
        if (row >= 2) expected += county_report_text(row) + "\r\n";
    }
    EXPECT_EQ(panel_text(), expected);
    EXPECT_EQ(ws_edit_line_count(info_panel, INFO_EDIT_ID), 21);
    const auto edit = headless::control(info_panel, INFO_EDIT_ID);
    // Counted from 0, row 20 is the last of the 21.
    EXPECT_EQ(edit->top_line, 20) << "scrolled to the newest lines";
}

TEST_F(ReportPanel, WrappedLinesCountAsTheRowsTheyTake) {
    // At 30 characters a row the county and district lines take two rows
    // each: a report is six rows, and the fourth one pushes the panel past
    // 21 rows though it holds only 17 lines.
    headless::set_wrap_width(30);
    for (int i = 0; i < 4; ++i) report_county(1u);
    const std::string report = county_report_text(1);
    // The last break in a report stands just before its state line, and adding 2 skips the
    // carriage return and line feed.
    const std::string state_line = report.substr(report.rfind("\r\n") + 2);
    EXPECT_EQ(panel_text(),
              state_line + "\r\n" + report + "\r\n" + report + "\r\n" + report + "\r\n")
        << "whole lines are removed, first the empty line, then the two-row lines";
    EXPECT_EQ(ws_edit_line_count(info_panel, INFO_EDIT_ID), 20);
}

TEST_F(ReportPanel, EscapeHidesThePanelAndTheNextReportShowsItWithItsText) {
    report_county(1u);
    const std::string first = panel_text();
    headless::cancel_dialog(info_panel);
    EXPECT_FALSE(ws_is_window_visible(info_panel));
    EXPECT_EQ(panel_text(), first);
    report_county(2u);
    EXPECT_TRUE(ws_is_window_visible(info_panel));
    // Searching backwards from position 0 can match only at the start, so this checks that the old
    // text is still the beginning of the new one.
    EXPECT_EQ(panel_text().rfind(first, 0), 0u);
}

// One row per message: what the procedure returns and whether the panel is
// still shown after it.
struct ProcCase {
    const char* what;
    unsigned message;
    WParam wparam;
    bool result;
    bool visible_after;
};

TEST_F(ReportPanel, ProcedureHidesOnlyOnTheWholeCancelCommand) {
    // The third row carries IDCANCEL in the low word and 1 in the high word, 0x10002 in all. A
    // procedure that compared only the low word would hide the panel there.
    const ProcCase cases[] = {
        {"init", WM_INITDIALOG, 0, true, true},
        {"Esc or close box", WM_COMMAND, IDCANCEL, true, false},
        {"id 2 with a notification is not cancel", WM_COMMAND, make_wparam(IDCANCEL, 1), true,
         true},
        {"another command", WM_COMMAND, make_wparam(INFO_EDIT_ID, 0), true, true},
        {"anything else", WM_PAINT, 0, false, true},
    };
    for (const ProcCase& c : cases) {
        // The cancel row hides the panel, so it is shown again before each message.
        ws_show_window(info_panel, SW_SHOW);
        EXPECT_EQ(info_panel_proc(info_panel, c.message, c.wparam, 0), c.result) << c.what;
        EXPECT_EQ(ws_is_window_visible(info_panel), c.visible_after) << c.what;
    }
}

// The text grows with the panel and keeps its margins (7 dialog units, 14
// headless pixels), but never shrinks below its template's size: a smaller
// panel scrolls instead.
TEST_F(ReportPanel, TextGrowsWithThePanelAndNeverBelowItsTemplate) {
    struct SizeCase {
        const char* what;
        int width, height;
        headless::PixelRect text;
    };
    // The text is the panel less 14 pixels on each side: 800 - 28 = 772 and 300 - 28 = 272. At a
    // height of 120 only 92 would remain, so the template's 104 holds. The rows share one panel,
    // so the third also shows the text coming back from 972 to 356.
    const SizeCase cases[] = {
        {"larger both ways", 800, 300, {14, 14, 772, 272}},
        {"wider only", 1000, 120, {14, 14, 972, 104}},
        {"smaller than the template", 200, 100, {14, 14, 356, 104}},
        {"exactly the template", 384, 132, {14, 14, 356, 104}},
    };
    for (const SizeCase& c : cases) {
        headless::resize_dialog(info_panel, c.width, c.height);
        const auto r = headless::moved_rect(info_panel, INFO_EDIT_ID);
        // The rectangle is dereferenced below, so a control with no recorded move has to end the
        // test here.
        ASSERT_TRUE(r.has_value()) << c.what;
        EXPECT_EQ(r->x, c.text.x) << c.what;
        EXPECT_EQ(r->y, c.text.y) << c.what;
        EXPECT_EQ(r->width, c.text.width) << c.what;
        EXPECT_EQ(r->height, c.text.height) << c.what;
    }
}

} // namespace
} // namespace quorbel
