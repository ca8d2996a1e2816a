// The desktop's commands, keys and settings on the headless window system
// with the viewer's own panels: the shortcuts wherever the focus is, the
// wheel and the zoom steps, Whole State, the Save and Saved commands in this
// run and the next, the Panel check marks, the session kept in the settings
// file (missing and damaged files included), Save Picture, the question
// before unsaved imported records go, and what the other windows may do
// while a file command's box is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "panels/demographics_panel.h"
#include "panels/question_panel.h"
#include "scene/legend.h"
#include "scene/shading.h"
#include "scene/view_state.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "shell/menu.h"
#include "shell/saved_views.h"
#include "shell/settings.h"
#include "survey/catalogue.h"
#include "survey/geography.h"
#include "survey/limits.h"
#include "survey/store.h"
#include "tally/compare.h"
#include "tally/figures.h"
#include "tally/groups.h"
#include "tally/tally.h"
#include "tests/panels/panels_support.h"
#include "tests/support/headless.h"
#include "tests/support/png_read.h"
#include "tests/support/program.h"
#include "view/camera.h"
#include "view/readout.h"
#include "view/report.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;
using headless::message_boxes;
using headless::script_file_choice;
using test::combo_selection;
using test::item_index;

void start_viewer() {
    test::start_program(VIEWER_PANELS);
    headless::clear_message_boxes();
}

// A small import file: its header line and `n` respondents of county 1.
std::string write_csv(const std::string& path, int n) {
    std::string text = "header\n";
    for (int i = 0; i < n; ++i) {
        text += std::string("1,") + county_table[1].name;
        for (int column = 3; column <= 92; ++column) text += column >= 17 ? ",1" : ",";
        text += "\n";
    }
    test::write_file(path, text);
    return path;
}

// ---------------------------------------------------------------------------
// Shortcuts

// Each row of the table reaches its command, from the map and from a
// panel's combo box alike.
TEST(DesktopKeys, EveryShortcutRunsItsCommandWhereverTheFocusIs) {
    struct Key {
        const char* what;
        unsigned key;
        char32_t character;
        bool control;
        std::function<void()> check; // runs after the key, on a fresh start
    };
    const auto chooser = [](bool save, const char* extension) {
        return [save, extension] {
            ASSERT_EQ(headless::file_dialogs().size(), 1u);
            EXPECT_EQ(headless::file_dialogs()[0].save, save);
            EXPECT_EQ(headless::file_dialogs()[0].request.filter_label, extension);
        };
    };
    const float start_distance = START_VIEW_STATE.zoom_distance;
    const Key keys[] = {
        {"Ctrl+O Load", 'O', U'o', true, chooser(false, ".lto")},
        {"Ctrl+I Import", 'I', U'i', true, chooser(false, ".csv")},
        {"Ctrl+S Save", 'S', U's', true, chooser(true, ".lto")},
        {"Ctrl+E Export", 'E', U'e', true, chooser(true, ".csv")},
        {"Ctrl+Q Quit", 'Q', U'q', true,
         [] {
             ASSERT_TRUE(headless::quit_code());
             EXPECT_EQ(*headless::quit_code(), 0);
         }},
        {"PgDn the next question", VK_NEXT, 0, false,
         [] {
             EXPECT_EQ(current_question, 1);
             EXPECT_EQ(headless::control(question_panel, IDC_QUESTION_TEXT)->text,
                       question_table[1].text);
         }},
        {"PgUp the previous question, round to Q58", VK_PRIOR, 0, false,
         [] {
             EXPECT_EQ(current_question, 57);
             EXPECT_EQ(read_field(selection_filter, question_field(57)),
                       question_table[57].answers[0].code);
         }},
        {"Home the whole state", VK_HOME, 0, false,
         [] {
             EXPECT_EQ(view_state.pitch, 0.0f);
             EXPECT_EQ(view_state.zoom_distance,
                       whole_state_distance(view_state.window_width, view_state.window_height));
         }},
        {"+ zooms in", 0, U'+', false,
         [start_distance] {
             EXPECT_FLOAT_EQ(view_state.zoom_distance, start_distance * ZOOM_STEP_FACTOR);
         }},
        {"= (the + key without Shift) zooms in", 0, U'=', false,
         [start_distance] {
             EXPECT_FLOAT_EQ(view_state.zoom_distance, start_distance * ZOOM_STEP_FACTOR);
         }},
        {"+ of the number pad zooms in", VK_ADD, 0, false,
         [start_distance] {
             EXPECT_FLOAT_EQ(view_state.zoom_distance, start_distance * ZOOM_STEP_FACTOR);
         }},
        {"- zooms out", 0, U'-', false,
         [start_distance] {
             EXPECT_FLOAT_EQ(view_state.zoom_distance, start_distance / ZOOM_STEP_FACTOR);
         }},
        {"- of the number pad zooms out", VK_SUBTRACT, 0, false,
         [start_distance] {
             EXPECT_FLOAT_EQ(view_state.zoom_distance, start_distance / ZOOM_STEP_FACTOR);
         }},
    };
    for (const bool from_map : {true, false}) {
        for (const Key& k : keys) {
            start_viewer();
            ws_set_focus(from_map ? ws_main_window()
                                  : ws_get_dlg_item(demographics_panel, 1020)); // Gender
            headless::clear_messages();
            headless::press(k.key, k.character, false, k.control);
            k.check();
            // The key went to no window as a key.
            EXPECT_TRUE(headless::messages_to(ws_main_window(), WM_KEYDOWN).empty()) << k.what;
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << k.what << (from_map ? ", from the map" : ", from a panel");
                return;
            }
        }
    }
}

