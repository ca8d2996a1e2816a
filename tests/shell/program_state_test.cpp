// The program's one reset: every piece of state it lists goes back to where
// start-up finds it, whatever a run left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "os/os_file.h"
#include "panels/find_question.h"
#include "scene/frame.h"
#include "scene/legend.h"
#include "scene/marks.h"
#include "scene/picture/font.h"
#include "scene/scene.h"
#include "scene/text.h"
#include "scene/view_state.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "shell/menu.h"
#include "shell/program_state.h"
#include "shell/settings.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/compare.h"
#include "tally/figures.h"
#include "tally/groups.h"
#include "tally/tally.h"
#include "tests/shell/stub_panels.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"
#include "tests/support/test_files.h"
#include "view/report.h"

namespace quorbel {
namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// Whether building the font texture with no fonts to be had (none loaded,
// a working folder without data/, and none installed beside the tests)
// says that the map has no legend. The next start loads the fonts again.
bool tells_missing_fonts() {
    // Both the built text and the loaded fonts have to go, or make_font_texture could work from
    // what is already in memory and would have no failure to tell.
    unload_scene_text();
    unload_fonts();
    // Declared before the change of folder, so it lives until after the old folder is restored
    // below and is never cleaned up while it is the working folder.
    const test::TempDir empty;
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(empty.path());
    ::testing::internal::CaptureStderr();
    // The message goes to stderr, which is captured around this call alone. As the failure is told
    // once a run, a second call without a reset in between finds nothing and the function returns
    // false.
    make_font_texture();
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The working folder belongs to the whole process, so it is put back before returning; later
    // tests would otherwise look up their relative paths in the empty folder.
    std::filesystem::current_path(back);
    return said.find("the map has no legend") != std::string::npos;
}

// True only for WM_INITDIALOG, as a dialog procedure answers when it accepts the default focus.
bool stub_proc(Window, unsigned message, WParam, LParam) {
    return message == WM_INITDIALOG;
}
// Does nothing when called. It is here to give the panel set a refresh pointer that is not null,
// one of those the "panel set" row expects to be cleared.
void stub_refresh(Window) {}
const test::StubPanels STUBS(WS_CHILD);

// Exact comparison is right here: the points compared are constants that were assigned, such as
// 941 and 694, which a float holds without rounding.
bool same_vec(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// One row per piece of state: how a run leaves it changed, and whether it
// is at its start value. The start values are written out here, not taken
// from the program, so a wrong start constant fails too.
struct StateCase {
    // Names the piece of state in the trace and in the failure messages.
    const char* what;
    // Null where a started program with panels already differs from the start value, as with the
    // panel handles; the first test checks that this is so.
    std::function<void()> change;
    // Gives a result with a message, not a plain bool, so a failure can say which part was left
    // over. It is asked both before and after the reset, so it must hold only when the whole piece
    // is back.
    std::function<AssertionResult()> at_start;
};

// Shared by both tests: the first uses each row's change and check, the second only the checks,
// after a real run. A new piece of program state needs a row here to be covered by either.
const StateCase CASES[] = {
    {"record store: count and a slot's spare bits",
     [] {
         // The count of 3 does not reach the last slot, whose top six bits are set here. A reset
         // that cleared only the counted records, or only the count, would leave them behind.
         record_store.record_count = 3;
         record_store.records[MAX_RECORDS - 1].words[0] = 0xFC000000u;
     },
     [] {
         if (record_store.record_count != 0) return AssertionFailure() << "records left";
         for (const RespondentRecord& r : record_store.records)
             for (std::uint32_t w : r.words)
                 if (w != 0) return AssertionFailure() << "a slot keeps old bits";
         return AssertionSuccess();
     }},
    {"county counters, rows 0 and 255 included (the tally never clears them)",
     [] {
         // The first row, one in the middle and the row for counties not found, so a loop that
         // starts at 1 or stops short of the end is caught.
         county_table[0].count = 5;
         county_table[100].count = 6;
         county_table[COUNTY_NOT_FOUND].count = 7;
     },
     [] {
         for (unsigned row = 0; row < COUNTY_ROWS; ++row)
             if (county_table[row].count != 0) return AssertionFailure() << "row " << row;
         return AssertionSuccess();
     }},
    {"district counters, row 0 included",
     [] {
         // The two ends of the table: row 0, which a loop over the districts from 1 would miss,
         // and the last district.
         district_table[0].count = 5;
         district_table[LAST_DISTRICT].count = 6;
     },
     [] {
         for (unsigned row = 0; row < DISTRICT_ROWS; ++row)
             if (district_table[row].count != 0) return AssertionFailure() << "row " << row;
         return AssertionSuccess();
     }},
    {"highlights",
     [] {
         // Row 0 is marked by hand, next to those the highlighting function marks, so that a reset
         // beginning at row 1 shows up.
         highlight_district(1u);
         county_table[0].highlighted = 1;
     },
     [] {
         for (unsigned row = 0; row < COUNTY_ROWS; ++row)
             if (county_table[row].highlighted != 0) return AssertionFailure() << "row " << row;
         return AssertionSuccess();
     }},
    {"selection filter: Q1 = 1 and nothing else",
     [] {
         // set_answer_filter is given an answer but no question, so the current question is chosen
         // before it is called.
         current_question = 4;
         set_answer_filter(3);
         store_field(selection_filter, Field::GEND, 2);
     },
     [] {
         // The filter does not start out empty: Q1 must read 1 and every other field 0. Going
         // through all fields also finds a criterion left in one that the change above never
         // touched, and the message names it.
         for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
             const auto f = static_cast<Field>(i);
             if (read_field(selection_filter, f) != (f == Field::Q1 ? 1u : 0u))
                 return AssertionFailure() << field_layout(f).name;
         }
         return AssertionSuccess();
     }},
    {"answer groups",
     [] {
         // Two codes for one field, 4 and 5, make a criterion that leaves an entry in
         // selection_groups; the check before the reset fails if it does not.
         const std::uint16_t codes[] = {4, 5};
         set_criterion(selection_filter, selection_groups, Field::Q72, codes);
     },
     [] { return selection_groups.empty() ? AssertionSuccess() : AssertionFailure(); }},
    {"comparing, group B and the comparison",
     [] {
         // The command comes first, so that the two remembered modes written below are not
         // overwritten by what it does when it switches comparing on. Both are set to something
         // other than their start values, count and districts.
         headless::menu_command(CMD_COMPARE);
         store_field(compare_state.b_filter, Field::GEND, 2);
         heights_before_compare = HeightMode::share_of_base;
         shades_before_compare = ShadeMode::count;
     },
     [] {
         // Unlike the selection's own filter, which starts with Q1 = 1, group B's starts with
         // every word zero.
         const bool b_empty = std::all_of(std::begin(compare_state.b_filter.words),
                                          std::end(compare_state.b_filter.words),
                                          [](std::uint32_t w) { return w == 0; });
         return !compare_state.on && b_empty && compare_state.b_groups.empty() &&
                        comparison.counties_tested == 0 &&
                        heights_before_compare == HeightMode::count &&
                        shades_before_compare == ShadeMode::districts
                    ? AssertionSuccess()
                    : AssertionFailure();
     }},
    {"Find Question box", [] { headless::menu_command(CMD_FIND_QUESTION); },
     [] {
         // Both the handle and the list must be gone: a box pointer left over would refer to a
         // window of the earlier run.
         return find_question_state.box == nullptr && find_question_state.shown.empty()
                    ? AssertionSuccess()
                    : AssertionFailure();
     }},
    {"current question", [] { current_question = 57; },
     [] {
         // The conversion to int makes the message show a number even if the variable has a
         // character type, which a stream would print as a letter.
         return current_question == 0 ? AssertionSuccess()
                                      : AssertionFailure() << int{current_question};
     }},
    {"state total", [] { state_total = 99; },
     [] { return state_total == 0 ? AssertionSuccess() : AssertionFailure() << state_total; }},
    {"figures of the selection",
     [] {
         // One value in each part of the structure: the first and last county rows, a district,
         // the state and the separate counters. A part left out of the reset is then still
         // non-zero.
         figures.county[0].base = 1;
         figures.county[COUNTY_NOT_FOUND].count = 2;
         figures.district[3].not_answered = 3;
         figures.state.base = 4;
         figures.records = 5;
         figures.records_in_no_county = 6;
         figures.counties_tested = 7;
     },
     [] {
         const Figures& f = figures;
         // The loops go over all rows but look only at the members that the change above sets in
         // them: count and base for the counties, not_answered for the districts.
         for (const UnitFigures& u : f.county)
             if (u.count != 0 || u.base != 0) return AssertionFailure() << "a county's figures";
         for (const UnitFigures& u : f.district)
             if (u.not_answered != 0) return AssertionFailure() << "a district's figures";
         return f.state.base == 0 && f.records == 0 && f.records_in_no_county == 0 &&
                        f.counties_tested == 0
                    ? AssertionSuccess()
                    : AssertionFailure() << "state or record counts";
     }},
    {"reliability thresholds",
     [] {
         // Both numbers differ from the start values of 30 and 10, so resetting only one of them
         // still fails.
         base_thresholds = BaseThresholds{50, 20};
     },
     [] {
         return base_thresholds.small_base == 30 && base_thresholds.min_base == 10
                    ? AssertionSuccess()
                    : AssertionFailure()
                          << base_thresholds.small_base << "/" << base_thresholds.min_base;
     }},
    {"picked county", [] { highlight_district(7u); },
     [] { return picked_county == 0 ? AssertionSuccess() : AssertionFailure() << picked_county; }},
    {"height mode", [] { headless::menu_command(CMD_HEIGHT_BY_SHARE); },
     [] { return height_mode == HeightMode::count ? AssertionSuccess() : AssertionFailure(); }},
    {"height legend",
     [] {
         height_legend.mode = HeightMode::share_of_base;
         height_legend.tallest_row = 3;
         height_legend.records = 9;
     },
     [] {
         // Covers more than the change sets: the tallest column's count, base and height and the
         // flagged number must be zero as well, though only mode, row and records were altered.
         const HeightLegend& l = height_legend;
         return l.mode == HeightMode::count && l.tallest_row == 0 && l.tallest_count == 0 &&
                        l.tallest_base == 0 && l.tallest_height == 0.0f && l.flagged == 0 &&
                        l.records == 0
                    ? AssertionSuccess()
                    : AssertionFailure() << "records " << l.records;
     }},
    {"hovered county", [] { hovered_county = 12; },
     [] {
         return hovered_county == 0 ? AssertionSuccess() : AssertionFailure() << hovered_county;
     }},
    {"frame hold", [] { hold_frames(); },
     [] { return !frames_held() ? AssertionSuccess() : AssertionFailure() << "still held"; }},
    {"district mask", nullptr,
     [] { return !district_mask_ready() ? AssertionSuccess() : AssertionFailure(); }},
    {"build listener", nullptr,
     [] { return build_listener() == nullptr ? AssertionSuccess() : AssertionFailure(); }},
    {"the scene text's failure, told once a run", [] { tells_missing_fonts(); },
     [] {
         // The check is itself a run of the failure. After the change has used up the one message,
         // this call is silent and so reports "not at start"; after the reset the message comes
         // again. It uses that message up too, so it can succeed only once per reset.
         return tells_missing_fonts() ? AssertionSuccess()
                                      : AssertionFailure() << "the next failure is not told";
     }},
    {"view state",
     [] {
         // Touches the camera, the chart, the mouse and the window size, the four groups that the
         // check below reports separately.
         view_state.zoom_distance = 900.0f;
         view_state.pitch = 30.0f;
         view_state.yaw = -20.0f;
         view_state.view_target = {10.0f, 20.0f, 0.0f};
         view_state.chart_offset_x = 7;
         view_state.display_mode = 2;
         view_state.last_mouse_x = 5;
         view_state.window_width = 100;
     },
     [] {
         const ViewState& v = view_state;
         // The view's target and the home point start at the same place, so one constant serves
         // for both. The change moves only the target.
         const Vec3 centre{941.0f, 694.0f, 0.0f};
         if (v.zoom_distance != 2500.0f || v.pitch != 0.0f || v.yaw != 0.0f)
             return AssertionFailure() << "camera";
         if (!same_vec(v.view_target, centre) || !same_vec(v.axis_origin, centre))
             return AssertionFailure() << "target or home point";
         if (v.chart_offset_x != 0 || v.chart_offset_y != 0 || v.display_mode != 0)
             return AssertionFailure() << "chart";
         // The window size goes back to 0 by 0, not to the size of the window that was open during
         // the run.
         if (v.last_mouse_x != 0 || v.last_mouse_y != 0 || v.window_width != 0 ||
             v.window_height != 0)
             return AssertionFailure() << "mouse or size";
         return AssertionSuccess();
     }},
    {"drawing scale", [] { set_drawing_scale(2.0f); },
     [] {
         return drawing_scale == 1.0f ? AssertionSuccess() : AssertionFailure() << drawing_scale;
     }},
    {"Info panel handle", nullptr,
     [] { return info_panel == nullptr ? AssertionSuccess() : AssertionFailure(); }},
    {"panel handles", nullptr,
     [] {
         // The Info panel has a row of its own above; these are the three handles whose panels
         // come from the panel set.
         return demographics_panel == nullptr && question_panel == nullptr && about_box == nullptr
                    ? AssertionSuccess()
                    : AssertionFailure();
     }},
    {"panel set", nullptr,
     [] {
         const PanelEntry* entries[] = {&panel_set.demographics, &panel_set.question,
                                        &panel_set.about};
         // All three pointers of an entry must be null, as a single one left over would carry a
         // part of the old panel set into the next start.
         for (const PanelEntry* e : entries)
             if (e->dialog_template != nullptr || e->proc != nullptr || e->refresh != nullptr)
                 return AssertionFailure();
         return AssertionSuccess();
     }},
    {"unnamed temporary files allowed", [] { os_allow_unnamed_temp(false); },
     [] { return os_unnamed_temp_allowed() ? AssertionSuccess() : AssertionFailure(); }},
    {"calls newer than Windows XP allowed", [] { os_allow_calls_after_xp(false); },
     [] { return os_calls_after_xp_allowed() ? AssertionSuccess() : AssertionFailure(); }},
    {"file-dialog state",
     [] {
         std::string path;
         choose_open_file(path, RECORD_FILE_EXTENSION); // cancelled: sets the extension
         file_dialog_state.unsaved_import = true;
         file_dialog_state.import_path = "/tmp/imported.csv";
     },
     [] {
         const FileDialogState& s = file_dialog_state;
         // The start itself fills some of these, such as the folders, so the check goes beyond the
         // three members that the change sets.
         if (!s.start_directory.empty() || !s.dialog_directory.empty() || !s.extension.empty() ||
             s.owner != nullptr || s.unsaved_import || !s.import_path.empty())
             return AssertionFailure() << "'" << s.dialog_directory << "', '" << s.extension << "'";
         return AssertionSuccess();
     }},
    {"pending quit", [] { quit_after_file_command = true; },
     [] { return quit_after_file_command ? AssertionFailure() : AssertionSuccess(); }},
    {"settings",
     [] {
         // Every saved value is given, so that none can be missed. SavedDemographics{} is empty,
         // yet assigning it makes the setting present, and being present is what the check looks
         // at.
         settings.location = SavedLocation{500.0f, 10.0f, 20.0f, {1.0f, 2.0f, 0.0f}};
         settings.question = SavedQuestion{3, {1}};
         settings.demographics = SavedDemographics{};
         settings.window = WindowPlacement{1, 2, 800, 600, false};
         settings.panel_layout = "layout";
         settings.dialog_folder = "/tmp/";
         settings.recent_files = {"/tmp/a.lto"};
     },
     [] {
         const Settings& s = settings;
         if (s.location || s.question || s.demographics || s.window || !s.panel_layout.empty() ||
             !s.dialog_folder.empty() || !s.recent_files.empty())
             return AssertionFailure() << "a saved value is left";
         return AssertionSuccess();
     }},
};

// Each row gets its own started program, is changed, is checked to be changed, and only then
// reset. This tests the pieces one at a time, while the test below resets them all after one run.
TEST(ProgramState, ResetPutsEveryPieceBackToItsStart) {
    for (const StateCase& c : CASES) {
        SCOPED_TRACE(c.what);
        // A started program with panels holds handles, a panel set and the
        // file dialogs' folders; `change` moves the rest.
        test::start_program(STUBS.set(stub_proc, stub_refresh));
        if (c.change) c.change();
        // Guards the test itself: if the value were still at its start, the check after the reset
        // would pass without the reset doing anything. For a row without a change it shows that
        // starting the program has already altered the piece.
        ASSERT_FALSE(c.at_start()) << "the run did not change it, so the reset is not seen";
        reset_program_state();
        EXPECT_TRUE(c.at_start());
    }
}

// A run of the viewer with its own panels, records counted in rows 0, 1
// and 255, a pick and a turn of the view: the test program's reset leaves
// nothing of it for the next start to find.
TEST(ProgramState, NothingOfARunOutlivesTheReset) {
    test::start_program(VIEWER_PANELS);
    // Puts one record in row 0, two in row 1 and one in the row for counties not found.
    for (unsigned county : {0u, 1u, 1u, unsigned{COUNTY_NOT_FOUND}}) {
        // The index is the count before it grows, so this appends the record and counts it in one
        // step.
        record_store.records[record_store.record_count++] = test::record_in(county, 1);
    }
    // The records were written straight into the store, so the tables know nothing of them until
    // this command recounts.
    headless::menu_command(CMD_REBUILD_SCENE);
    // These two must hold before going on: they prove that the run left counts in just the rows
    // that the tally does not clear, so that zeros after the reset are the reset's work.
    ASSERT_EQ(county_table[0].count, 1);
    ASSERT_EQ(county_table[COUNTY_NOT_FOUND].count, 1);
    // Works out where county 1 is drawn, so the click below goes through the same picking as a
    // user's would.
    const test::Point p = test::screen_position(county_table[1].map_x, county_table[1].map_y);
    // A left click with Ctrl held is the gesture that picks a county; the release follows so that
    // no button stays down for the drag below.
    headless::mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, p.x, p.y);
    headless::mouse(WM_LBUTTONUP, 0, p.x, p.y);
    ASSERT_EQ(county_table[1].highlighted, 1) << "the pick found county 1";
    // A drag with the right button, 20 pixels across and 30 down, turns the view and also leaves a
    // last mouse position for the reset to clear.
    headless::mouse(WM_RBUTTONDOWN, MK_RBUTTON, 10, 10);
    headless::mouse(WM_MOUSEMOVE, MK_RBUTTON, 30, 40);
    headless::mouse(WM_RBUTTONUP, 0, 30, 40);

    test::reset_program();
    // Runs all the checks on the one state left by the reset, with no start in between. EXPECT
    // lets the loop go on after a failure, so every piece that was left over is named.
    for (const StateCase& c : CASES) EXPECT_TRUE(c.at_start()) << c.what;
}

} // namespace
} // namespace quorbel
