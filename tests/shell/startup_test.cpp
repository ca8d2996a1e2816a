// Start-up order, the first frame, the routing of the main window procedure
// and the two ways the program ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scene/frame.h"
#include "scene/view_state.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "shell/menu.h"
#include "tally/tally.h"
#include "tests/shell/stub_panels.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"
#include "view/report.h"

namespace quorbel {
namespace {

using headless::calls;

// Stand-ins for the panels built elsewhere: a template with the panel's id
// and a procedure that logs its WM_INITDIALOG.
std::vector<unsigned> panel_inits;
// Answers true for WM_INITDIALOG alone. Logging the template's id rather than the window lets a
// test compare the panels created with plain numbers.
bool fake_panel_proc(Window dialog, unsigned message, WParam, LParam) {
    if (message == WM_INITDIALOG) {
        panel_inits.push_back(headless::dialog_template(dialog)->id);
        return true;
    }
    return false;
}
// At file scope because the panel set handed to start_program holds pointers to these templates.
// WS_VISIBLE goes to the two docked stubs only; the About stub stays a hidden pop-up.
const test::StubPanels STUBS(WS_CHILD | WS_VISIBLE);

// Index of the first call equal to `call` at or after `from`, or npos.
std::size_t find_call(const std::string& call, std::size_t from = 0) {
    const auto& c = calls();
    // An exact match on the whole entry, so "create_dialog 10" would not find "create_dialog 101".
    for (std::size_t i = from; i < c.size(); ++i) {
        if (c[i] == call) return i;
    }
    return std::string::npos;
}

TEST(ShellStartUp, RunsItsStepsInOrderAndPresentsOneFrameOnceLaidOut) {
    panel_inits.clear();
    test::start_program(STUBS.set(fake_panel_proc, nullptr));

    // Each step after the one before it; a step out of order or missing
    // fails here. The first frame is presented only once the panels are
    // made and the layout is finished, so that it shows at the drawing
    // area's final size.
    const std::vector<std::string> order{"register_class mainw",
                                         "create_main_window",
                                         "show_main",
                                         "gl_current",
                                         "set_menu",
                                         "draw_menu_bar",
                                         "get_current_directory",
                                         "init_common_controls",
                                         "create_dialog 101",
                                         "create_dialog 103",
                                         "create_dialog 106",
                                         "create_dialog 108",
                                         "finish_layout",
                                         "swap"};
    std::size_t at = 0;
    for (const std::string& step : order) {
        const std::size_t found = find_call(step, at);
        ASSERT_NE(found, std::string::npos) << step << " missing or out of order";
        at = found + 1;
    }
    EXPECT_EQ(headless::frames_presented(), 1) << "start-up presents one frame";
    EXPECT_FALSE(frames_held());
    EXPECT_EQ(panel_inits, (std::vector<unsigned>{101, 103, 108}));
    EXPECT_TRUE(headless::message_boxes().empty()) << "the map picture was not found";
}

// With the real panels the Question panel's first answer rebuilds the scene
// and loads the chart during start-up; still only the one frame is shown,
// drawn at the size start-up ends with.
TEST(ShellStartUp, WithTheRealPanelsStillOneFrameAtTheFinalSize) {
    test::start_program();
    EXPECT_EQ(headless::frames_presented(), 1);
    EXPECT_EQ(find_call("swap"), calls().size() - 1) << "nothing is drawn after the frame";
    EXPECT_EQ(view_state.window_width, headless::client_width());
    EXPECT_EQ(view_state.window_height, headless::client_height());
}

TEST(ShellStartUp, FirstFrameShowsTheMapOverTheClearColour) {
    test::start_program();
    // Without a presented frame there is no picture to read and the colour checks would say
    // nothing about the drawing.
    ASSERT_GE(headless::frames_presented(), 1);
    // The centre of the drawing area shows the textured map, not the grey
    // clear colour (160, 160, 160) nor black.
    const std::uint32_t centre =
        headless::presented_pixel(headless::client_width() / 2, headless::client_height() / 2);
    // The pixel is packed as red, green, blue, alpha from the top byte down, so red needs no mask
    // and alpha is left out.
    const unsigned r = centre >> 24, g = (centre >> 16) & 0xFF, b = (centre >> 8) & 0xFF;
    EXPECT_FALSE(r == 160 && g == 160 && b == 160);
    // Also catches a missing picture, since presented_pixel returns 0 when it has nothing to read.
    EXPECT_FALSE(r == 0 && g == 0 && b == 0);
    // Zoomed out, the map is framed by the clear colour: the frame was
    // drawn with the camera, not copied flat.
    view_state.zoom_distance = 10000.0f;
    // Setting the field draws nothing by itself; the new distance shows only in the next frame.
    headless::paint();
    const std::uint32_t edge = headless::presented_pixel(2, headless::client_height() / 2);
    // The shift drops alpha, leaving three bytes of 0xA0, which is 160 in each channel.
    EXPECT_EQ(edge >> 8, 0xA0A0A0u);
}

TEST(ShellStartUp, SizeReportsFollowShowingAndTheMenuBar) {
    test::start_program();
    Window main = ws_main_window();
    // In order of delivery, so index 0 is the report from showing the window and index 1 the one
    // from setting the menu.
    const auto sizes = headless::messages_to(main, WM_SIZE);
    ASSERT_EQ(sizes.size(), 2u) << "one when shown, one when the menu bar shrinks the client";
    const int w = MAIN_WINDOW_WIDTH - headless::FRAME_WIDTH;
    const int h = MAIN_WINDOW_HEIGHT - headless::FRAME_HEIGHT;
    EXPECT_EQ(sizes[0].lparam, make_lparam(w, h));
    EXPECT_EQ(sizes[1].lparam, make_lparam(w, h - headless::MENU_BAR_HEIGHT));
    // The view must hold the later report: same width, height less the menu bar.
    EXPECT_EQ(view_state.window_width, w);
    EXPECT_EQ(view_state.window_height, h - headless::MENU_BAR_HEIGHT);
}

TEST(ShellStartUp, InfoPanelStartsHiddenAndEmptyAsAChildOfTheMainWindow) {
    test::start_program();
    ASSERT_NE(info_panel, nullptr);
    // Existence and visibility are separate here: the panel is built at start-up and shown later.
    EXPECT_FALSE(ws_is_window_visible(info_panel));
    EXPECT_EQ(headless::parent_of(info_panel), ws_main_window());
    const auto edit = headless::control(info_panel, INFO_EDIT_ID);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->kind, ControlKind::edit);
    EXPECT_EQ(edit->text, "");
    // Masking first and comparing with the full set demands all three bits; testing the mask for
    // non-zero would pass with just one.
    EXPECT_EQ(edit->style & (ES_MULTILINE | ES_READONLY | WS_VSCROLL),
              ES_MULTILINE | ES_READONLY | WS_VSCROLL);
    const DialogTemplate* t = headless::dialog_template(info_panel);
    EXPECT_STREQ(t->caption, "Info Panel");
    EXPECT_EQ(t->rect.cx, 192);
    EXPECT_EQ(t->rect.cy, 66);
    // The edit spans 7 to 7 + 178 = 185 in a template 192 wide, which leaves the same margin of 7
    // on the right.
    EXPECT_EQ(edit->rect.x, 7);
    EXPECT_EQ(edit->rect.cx, 178);
    EXPECT_EQ(edit->rect.cy, 52);
    // Panels the set does not have are not created.
    EXPECT_EQ(question_panel, nullptr);
    EXPECT_EQ(demographics_panel, nullptr);
    EXPECT_EQ(about_box, nullptr);
}

TEST(ShellStartUp, CapturesTheStartDirectory) {
    test::start_program();
    EXPECT_EQ(file_dialog_state.start_directory, test::start_folder());
    EXPECT_EQ(file_dialog_state.dialog_directory, test::start_folder());
}

// One row per routed message: how many frames it draws and whether the
// default procedure's 0 comes back.
struct RouteCase {
    const char* what;
    unsigned message;
    WParam wparam;
    LParam lparam;
    int frames;
};

// Calls the window procedure directly, so each row tests the routing alone; the size row, for
// instance, reports 640 by 480 without changing the headless client area.
TEST(ShellRouting, EachMessageReachesItsHandlerAndReturnsTheDefaultResult) {
    const RouteCase cases[] = {
        {"key release redraws", WM_KEYUP, 'A', 0, 1},
        {"key press draws nothing", WM_KEYDOWN, 'A', 0, 0},
        {"paint redraws", WM_PAINT, 0, 0, 1},
        {"size draws nothing", WM_SIZE, 0, make_lparam(640, 480), 0},
        {"double click has no handler", WM_LBUTTONDBLCLK, MK_LBUTTON, make_lparam(5, 5), 0},
        {"unknown message", 0x0400, 0, 0, 0},
        {"menu command redraws", WM_COMMAND, make_wparam(CMD_SAVED_LOCATION, 0), 0, 1},
    };
    for (const RouteCase& c : cases) {
        // A fresh start for each row keeps one message's effects, such as a new size or camera
        // position, out of the next.
        test::start_program();
        const int before = headless::frames_presented();
        EXPECT_EQ(main_window_proc(ws_main_window(), c.message, c.wparam, c.lparam), 0) << c.what;
        EXPECT_EQ(headless::frames_presented() - before, c.frames) << c.what;
    }
}

TEST(ShellRouting, PaintIsValidatedAfterTheFrame) {
    test::start_program();
    // Drops the start-up calls; otherwise find_call would return the swap of the first frame and
    // the order would hold for the wrong reason.
    headless::clear_calls();
    headless::paint();
    const std::size_t swap = find_call("swap");
    const std::size_t begin = find_call("begin_paint");
    const std::size_t end = find_call("end_paint");
    ASSERT_NE(swap, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // A missing begin_paint cannot slip through: npos is the largest value, so the next comparison
    // would fail.
    EXPECT_LT(swap, begin);
    EXPECT_LT(begin, end);
}

TEST(ShellRouting, SizeReportSetsTheProjectionAndAZeroHeightKeepsIt) {
    test::start_program();
    // Goes through the window system, which changes the client area, reports it and paints.
    headless::resize(640, 480);
    EXPECT_EQ(view_state.window_width, 640);
    EXPECT_EQ(view_state.window_height, 480);
    // Sent straight to the procedure, so only the view hears of the zero size. Both dimensions
    // must keep their last usable values.
    main_window_proc(ws_main_window(), WM_SIZE, 0, make_lparam(0, 0)); // minimised
    EXPECT_EQ(view_state.window_width, 640);
    EXPECT_EQ(view_state.window_height, 480);
}

TEST(ShellRouting, KeysInAFocusedPanelNeverReachTheMainWindow) {
    test::start_program();
    ws_show_window(info_panel, SW_SHOW);
    ws_set_focus(ws_get_dlg_item(info_panel, INFO_EDIT_ID));
    headless::clear_messages();
    headless::key(VK_ESCAPE);
    EXPECT_TRUE(ws_is_window_visible(info_panel))
        << "Esc in a docked panel hides nothing: its close box does";
    EXPECT_TRUE(headless::messages_to(ws_main_window(), WM_KEYUP).empty());
    ws_set_focus(ws_main_window());
    headless::key('X');
    EXPECT_EQ(headless::messages_to(ws_main_window(), WM_KEYUP).size(), 1u);
}

TEST(ShellEnding, CloseBoxDestroysTheWindowReleasesTheContextAndQuitsWithZero) {
    test::start_program();
    // Both handles are copied before closing, so the checks below do not depend on what the
    // globals hold once the windows are gone.
    Window main = ws_main_window();
    Window info = info_panel;
    headless::close_main_window();
    EXPECT_EQ(headless::messages_to(main, WM_DESTROY).size(), 1u);
    EXPECT_TRUE(headless::gl_context_released());
    EXPECT_TRUE(headless::is_destroyed(info)) << "the panels go with the main window";
    // The optional must hold a value before the next line dereferences it.
    ASSERT_TRUE(headless::quit_code());
    EXPECT_EQ(*headless::quit_code(), 0);
}

TEST(ShellEnding, TheMessageLoopEndsWithQuitAndReturnsItsCode) {
    // Resets without starting, because win_main is the entry point under test.
    test::reset_program();
    // An ordinary message first, to show that the loop goes on after handling one.
    headless::queue([] { headless::mouse(WM_MOUSEMOVE, 0, 10, 10); });
    headless::queue([] { headless::menu_command(CMD_QUIT); });
    // The loop looks for a quit code before taking each piece of work, so this one must stay in
    // the queue. Had the queue run dry without a quit, the loop would give -1, not 0.
    headless::queue([] { ADD_FAILURE() << "a message after Quit was handled"; });
    EXPECT_EQ(win_main(), 0);
}

} // namespace
} // namespace quorbel