TEST(DesktopKeys, KeysWithOtherModifiersAreKeysAsBefore) {
    start_viewer();
    ws_set_focus(ws_main_window());
    headless::clear_messages();
    const float distance = view_state.zoom_distance;
    headless::press('O', U'o', false, false); // O without Ctrl
    headless::press('O', U'O', true, true);   // Ctrl+Shift+O
    headless::press(VK_HOME, 0, false, true); // Ctrl+Home
    headless::press(VK_NEXT, 0, true, false); // Shift+PgDn
    headless::press('Q', U'q', false, false); // q alone
    EXPECT_TRUE(headless::file_dialogs().empty());
    EXPECT_FALSE(headless::quit_code());
    EXPECT_EQ(current_question, 0);
    EXPECT_EQ(view_state.zoom_distance, distance);
    EXPECT_EQ(headless::messages_to(ws_main_window(), WM_KEYDOWN).size(), 5u)
        << "each reached the map as a key";
}

// ---------------------------------------------------------------------------
// The wheel and the zoom steps

TEST(DesktopZoom, TheWheelStepsByAFactorAndStopsAtTheLimits) {
    start_viewer();
    const float start = view_state.zoom_distance;
    int frames = headless::frames_presented();
    headless::wheel(WHEEL_DELTA);
    EXPECT_FLOAT_EQ(view_state.zoom_distance, start * ZOOM_STEP_FACTOR) << "a notch away: in";
    EXPECT_EQ(headless::frames_presented(), frames + 1);
    headless::wheel(-2 * WHEEL_DELTA);
    EXPECT_FLOAT_EQ(view_state.zoom_distance, start / ZOOM_STEP_FACTOR) << "two notches out";
    headless::wheel(WHEEL_DELTA / 2);
    EXPECT_FLOAT_EQ(view_state.zoom_distance,
                    start / ZOOM_STEP_FACTOR * std::pow(ZOOM_STEP_FACTOR, 0.5f))
        << "half a notch of a smooth wheel: half a step";

    // Near the map a step is a share of the distance, far finer than a
    // pixel of Shift + drag (10 units), and it never passes the closest.
    view_state.zoom_distance = MIN_ZOOM_DISTANCE + 20.0f;
    headless::wheel(WHEEL_DELTA);
    EXPECT_LT(view_state.zoom_distance, MIN_ZOOM_DISTANCE + 20.0f);
    EXPECT_GT(MIN_ZOOM_DISTANCE + 20.0f - view_state.zoom_distance, 0.0f);
    for (int i = 0; i < 20; ++i) headless::wheel(WHEEL_DELTA);
    EXPECT_EQ(view_state.zoom_distance, MIN_ZOOM_DISTANCE);

    // Out, the steps stop at their own far limit; a view that Shift + drag
    // took further out is not pulled back by a step out.
    view_state.zoom_distance = MAX_STEP_ZOOM_DISTANCE * 0.95f;
    headless::wheel(-WHEEL_DELTA);
    EXPECT_EQ(view_state.zoom_distance, MAX_STEP_ZOOM_DISTANCE);
    view_state.zoom_distance = MAX_STEP_ZOOM_DISTANCE * 2.0f;
    headless::wheel(-WHEEL_DELTA);
    EXPECT_EQ(view_state.zoom_distance, MAX_STEP_ZOOM_DISTANCE * 2.0f);
    headless::wheel(WHEEL_DELTA);
    EXPECT_FLOAT_EQ(view_state.zoom_distance, MAX_STEP_ZOOM_DISTANCE * 2.0f * ZOOM_STEP_FACTOR);
    frames = headless::frames_presented();
    headless::menu_command(CMD_ZOOM_IN);
    headless::menu_command(CMD_ZOOM_OUT);
    EXPECT_EQ(headless::frames_presented(), frames + 2) << "one frame a step, no second redraw";
}

// ---------------------------------------------------------------------------
// Whole State

constexpr std::uint32_t CLEAR = 0xA0A0A0FFu; // the frame's clear colour, opaque

// Whether any pixel of the presented frame's outermost ring is not the
// clear colour: something of the map is cut there.
bool edge_is_cut() {
    const int w = headless::client_width();
    const int h = headless::client_height();
    for (int x = 0; x < w; ++x)
        if (headless::presented_pixel(x, 0) != CLEAR ||
            headless::presented_pixel(x, h - 1) != CLEAR)
            return true;
    for (int y = 0; y < h; ++y)
        if (headless::presented_pixel(0, y) != CLEAR ||
            headless::presented_pixel(w - 1, y) != CLEAR)
            return true;
    return false;
}

// The first pixel from the top along the middle column, and from the left
// along the middle row, that is not the clear colour.
int first_map_row() {
    const int x = headless::client_width() / 2;
    for (int y = 0; y < headless::client_height(); ++y)
        if (headless::presented_pixel(x, y) != CLEAR) return y;
    return -1;
}
int first_map_column() {
    const int y = headless::client_height() / 2;
    for (int x = 0; x < headless::client_width(); ++x)
        if (headless::presented_pixel(x, y) != CLEAR) return x;
    return -1;
}

