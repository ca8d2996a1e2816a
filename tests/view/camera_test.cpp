// The five mouse handlers, driven through the main window procedure with
// the messages the window system delivers: every limit and sign of the
// drags, the Ctrl clicks and the mouse capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/view_state.h"
#include "shell/main_window.h"
#include "shell/menu.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"
#include "view/camera.h"

namespace quorbel {
namespace {

// Sends mouse messages through the headless window and checks what they leave in the global
// view_state, in the window system's focus and capture, and in the count of presented frames. The
// tests start the program first, since both the program and view_state outlive a test body. A
// press records the mouse position, a move with a button down turns its distance from the recorded
// position into a camera or chart change, and a release gives up the capture. The drag tests
// therefore need press, move and release in that order, with button flags that match the buttons
// held.
struct Step {
    unsigned message;
    WParam flags;
    int x, y;
};

// The rows fill this by position, so the order of the fields matters: zoom, pitch, yaw, display
// mode, then the two chart offsets.
struct Camera {
    float zoom;
    float pitch;
    float yaw;
    std::uint8_t display_mode;
    std::int32_t offset_x;
    std::int32_t offset_y;
};

// One row per drag: the camera before, the messages, the camera after and
// the frames drawn by the moves (a move with no button down draws one for
// the hover ring when it comes over another county; a drag draws its own).
struct DragCase {
    const char* what;
    Camera before;
    std::vector<Step> steps;
    Camera after;
    int frames;
};

constexpr WParam R = MK_RBUTTON;
constexpr WParam L = MK_LBUTTON;

// The rows fix the signs: up raises pitch, left raises yaw, and with Shift each pixel up takes 10
// off the zoom distance. The chart's vertical offset counts upward, so dragging 10 down takes 5 to
// -5.
TEST(CameraDrag, EveryLimitAndSign) {
    // Limits apply at each move and the excess is forgotten. From pitch -85, moving to y 110 would
    // give -95 and is held at -90; y 130 changes nothing; y 127 is 3 up from 130 and gives -87 at
    // once, without first working off the overshoot.
    const DragCase cases[] = {
        {"moving with no button down moves no camera; its one frame rings the county under it",
         {2500, 0, 0, 0, 0, 0},
         {{WM_MOUSEMOVE, 0, 300, 40}},
         {2500, 0, 0, 0, 0, 0},
         1},
        {"right drag 5 up tilts by 5",
         {2500, 0, 0, 0, 0, 0},
         {{WM_RBUTTONDOWN, R, 100, 100}, {WM_MOUSEMOVE, R, 100, 95}},
         {2500, 5, 0, 0, 0, 0},
         1},
        {"tilting stops at 90",
         {2500, 0, 0, 0, 0, 0},
         {{WM_RBUTTONDOWN, R, 100, 300}, {WM_MOUSEMOVE, R, 100, 100}, {WM_MOUSEMOVE, R, 100, 50}},
         {2500, 90, 0, 0, 0, 0},
         2},
        {"from -85 down 10 gives -90, further down stays, 3 up gives -87",
         {2500, -85, 0, 0, 0, 0},
         {{WM_RBUTTONDOWN, R, 100, 100},
          {WM_MOUSEMOVE, R, 100, 110},
          {WM_MOUSEMOVE, R, 100, 130},
          {WM_MOUSEMOVE, R, 100, 127}},
         {2500, -87, 0, 0, 0, 0},
         3},
        {"yaw 175 and dx -10 stops at 180, no wrap to -175",
         {2500, 0, 175, 0, 0, 0},
         {{WM_RBUTTONDOWN, R, 100, 100}, {WM_MOUSEMOVE, R, 90, 100}},
         {2500, 0, 180, 0, 0, 0},
         1},
        {"turning right lowers yaw down to -180",
         {2500, 0, -170, 0, 0, 0},
         {{WM_RBUTTONDOWN, R, 100, 100}, {WM_MOUSEMOVE, R, 150, 100}},
         {2500, 0, -180, 0, 0, 0},
         1},
        {"Ctrl makes no difference to turning",
         {2500, 0, 0, 0, 0, 0},
         {{WM_RBUTTONDOWN, R, 100, 100}, {WM_MOUSEMOVE, R | MK_CONTROL, 97, 96}},
         {2500, 4, 3, 0, 0, 0},
         1},
        {"Shift + right drag 10 up zooms in by 100",
         {2500, 0, 0, 0, 0, 0},
         {{WM_RBUTTONDOWN, R | MK_SHIFT, 100, 100}, {WM_MOUSEMOVE, R | MK_SHIFT, 100, 90}},
         {2400, 0, 0, 0, 0, 0},
         1},
        {"zooming in stops at 100",
         {150, 0, 0, 0, 0, 0},
         {{WM_RBUTTONDOWN, R | MK_SHIFT, 100, 100},
          {WM_MOUSEMOVE, R | MK_SHIFT, 100, 80},
          {WM_MOUSEMOVE, R | MK_SHIFT, 100, 70}},
         {100, 0, 0, 0, 0, 0},
         2},
        {"zooming out has no upper limit",
         {2500, 0, 0, 0, 0, 0},
         {{WM_RBUTTONDOWN, R | MK_SHIFT, 100, 100}, {WM_MOUSEMOVE, R | MK_SHIFT, 100, 1100}},
         {12500, 0, 0, 0, 0, 0},
         1},
        {"left drag on the map only redraws",
         {2500, 0, 0, 0, 0, 0},
         {{WM_LBUTTONDOWN, L, 100, 100}, {WM_MOUSEMOVE, L, 130, 110}},
         {2500, 0, 0, 0, 0, 0},
         1},
        {"left drag 30 right, 10 down moves a shown chart with the mouse",
         {2500, 0, 0, 2, 5, 5},
         {{WM_LBUTTONDOWN, L, 100, 100}, {WM_MOUSEMOVE, L, 130, 110}},
         {2500, 0, 0, 2, 35, -5},
         1},
        {"with Ctrl the chart stays",
         {2500, 0, 0, 1, 0, 0},
         {{WM_LBUTTONDOWN, L, 100, 100}, {WM_MOUSEMOVE, L | MK_CONTROL, 130, 110}},
         {2500, 0, 0, 1, 0, 0},
         1},
        {"both buttons: turn and move, two frames",
         {2500, 0, 0, 1, 0, 0},
         {{WM_RBUTTONDOWN, R, 100, 100}, {WM_MOUSEMOVE, R | L, 110, 90}},
         {2500, 10, -10, 1, 10, 10},
         2},
        {"the captured mouse left of and above the window gives signed steps",
         {2500, 0, 0, 0, 0, 0},
         {{WM_RBUTTONDOWN, R, 5, 5}, {WM_MOUSEMOVE, R, -5, -15}},
         {2500, 20, 10, 0, 0, 0},
         1},
        {"the first step measures from the press, not from an earlier move",
         {2500, 0, 0, 0, 0, 0},
         {{WM_MOUSEMOVE, 0, 500, 500}, {WM_RBUTTONDOWN, R, 100, 100}, {WM_MOUSEMOVE, R, 100, 98}},
         {2500, 2, 0, 0, 0, 0},
         2}, // the first move's frame is the hover ring's
    };
    for (const DragCase& c : cases) {
        // A fresh start per row keeps one drag from leaking into the next. It also supplies the
        // home target and axis origin that the checks at the end of the loop expect, as no row
        // sets them.
        test::start_program();
        view_state.zoom_distance = c.before.zoom;
        view_state.pitch = c.before.pitch;
        view_state.yaw = c.before.yaw;
        view_state.display_mode = c.before.display_mode;
        view_state.chart_offset_x = c.before.offset_x;
        view_state.chart_offset_y = c.before.offset_y;
        // A marker position that no row uses. If a press failed to record its own position, the
        // row "right drag 5 up" would measure from 7 to 95 and give pitch -88 instead of 5.
        view_state.last_mouse_x = 7;
        view_state.last_mouse_y = 7;
        int frames = 0;
        for (const Step& s : c.steps) {
            const int before = headless::frames_presented();
            headless::mouse(s.message, s.flags, s.x, s.y);
            // Only frames drawn during moves count, so a frame drawn by a press would not disturb
            // a row's total.
            if (s.message == WM_MOUSEMOVE) frames += headless::frames_presented() - before;
        }
        // Exact comparison of floats works here because the rows use whole numbers, which a float
        // holds without rounding.
        EXPECT_EQ(view_state.zoom_distance, c.after.zoom) << c.what;
        EXPECT_EQ(view_state.pitch, c.after.pitch) << c.what;
        EXPECT_EQ(view_state.yaw, c.after.yaw) << c.what;
        EXPECT_EQ(view_state.chart_offset_x, c.after.offset_x) << c.what;
        EXPECT_EQ(view_state.chart_offset_y, c.after.offset_y) << c.what;
        EXPECT_EQ(frames, c.frames) << c.what;
        // Matches just the row that moves with no button down. Such a move must not record its
        // position, so the marker 7 is still there.
        if (c.steps.size() == 1 && c.steps[0].flags == 0) {
            EXPECT_EQ(view_state.last_mouse_x, 7) << c.what;
            EXPECT_EQ(view_state.last_mouse_y, 7) << c.what;
        }
        // Dragging turns, zooms or shifts the chart, but never moves the point the camera looks
        // at.
        EXPECT_EQ(view_state.view_target.x, 941.0f) << c.what;
        EXPECT_EQ(view_state.axis_origin.x, 941.0f) << c.what;
    }
}

// How much of the shown chart lies inside the part of the drawing area no
// panel covers, as a share of the chart.
double chart_share_in_view() {
    // Without a chart the share is 0, so a chart that vanished fails the quarter check instead of
    // passing unnoticed.
    const std::optional<ChartPlace> c = chart_place();
    if (!c) return 0;
    const AreaRect free = free_view_area();
    // The free area is measured from the top and the chart from the bottom, so one must be
    // flipped. In a window 600 high, a free area at y 60 with height 540 has its bottom at 600 -
    // 600 = 0.
    const int free_bottom = view_state.window_height - (free.y + free.height); // y upward
    // Length of the overlap of two intervals. A start of 150 and size 100 against 200 to 800 gives
    // 250 - 200 = 50. The floor at 0 matters: a chart outside in both directions would otherwise
    // multiply two negative lengths into a positive share.
    const auto inside = [](int start, int size, int from, int area) {
        return std::max(0, std::min(start + size, from + area) - std::max(start, from));
    };
    // The cast comes before the multiplication, so the division is done in double. In integers any
    // partial share would come out as 0.
    return static_cast<double>(inside(c->x, c->width, free.x, free.width)) *
           inside(c->y, c->height, free_bottom, free.height) / (c->width * c->height);
}

// A chart dragged far off in any direction keeps at least a quarter of
// itself in view, also when the drawing area then shrinks; Whole State and
// Default Location bring it back to its place. Where panels stand over the
// drawing area (as on Windows), the same within the part they leave free.
TEST(CameraChart, ADraggedChartStaysInViewAndComesBack) {
    const struct {
        // The panels are 2000 long, more than either window size used here, so they still span
        // their edges after the resize.
        std::vector<AreaRect> panels;
        // Both layouts end with the same free space: 520 less the 200 column is 320, and 300 less
        // the 60 strip is 240.
        int small_width, small_height; // still leaving half the chart room
        const char* what;
    } layouts[] = {
        {{}, 320, 240, "no panel over the drawing area"},
        {{{0, 0, 2000, 60}, {0, 60, 200, 2000}},
         520,
         300,
         "a strip along the top and a column on the left"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        test::start_program();
        headless::set_covering_panels(layout.panels);
        // Appends thirty like records at the end of the store, before load_chart runs.
        for (int i = 0; i < 30; ++i)
            record_store.records[record_store.record_count++] = test::record_in(101, 1);
        headless::resize(800, 600);
        view_state.display_mode = 2;
        load_chart();
        // Stops the test here if there is no chart, because the next line dereferences the
        // optional.
        ASSERT_TRUE(chart_place());
        EXPECT_EQ(chart_place()->x, free_view_area().x) << "at the free part's left edge";
        // The drags run in sequence on the same chart, so each starts from where the previous one
        // left it.
        const struct {
            int dx, dy;
            const char* what;
        } drags[] = {
            {-5000, 5000, "far left and down"},
            {5000, -5000, "far right and up"},
            {30000, 0, "past the 16-bit step of one move"},
            {-100, 0, "a little back from the edge"},
        };
        for (const auto& d : drags) {
            headless::mouse(WM_LBUTTONDOWN, L, 400, 300);
            // In steps, as the mouse moves, each within a signed 16-bit
            // position.
            const int steps = 10;
            // The table's distances are divided by 4 to get mouse positions: -5000 ends at x 400 -
            // 1250 = -850, and 30000 at 7900. The last step lands exactly where the release below
            // is sent.
            for (int i = 1; i <= steps; ++i)
                headless::mouse(WM_MOUSEMOVE, L, 400 + d.dx * i / steps / 4,
                                300 + d.dy * i / steps / 4);
            headless::mouse(WM_LBUTTONUP, 0, 400 + d.dx / 4, 300 + d.dy / 4);
            EXPECT_GE(chart_share_in_view(), 0.25) << d.what;
        }
        // Makes sure the chart really is displaced, otherwise the zero offsets after Whole State
        // would prove nothing.
        EXPECT_NE(view_state.chart_offset_x, 0);
        headless::resize(layout.small_width, layout.small_height);
        EXPECT_GE(chart_share_in_view(), 0.25) << "a smaller drawing area";
        headless::menu_command(CMD_WHOLE_STATE);
        EXPECT_EQ(view_state.chart_offset_x, 0);
        EXPECT_EQ(view_state.chart_offset_y, 0);
        // Displaces the chart again, now by a small amount that meets no limit, so the offset is
        // exactly 140 - 100 = 40 and Default Location has something to undo.
        headless::mouse(WM_LBUTTONDOWN, L, 100, 100);
        headless::mouse(WM_MOUSEMOVE, L, 140, 80);
        headless::mouse(WM_LBUTTONUP, 0, 140, 80);
        EXPECT_EQ(view_state.chart_offset_x, 40);
        headless::menu_command(CMD_DEFAULT_LOCATION);
        EXPECT_EQ(view_state.chart_offset_x, 0);
        EXPECT_EQ(view_state.chart_offset_y, 0);
        // The panels belong to the headless window and not to this test, so they are taken away
        // again.
        headless::set_covering_panels({});
    }
}

TEST(CameraClick, CtrlRightClickCentresOnTheCountyAndKeepsTheRest) {
    test::start_program();
    const unsigned row = 15;
    const test::Point p = test::screen_position(county_table[row].map_x, county_table[row].map_y);
    // A height of its own shows that centring writes only x and y of the target.
    view_state.view_target.z = 3.0f;
    const int before = headless::frames_presented();
    // Shift is held as well, to show that it does not turn a Ctrl click into a zoom.
    headless::mouse(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL | MK_SHIFT, p.x, p.y);
    EXPECT_EQ(view_state.view_target.x, county_table[row].map_x);
    EXPECT_EQ(view_state.view_target.y, county_table[row].map_y);
    EXPECT_EQ(view_state.view_target.z, 3.0f);
    EXPECT_EQ(view_state.zoom_distance, 2500.0f);
    EXPECT_EQ(view_state.pitch, 0.0f);
    EXPECT_EQ(view_state.yaw, 0.0f);
    // Unlike a plain press, the Ctrl click draws its frame on the press itself.
    EXPECT_EQ(headless::frames_presented() - before, 1);
    for (const CountyEntry& c : county_table) EXPECT_EQ(c.highlighted, 0) << "no report";
}

TEST(CameraClick, CtrlRightClickOnNothingKeepsTheTargetAndStillRedraws) {
    test::start_program();
    // The view is 1250 map units high at distance 2500, so at 40000 it is 20000 high. The top-left
    // corner then lies 10000 units above the target, far outside the pick radius of 100 around any
    // county.
    view_state.zoom_distance = 40000.0f;
    const int before = headless::frames_presented();
    headless::mouse(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 0, 0);
    EXPECT_EQ(view_state.view_target.x, 941.0f);
    EXPECT_EQ(view_state.view_target.y, 694.0f);
    EXPECT_EQ(headless::frames_presented() - before, 1);
}

// One row per button: a plain press takes focus and capture and draws
// nothing; the release gives the capture back and redraws.
struct ClickCase {
    unsigned down;
    unsigned up;
    // Flags sent with the press only. They tell which buttons are down, so the release is sent
    // with 0.
    WParam flags;
};

TEST(CameraClick, PlainClickCapturesAndRedrawsOnlyOnRelease) {
    const ClickCase cases[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON},
                               {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON}};
    for (const ClickCase& c : cases) {
        test::start_program();
        Window main = ws_main_window();
        // Clears the focus first, so that finding it on the main window afterwards must be the
        // work of the press.
        ws_set_focus(nullptr);
        const int before = headless::frames_presented();
        headless::mouse(c.down, c.flags, 40, 50);
        EXPECT_EQ(ws_get_focus(), main);
        EXPECT_EQ(ws_get_capture(), main);
        EXPECT_EQ(view_state.last_mouse_x, 40);
        EXPECT_EQ(view_state.last_mouse_y, 50);
        EXPECT_EQ(headless::frames_presented(), before);
        headless::mouse(c.up, 0, 60, 70);
        EXPECT_EQ(ws_get_capture(), nullptr);
        // The release records its position too, not just the press.
        EXPECT_EQ(view_state.last_mouse_x, 60);
        EXPECT_EQ(view_state.last_mouse_y, 70);
        EXPECT_EQ(headless::frames_presented(), before + 1);
    }
}

TEST(CameraClick, CaptureStaysBalancedWithBothButtons) {
    test::start_program();
    // Drops the calls made during start-up, so the counts below cover the four mouse messages
    // alone.
    headless::clear_calls();
    headless::mouse(WM_LBUTTONDOWN, MK_LBUTTON, 10, 10);
    headless::mouse(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 10,
                    10); // second press: no second capture
    headless::mouse(WM_RBUTTONUP, MK_LBUTTON, 10, 10);
    EXPECT_EQ(ws_get_capture(), nullptr) << "a release of either button releases";
    headless::mouse(WM_LBUTTONUP, 0, 10, 10); // nothing left to release
    int captures = 0, releases = 0;
    for (const auto& c : headless::calls()) {
        // Adds the result of the comparison, 1 for a match and 0 otherwise.
        captures += c == "set_capture";
        releases += c == "release_capture";
    }
    // One of each for two presses and two releases: the right press finds the capture already
    // held, and the left release finds it already given back.
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(releases, 1);
}

} // namespace
} // namespace quorbel