TEST(DesktopWholeState, FitsTheWholeMapLookingStraightDownAtAnySize) {
    struct Size {
        int width, height;
        bool height_binds; // the map is wider than the area in proportion
    };
    for (const Size s : {Size{1008, 709, true}, Size{400, 700, false}, Size{900, 300, true}}) {
        start_viewer();
        headless::resize(s.width, s.height);
        EXPECT_TRUE(edge_is_cut()) << "the start view cuts the map at " << s.width;
        view_state.pitch = 30.0f;
        view_state.yaw = -45.0f;
        view_state.view_target = {10.0f, 20.0f, 0.0f};
        headless::menu_command(CMD_WHOLE_STATE);
        EXPECT_EQ(view_state.pitch, 0.0f);
        EXPECT_EQ(view_state.yaw, 0.0f);
        EXPECT_EQ(view_state.view_target.x, view_state.axis_origin.x);
        EXPECT_EQ(view_state.view_target.y, view_state.axis_origin.y);
        EXPECT_FALSE(edge_is_cut()) << s.width << " x " << s.height;
        // Fitted, not merely shrunk: along the binding side the map comes
        // to within the margin (and a pixel) of the edge.
        const int near = s.height_binds ? first_map_row() : first_map_column();
        const int side = s.height_binds ? s.height : s.width;
        EXPECT_GE(near, 1) << s.width;
        EXPECT_LE(near, static_cast<int>(WHOLE_STATE_MARGIN * side) + 2) << s.width;
        // Default Location still moves only the point looked at.
        view_state.zoom_distance = 900.0f;
        headless::menu_command(CMD_DEFAULT_LOCATION);
        EXPECT_EQ(view_state.zoom_distance, 900.0f);
        EXPECT_EQ(START_VIEW_STATE.zoom_distance, 2500.0f) << "the start values stay";
    }
}

// The bounding box of the presented frame's pixels that are not the clear
// colour: where the map was drawn.
AreaRect drawn_bounds() {
    const int w = headless::client_width();
    const int h = headless::client_height();
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (headless::presented_pixel(x, y) == CLEAR) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// Where panels stand over the drawing area (as on Windows), the whole state
// fits the part they leave free, centred in it, from the start and from
// Whole State; Default Location still looks at the home point.
TEST(DesktopWholeState, FitsThePartThePanelsLeaveFree) {
    test::reset_program();
    // The top strip and the left column over the drawing area of the
    // window's first size.
    headless::set_covering_panels({{0, 0, 800, 100}, {0, 100, 250, 2000}});
    start_up(VIEWER_PANELS);
    const int w = headless::client_width(), h = headless::client_height();
    ASSERT_GT(w, 500);
    ASSERT_GT(h, 300);
    const AreaRect free{250, 100, w - 250, h - 100}; // right of the column, under the strip
    for (const bool from_menu : {false, true}) {
        SCOPED_TRACE(from_menu ? "Whole State" : "the start view");
        if (from_menu) {
            view_state.pitch = 20.0f;
            view_state.view_target = {100.0f, 100.0f, 0.0f};
            headless::menu_command(CMD_WHOLE_STATE);
        }
        const AreaRect map = drawn_bounds();
        EXPECT_GE(map.x, free.x) << "under the left column";
        EXPECT_GE(map.y, free.y) << "under the top strip";
        EXPECT_LE(map.x + map.width, free.x + free.width);
        EXPECT_LE(map.y + map.height, free.y + free.height);
        // Centred in the free part, and fitted along its binding side.
        EXPECT_NEAR(map.x + map.width / 2.0, free.x + free.width / 2.0, 2.0);
        EXPECT_NEAR(map.y + map.height / 2.0, free.y + free.height / 2.0, 2.0);
        const bool to_height = map.y - free.y <= WHOLE_STATE_MARGIN * free.height + 2;
        const bool to_width = map.x - free.x <= WHOLE_STATE_MARGIN * free.width + 2;
        EXPECT_TRUE(to_height || to_width) << "shrunk more than the margin asks";
    }
    headless::menu_command(CMD_DEFAULT_LOCATION);
    EXPECT_EQ(view_state.view_target.x, view_state.axis_origin.x);
}

// ---------------------------------------------------------------------------
// Save and Saved: location, question, demographics

TEST(DesktopSaved, NothingSavedChangesNothing) {
    start_viewer();
    view_state.zoom_distance = 777.0f;
    current_question = 4;
    show_question(question_panel);
    const SelectionFilter before = selection_filter;
    for (unsigned id : {CMD_SAVED_LOCATION, CMD_SAVED_QUESTION, CMD_SAVED_DEMOGRAPHICS}) {
        const int frames = headless::frames_presented();
        headless::menu_command(id);
        EXPECT_EQ(headless::frames_presented(), frames + 1) << "only the redraw, " << id;
    }
    EXPECT_EQ(view_state.zoom_distance, 777.0f);
    EXPECT_EQ(current_question, 4);
    EXPECT_TRUE(std::equal(std::begin(before.words), std::end(before.words),
                           std::begin(selection_filter.words)));
    EXPECT_FALSE(fs::exists(settings_path())) << "nothing written either";
}

// Each Saved command brings back what its Save command kept, after the
// view, the question and the criteria changed, and again in the next run.
TEST(DesktopSaved, EachSavedCommandRestoresWhatWasSavedInThisRunAndTheNext) {
    start_viewer();
    ASSERT_TRUE(test::load_sample());
    view_state.zoom_distance = 1234.0f;
    view_state.pitch = -20.0f;
    view_state.yaw = 35.0f;
    view_state.view_target = {400.0f, 900.0f, 0.0f};
    headless::click_button(question_panel, IDC_NEXT_QUESTION);
    headless::click_button(question_panel, IDC_NEXT_QUESTION); // Q3
    headless::choose_combo_item(question_panel, IDC_ANSWER, 1);
    test::choose(demographics_panel, 1020, "Female");
    test::choose(demographics_panel, 1031, "Retired");
    const std::uint32_t q3 = read_field(selection_filter, question_field(2));
    const std::uint32_t gender = read_field(selection_filter, Field::GEND);
    const std::uint32_t total = state_total;
    headless::menu_command(CMD_SAVE_LOCATION);
    headless::menu_command(CMD_SAVE_QUESTION);
    headless::menu_command(CMD_SAVE_DEMOGRAPHICS);
    ASSERT_TRUE(fs::exists(settings_path()));

    const auto change_everything = [] {
        headless::menu_command(CMD_WHOLE_STATE);
        headless::menu_command(CMD_DEFAULT_QUESTION);
        headless::menu_command(CMD_DEFAULT_DEMOGRAPHICS);
    };
    const auto expect_restored = [&](const char* when) {
        headless::menu_command(CMD_SAVED_LOCATION);
        headless::menu_command(CMD_SAVED_QUESTION);
        headless::menu_command(CMD_SAVED_DEMOGRAPHICS);
        EXPECT_EQ(view_state.zoom_distance, 1234.0f) << when;
        EXPECT_EQ(view_state.pitch, -20.0f) << when;
        EXPECT_EQ(view_state.yaw, 35.0f) << when;
        EXPECT_EQ(view_state.view_target.x, 400.0f) << when;
        EXPECT_EQ(view_state.view_target.y, 900.0f) << when;
        EXPECT_EQ(current_question, 2) << when;
        EXPECT_EQ(read_field(selection_filter, question_field(2)), q3) << when;
        EXPECT_EQ(combo_selection(question_panel, IDC_ANSWER), 1) << when;
        EXPECT_EQ(headless::control(question_panel, IDC_QUESTION_TEXT)->text,
                  question_table[2].text)
            << when;
        EXPECT_EQ(read_field(selection_filter, Field::GEND), gender) << when;
        EXPECT_EQ(combo_selection(demographics_panel, 1020),
                  item_index(demographics_panel, 1020, "Female"))
            << when;
        EXPECT_EQ(combo_selection(demographics_panel, 1031),
                  item_index(demographics_panel, 1031, "Retired"))
            << when;
        EXPECT_EQ(state_total, total) << "recounted under the saved criteria, " << when;
        EXPECT_TRUE(test::counts_agree()) << when;
    };
    change_everything();
    EXPECT_EQ(current_question, 0);
    EXPECT_NE(state_total, total);
    expect_restored("in the same run");

    // The next run: the settings file is read at start-up.
    test::restart_program(VIEWER_PANELS);
    ASSERT_TRUE(test::load_sample());
    EXPECT_EQ(current_question, 0) << "a saved question is not forced on the start";
    change_everything();
    expect_restored("in the next run");
}

// The same with groups: the question's group and the ranges of the
// Demographics panel come back with the panels showing them.
TEST(DesktopSaved, SavedQuestionAndDemographicsBringTheirGroupsBack) {
    start_viewer();
    ASSERT_TRUE(test::load_sample());
    current_question = 2; // Q3
    show_question(question_panel);
    test::choose(question_panel, IDC_ANSWER, "At least monthly (weekly or monthly)");
    test::choose(demographics_panel, 1019, "1940 - 1979");
    test::choose(demographics_panel, 1033, "Under $30,000");
    test::choose(demographics_panel, 1020, "Female");
    const std::uint32_t total = state_total;
    const int answer_item = combo_selection(question_panel, IDC_ANSWER);
    headless::menu_command(CMD_SAVE_QUESTION);
    headless::menu_command(CMD_SAVE_DEMOGRAPHICS);
    const auto restored = [&](const char* when) {
        headless::menu_command(CMD_DEFAULT_QUESTION);
        headless::menu_command(CMD_DEFAULT_DEMOGRAPHICS);
        EXPECT_TRUE(selection_groups.empty()) << when;
        headless::menu_command(CMD_SAVED_QUESTION);
        headless::menu_command(CMD_SAVED_DEMOGRAPHICS);
        EXPECT_EQ(current_question, 2) << when;
        EXPECT_EQ(combo_selection(question_panel, IDC_ANSWER), answer_item) << when;
        EXPECT_EQ(criterion_codes(selection_filter, selection_groups, Field::Q3),
                  (std::vector<std::uint16_t>{1, 2}))
            << when;
        EXPECT_EQ(criterion_codes(selection_filter, selection_groups, Field::Q72),
                  (std::vector<std::uint16_t>{4, 5}))
            << when;
        EXPECT_EQ(combo_selection(demographics_panel, 1019),
                  item_index(demographics_panel, 1019, "1940 - 1979"))
            << when;
        EXPECT_EQ(combo_selection(demographics_panel, 1033),
                  item_index(demographics_panel, 1033, "Under $30,000"))
            << when;
        EXPECT_EQ(read_field(selection_filter, Field::GEND), 2u) << when;
        EXPECT_EQ(state_total, total) << when;
        EXPECT_TRUE(test::counts_agree()) << when;
    };
    restored("in the same run");
    test::restart_program(VIEWER_PANELS);
    ASSERT_TRUE(test::load_sample());
    restored("in the next run");
}

// Save Question keeps the question and the answer the panel shows; a saved
// code the question does not offer (the reader refuses such a file, so
// only the program could put it there) gives the question's first answer.
TEST(DesktopSaved, SaveQuestionKeepsTheAnswerThePanelShows) {
    start_viewer();
    headless::key(VK_NEXT);
    headless::choose_combo_item(question_panel, IDC_ANSWER, 1);
    headless::menu_command(CMD_SAVE_QUESTION);
    ASSERT_TRUE(settings.question);
    EXPECT_EQ(settings.question->question, 1);
    EXPECT_EQ(settings.question->codes,
              std::vector<std::uint16_t>{question_table[1].answers[1].code});
    settings.question->codes = {999};
    headless::menu_command(CMD_SAVED_QUESTION);
    EXPECT_EQ(current_question, 1);
    EXPECT_EQ(combo_selection(question_panel, IDC_ANSWER), 0);
}

// ---------------------------------------------------------------------------
// The Panel pop-up's check marks

TEST(DesktopMenu, PanelItemsAreCheckedWhenTheirPanelsAreVisible) {
    start_viewer();
    Menu panel = headless::menu_popup("Panel");
    ASSERT_NE(panel, nullptr);
    const auto checks = [panel] {
        EXPECT_TRUE(headless::open_menu("Panel"));
        return std::vector<bool>{ws_is_menu_item_checked(panel, CMD_SHOW_DEMOGRAPHICS_PANEL),
                                 ws_is_menu_item_checked(panel, CMD_SHOW_QUESTION_PANEL),
                                 ws_is_menu_item_checked(panel, CMD_SHOW_INFO_PANEL)};
    };
    EXPECT_EQ(checks(), (std::vector<bool>{true, true, false}));
    headless::cancel_dialog(question_panel);
    ws_show_window(info_panel, SW_SHOW);
    EXPECT_EQ(checks(), (std::vector<bool>{true, false, true}));
    headless::menu_command(CMD_SHOW_QUESTION_PANEL);
    headless::cancel_dialog(demographics_panel);
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, true}));
    // WM_INITMENUPOPUP for another pop-up checks nothing there.
    EXPECT_TRUE(headless::open_menu("File"));
    EXPECT_FALSE(ws_is_menu_item_checked(headless::menu_popup("File"), CMD_QUIT));
}

// The Map pop-up's check marks, as it opens: the two heights, the three
// shadings and Compare.
std::vector<bool> map_checks() {
    EXPECT_TRUE(headless::open_menu("Map"));
    const Menu map = headless::menu_popup("Map");
    std::vector<bool> marks;
    for (const unsigned id : {CMD_HEIGHT_BY_COUNT, CMD_HEIGHT_BY_SHARE, CMD_SHADE_DISTRICTS,
                              CMD_SHADE_BY_SHARE, CMD_SHADE_BY_COUNT, CMD_COMPARE})
        marks.push_back(map != nullptr && ws_is_menu_item_checked(map, id));
    return marks;
}

// The Map pop-up's choices carry check marks for the modes in force, one
// of each group; a shading without its county-id picture is told in a box
// and the map stays the district map.
TEST(DesktopMenu, MapItemsAreCheckedForTheModesInForce) {
    start_viewer();
    EXPECT_EQ(map_checks(), (std::vector<bool>{true, false, true, false, false, false}))
        << "at start";
    headless::menu_command(CMD_HEIGHT_BY_SHARE);
    headless::menu_command(CMD_SHADE_BY_COUNT);
    EXPECT_EQ(shade_mode, ShadeMode::count);
    EXPECT_EQ(map_checks(), (std::vector<bool>{false, true, false, false, true, false}));
    headless::menu_command(CMD_SHADE_BY_SHARE);
    EXPECT_EQ(map_checks(), (std::vector<bool>{false, true, false, true, false, false}));
    EXPECT_TRUE(headless::message_boxes().empty());

    // Started where the data folder has no county ids.
    forget_shading();
    test::TempDir empty;
    test::WorkingDir there(empty.path());
    headless::menu_command(CMD_SHADE_BY_COUNT);
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].caption, "ERROR!");
    EXPECT_EQ(
        headless::message_boxes()[0].text.rfind("Shade Counties - can't read the county map!\n", 0),
        0u)
        << headless::message_boxes()[0].text;
    EXPECT_EQ(shade_mode, ShadeMode::districts);
    EXPECT_EQ(map_checks(), (std::vector<bool>{false, true, true, false, false, false}));
}

// Map > Compare stands on the district map: it puts the shading away, the
// check marks saying so, and ending it (Compare again, a Column Height item
// or a shading by one group's figure) gives back what it put away.
TEST(DesktopMenu, CompareShowsTheDistrictMapAndEndingItGivesTheShadingBack) {
    start_viewer();
    headless::menu_command(CMD_HEIGHT_BY_SHARE);
    headless::menu_command(CMD_SHADE_BY_SHARE);
    ASSERT_EQ(shade_legend.mode, ShadeMode::share_of_base);

    headless::menu_command(CMD_COMPARE);
    EXPECT_TRUE(compare_state.on);
    EXPECT_EQ(shade_legend.mode, ShadeMode::districts) << "the map drawn unshaded";
    EXPECT_EQ(map_checks(), (std::vector<bool>{false, false, true, false, false, true}));
    // The district map is the comparison's own: choosing it changes nothing.
    headless::menu_command(CMD_SHADE_DISTRICTS);
    EXPECT_TRUE(compare_state.on);
    headless::menu_command(CMD_COMPARE);
    EXPECT_EQ(map_checks(), (std::vector<bool>{false, true, false, true, false, false}));
    EXPECT_EQ(shade_legend.mode, ShadeMode::share_of_base);

    // A shading by count ends the comparison; the heights come back.
    headless::menu_command(CMD_COMPARE);
    headless::menu_command(CMD_SHADE_BY_COUNT);
    EXPECT_FALSE(compare_state.on);
    EXPECT_EQ(map_checks(), (std::vector<bool>{false, true, false, false, true, false}));
    EXPECT_EQ(shade_legend.mode, ShadeMode::count);
    // A Column Height item ends it too; the shading comes back.
    headless::menu_command(CMD_COMPARE);
    headless::menu_command(CMD_HEIGHT_BY_COUNT);
    EXPECT_FALSE(compare_state.on);
    EXPECT_EQ(map_checks(), (std::vector<bool>{true, false, false, false, true, false}));
    EXPECT_EQ(shade_legend.mode, ShadeMode::count);
    EXPECT_TRUE(headless::message_boxes().empty());
}

// ---------------------------------------------------------------------------
// The session and the settings file at start-up

TEST(DesktopSession, WindowLayoutAndFolderComeBackInTheNextRun) {
    start_viewer();
    EXPECT_EQ(headless::min_window_width(), MIN_WINDOW_WIDTH);
    EXPECT_EQ(headless::min_window_height(), MIN_WINDOW_HEIGHT);
    ws_set_window_placement(ws_main_window(), WindowPlacement{30, 40, 900, 650, false});
    ASSERT_TRUE(ws_set_panel_layout(ws_main_window(), "headless-layout:moved"));
    const std::string folder = test::temp_folder() + "/";
    file_dialog_state.dialog_directory = folder;
    headless::menu_command(CMD_QUIT);
    ASSERT_TRUE(headless::quit_code());

    test::restart_program(VIEWER_PANELS);
    WindowPlacement p{};
    ASSERT_TRUE(ws_get_window_placement(ws_main_window(), p));
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
    EXPECT_EQ(p.width, 900);
    EXPECT_EQ(p.height, 650);
    EXPECT_EQ(headless::client_width(), 900 - headless::FRAME_WIDTH);
    EXPECT_EQ(view_state.window_width, headless::client_width()) << "the projection follows";
    EXPECT_EQ(ws_get_panel_layout(ws_main_window()), "headless-layout:moved");
    EXPECT_EQ(file_dialog_state.dialog_directory, folder);
    EXPECT_EQ(file_dialog_state.start_directory, test::start_folder())
        << "the working directory is still where the data is found";

    // The close box keeps the session as Quit does; a window made smaller
    // than the least size grows to it.
    ws_set_window_placement(ws_main_window(), WindowPlacement{0, 0, 300, 200, false});
    headless::close_main_window();
    test::restart_program(VIEWER_PANELS);
    ASSERT_TRUE(ws_get_window_placement(ws_main_window(), p));
    EXPECT_EQ(p.width, MIN_WINDOW_WIDTH);
    EXPECT_EQ(p.height, MIN_WINDOW_HEIGHT);
}

TEST(DesktopSession, AFolderThatHasGoneIsNotOffered) {
    start_viewer();
    const std::string folder = test::temp_folder() + "/gone/";
    fs::create_directories(folder);
    file_dialog_state.dialog_directory = folder;
    headless::menu_command(CMD_QUIT);
    fs::remove_all(folder);
    test::restart_program(VIEWER_PANELS);
    EXPECT_EQ(file_dialog_state.dialog_directory, test::start_folder());
}

// The reliability thresholds of the settings file are in force from the
// first scene on, in every figure, and stay in the file when the viewer
// writes it at the end.
TEST(DesktopSession, TheSettingsFilesThresholdsAreInForce) {
    test::reset_program();
    fs::create_directories(fs::path(settings_path()).parent_path());
    test::write_file(settings_path(), "version=1\nsmall_base=50\nmin_base=20\n");
    start_up(VIEWER_PANELS);
    EXPECT_EQ(base_thresholds.small_base, 50u);
    EXPECT_EQ(base_thresholds.min_base, 20u);
    for (int i = 0; i < 25; ++i)
        record_store.records[record_store.record_count++] = test::record_in(1, 1);
    headless::menu_command(CMD_HEIGHT_BY_SHARE);
    EXPECT_EQ(figures.county[1].flag, BaseFlag::small) << "25 is under 50, not under 20";
    EXPECT_EQ(legend_text(height_legend).marks.at(0).text,
              "Base under 20: too small, no column (253 counties)");
    headless::menu_command(CMD_QUIT);
    const std::string kept = test::read_file(settings_path());
    EXPECT_NE(kept.find("small_base=50\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("min_base=20\n"), std::string::npos) << kept;
}

// A missing or damaged settings file: one line on standard error, the
// start values everywhere, and the viewer runs; the next save writes a good
// file over the damaged one.
// A missing settings file starts with the defaults; a damaged one with its
// good values: told in one line on standard error and once in the status
// bar, and kept as settings.bad before the first save writes a whole good
// file in its place.
TEST(DesktopSession, MissingOrDamagedSettingsFileStartsWithItsGoodValues) {
    struct Case {
        const char* what;
        const char* contents; // null: no file
        const char* printed;  // part of the one line
        float zoom;           // the distance Saved Location then gives
    };
    const float start = START_VIEW_STATE.zoom_distance;
    const Case cases[] = {
        {"missing", nullptr, "no settings file", start},
        {"a saved window too large", "version=1\nwindow=0 0 99999 700 0\n", "line 2: window",
         start},
        {"a good line before a bad one", "version=1\nlocation=500 0 0 941 694 0\nquestion=77 1\n",
         "line 3: question", 500.0f},
        {"binary rubbish", "\x89PNG\r\n\x1a\n\x01\x02", "no version line", start},
        {"a later format", "version=7\nlocation=500 0 0 941 694 0\n", "version 7", 500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::reset_program();
        if (c.contents != nullptr) {
            fs::create_directories(fs::path(settings_path()).parent_path());
            test::write_file(settings_path(), c.contents);
        }
        ::testing::internal::CaptureStderr();
        start_up(VIEWER_PANELS);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        EXPECT_NE(printed.find(settings_path()), std::string::npos);
        const std::string note = ws_get_status_text(0);
        if (c.contents == nullptr) {
            EXPECT_EQ(note, "") << "a missing file is no problem to show";
        } else {
            EXPECT_EQ(note.rfind("Settings file: ", 0), 0u) << note;
            EXPECT_NE(note.find(", the rest taken ("), std::string::npos) << note;
            EXPECT_NE(note.find(settings_bad_path()), std::string::npos) << note;
        }
        WindowPlacement p{};
        ASSERT_TRUE(ws_get_window_placement(ws_main_window(), p));
        EXPECT_EQ(p.width, MAIN_WINDOW_WIDTH);
        EXPECT_EQ(p.height, MAIN_WINDOW_HEIGHT);
        EXPECT_EQ(ws_get_panel_layout(ws_main_window()), headless::START_LAYOUT);
        headless::menu_command(CMD_SAVED_LOCATION);
        EXPECT_EQ(view_state.zoom_distance, c.zoom);
        EXPECT_EQ(current_question, 0);
        // Saving keeps the damaged file first, then writes a whole good file.
        view_state.zoom_distance = 600.0f;
        headless::menu_command(CMD_SAVE_LOCATION);
        Settings read;
        std::vector<std::string> problems;
        ASSERT_TRUE(parse_settings(test::read_file(settings_path()), read, problems))
            << problems.front();
        ASSERT_TRUE(read.location);
        EXPECT_EQ(read.location->zoom_distance, 600.0f);
        if (c.contents != nullptr) {
            EXPECT_EQ(test::read_file(settings_bad_path()), c.contents);
        } else {
            EXPECT_FALSE(fs::exists(settings_bad_path()));
        }
    }
}

#if !defined(_WIN32)
// A FIFO in the settings file's place: told in one line, never read (the
// start-up would wait for a writer), and never replaced by a save.
TEST(DesktopSession, AFifoInPlaceOfTheSettingsFileIsToldAndLeftAlone) {
    test::reset_program();
    fs::create_directories(fs::path(settings_path()).parent_path());
    fs::remove(settings_path());
    ASSERT_EQ(::mkfifo(settings_path().c_str(), 0600), 0);
    ::testing::internal::CaptureStderr();
    start_up(VIEWER_PANELS);
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find("FIFO"), std::string::npos) << printed;
    ::testing::internal::CaptureStderr();
    headless::menu_command(CMD_SAVE_LOCATION);
    printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("settings not saved"), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_fifo(settings_path())) << "the FIFO is not replaced";
    fs::remove(settings_path());
}
#endif

// ---------------------------------------------------------------------------
// Save Picture

TEST(DesktopPicture, SavePictureWritesTheViewAtTheDrawingAreasSize) {
    start_viewer();
    headless::resize(320, 200);
    const std::string dir = test::temp_folder();
    script_file_choice(dir + "/view");
    headless::menu_command(CMD_SAVE_PICTURE);
    const std::string path = dir + "/view.png";
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].text, "Save complete\n" + path + ": 320 x 200 pixels");
    EXPECT_EQ(headless::file_dialogs().back().request.filter_pattern, "*.png");
    test::PngPicture png;
    ASSERT_TRUE(test::read_png(path, png));
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);
    // The file is the frame on screen, top row first.
    int differing = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::uint32_t p = headless::presented_pixel(x, y);
            const std::uint8_t* f = png.at(x, y);
            differing +=
                f[0] != (p >> 24) || f[1] != ((p >> 16) & 0xFF) || f[2] != ((p >> 8) & 0xFF);
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(DesktopPicture, ACancelledOrFailedSaveLeavesNoFile) {
    start_viewer();
    const std::string dir = test::temp_folder();
    script_file_choice(std::nullopt);
    headless::menu_command(CMD_SAVE_PICTURE);
    EXPECT_TRUE(message_boxes().empty());
    script_file_choice(dir + "/no such folder/view.png");
    headless::menu_command(CMD_SAVE_PICTURE);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
    EXPECT_NE(message_boxes()[0].text.find("save_picture() - "), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir));
}

// ---------------------------------------------------------------------------
// Imported records not yet saved

TEST(DesktopImport, LoadAndImportAskBeforeUnsavedImportedRecordsGo) {
    start_viewer();
    const std::string dir = test::temp_folder();
    const std::string csv = write_csv(dir + "/survey.csv", 3);
    const std::string lto = std::string(QUORBEL_SOURCE_DIR) + "/data/samples/survey.lto";
    script_file_choice(csv);
    headless::press('I', U'i', false, true);
    ASSERT_EQ(record_store.record_count, 3u);
    EXPECT_EQ(message_boxes().back().text, "Import complete\n" + csv + ": 3 records read");

    // No: the imported records stay.
    headless::clear_message_boxes();
    headless::script_answer(false);
    script_file_choice(lto);
    headless::menu_command(CMD_LOAD_DATA);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_TRUE(message_boxes()[0].question);
    EXPECT_EQ(message_boxes()[0].text, "The 3 records imported from " + csv +
                                           " have not been saved.\nReplace them with " + lto + "?");
    EXPECT_EQ(record_store.record_count, 3u);
    // A second import asks too.
    headless::clear_message_boxes();
    headless::script_answer(false);
    script_file_choice(write_csv(dir + "/other.csv", 1));
    headless::menu_command(CMD_IMPORT_CSV);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_TRUE(message_boxes()[0].question);
    EXPECT_EQ(record_store.record_count, 3u);

    // Saved: nothing to ask about any more.
    headless::clear_message_boxes();
    script_file_choice(dir + "/kept");
    headless::press('S', U's', false, true);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].text, "Save complete\n" + dir + "/kept.lto: 3 records written");
    headless::clear_message_boxes();
    script_file_choice(lto);
    headless::menu_command(CMD_LOAD_DATA);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].text.rfind("Load complete\n" + lto + ": " +
                                                std::to_string(test::records_in_file(lto)) +
                                                " records read",
                                            0),
              0u)
        << message_boxes()[0].text;

    // Imported again, and Yes: replaced.
    script_file_choice(csv);
    headless::menu_command(CMD_IMPORT_CSV);
    headless::clear_message_boxes();
    headless::script_answer(true);
    script_file_choice(lto);
    headless::menu_command(CMD_LOAD_DATA);
    ASSERT_EQ(message_boxes().size(), 2u);
    EXPECT_TRUE(message_boxes()[0].question);
    EXPECT_EQ(record_store.record_count, test::records_in_file(lto));
}

// Quit and the close box ask before imported records that were never
// saved are lost, with No as the safe answer; once saved, or with nothing
// imported, they do not ask.
TEST(DesktopImport, QuitAsksBeforeUnsavedImportedRecordsGo) {
    for (const bool close_box : {false, true}) {
        SCOPED_TRACE(close_box ? "close box" : "Ctrl+Q");
        const auto quit = [close_box] {
            if (close_box) {
                headless::close_main_window();
            } else {
                headless::press('Q', U'q', false, true);
            }
        };
        start_viewer();
        const std::string dir = test::temp_folder();
        const std::string csv = write_csv(dir + "/survey.csv", 4);
        script_file_choice(csv);
        headless::menu_command(CMD_IMPORT_CSV);
        Window main = ws_main_window();
        headless::clear_message_boxes();
        headless::script_answer(false);
        quit();
        ASSERT_EQ(message_boxes().size(), 1u);
        EXPECT_TRUE(message_boxes()[0].question);
        EXPECT_EQ(message_boxes()[0].text, "The 4 records imported from " + csv +
                                               " have not been saved.\nQuit without saving them?");
        EXPECT_FALSE(headless::is_destroyed(main)) << "No ended the program";
        EXPECT_EQ(record_store.record_count, 4u);
        headless::clear_message_boxes();
        headless::script_answer(true);
        quit();
        EXPECT_EQ(message_boxes().size(), 1u);
        EXPECT_TRUE(headless::is_destroyed(main)) << "Yes kept the program";

        // Saved first: no question.
        start_viewer();
        script_file_choice(csv);
        headless::menu_command(CMD_IMPORT_CSV);
        script_file_choice(dir + "/kept.lto");
        headless::menu_command(CMD_SAVE_DATA);
        main = ws_main_window();
        headless::clear_message_boxes();
        quit();
        EXPECT_TRUE(message_boxes().empty());
        EXPECT_TRUE(headless::is_destroyed(main));
    }
}

// ---------------------------------------------------------------------------
// While a file command's box is open

TEST(DesktopBoxes, OtherWindowsWorkWhileABoxIsOpenAndAFileCommandWaits) {
    start_viewer();
    const std::string lto = std::string(QUORBEL_SOURCE_DIR) + "/data/samples/survey.lto";
    script_file_choice(lto);
    headless::while_next_box_open([] {
        // "Load complete" is open: ">" steps, the wheel zooms, and another
        // file command does nothing at all.
        EXPECT_EQ(headless::open_message_boxes(), 1);
        headless::click_button(question_panel, IDC_NEXT_QUESTION);
        EXPECT_EQ(current_question, 1);
        const float d = view_state.zoom_distance;
        headless::wheel(WHEEL_DELTA);
        EXPECT_LT(view_state.zoom_distance, d);
        const std::size_t choosers = headless::file_dialogs().size();
        headless::press('O', U'o', false, true);
        headless::menu_command(CMD_EXPORT_CSV);
        headless::menu_command(CMD_SAVE_PICTURE);
        EXPECT_EQ(headless::file_dialogs().size(), choosers) << "no second chooser";
        EXPECT_TRUE(file_command_running());
        // The refusal is told where the user looks for what the map shows.
        EXPECT_EQ(ws_get_status_text(STATUS_SELECTION_FIELD), FILE_COMMAND_BUSY_NOTICE);
    });
    EXPECT_EQ(ws_get_status_text(STATUS_SELECTION_FIELD), selection_readout())
        << "the notice goes once the command is done";
    headless::menu_command(CMD_LOAD_DATA);
    ASSERT_EQ(message_boxes().size(), 1u) << "no box of the refused commands";
    EXPECT_EQ(message_boxes()[0].text.rfind("Load complete\n" + lto + ": " +
                                                std::to_string(test::records_in_file(lto)) +
                                                " records read",
                                            0),
              0u)
        << message_boxes()[0].text;
    EXPECT_EQ(record_store.record_count, test::records_in_file(lto));
    EXPECT_FALSE(file_command_running());
    // Afterwards file commands work again.
    script_file_choice(std::nullopt);
    headless::menu_command(CMD_EXPORT_CSV);
    EXPECT_EQ(headless::file_dialogs().size(), 2u);
}

TEST(DesktopBoxes, QuitWhileABoxIsOpenEndsTheProgramOnceTheCommandIsDone) {
    for (const bool close_box : {false, true}) {
        start_viewer();
        const std::string dir = test::temp_folder();
        const std::string csv = write_csv(dir + "/survey.csv", 2);
        script_file_choice(csv);
        headless::menu_command(CMD_IMPORT_CSV);
        // Load asks about the unsaved import; Quit comes while it asks.
        script_file_choice(std::string(QUORBEL_SOURCE_DIR) + "/data/samples/survey.lto");
        headless::script_answer(true); // never given: the box is closed first
        headless::script_answer(true); // to the question Quit then asks about the import
        headless::while_next_box_open([close_box] {
            if (close_box) {
                headless::close_main_window();
            } else {
                headless::press('Q', U'q', false, true);
            }
            EXPECT_FALSE(headless::quit_code()) << "not while the command waits";
            EXPECT_FALSE(headless::is_destroyed(ws_main_window()));
        });
        Window main = ws_main_window();
        headless::menu_command(CMD_LOAD_DATA);
        EXPECT_EQ(record_store.record_count, 2u)
            << "the closed question answered No: the import stays";
        ASSERT_FALSE(message_boxes().empty());
        EXPECT_EQ(message_boxes().back().text.rfind("The 2 records imported from ", 0), 0u)
            << "the import, still not saved, asked about before the program ends";
        EXPECT_TRUE(headless::is_destroyed(main)) << (close_box ? "close box" : "Ctrl+Q");
        ASSERT_TRUE(headless::quit_code());
        EXPECT_EQ(*headless::quit_code(), 0);
        EXPECT_TRUE(fs::exists(settings_path())) << "the session was kept";
    }
}

} // namespace
} // namespace quorbel
