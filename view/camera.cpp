#include "view/camera.h"

#include <algorithm>
#include <cmath>

#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/view_state.h"
#include "survey/geography.h"
#include "survey/limits.h"
#include "view/picking.h"
#include "view/report.h"

namespace quorbel {

namespace {

// The button set of a drag: bit values of the combination the handlers test.
constexpr unsigned DRAG_RIGHT = 1;
constexpr unsigned DRAG_LEFT = 2;
constexpr unsigned DRAG_SHIFT = 4;
constexpr unsigned DRAG_CONTROL = 8;

// Capture keeps move and release messages coming when the pointer leaves the window during a drag.
// Storing the position makes the first move count from the press, not from where an earlier drag
// ended.
void take_mouse(std::int16_t x, std::int16_t y) {
    Window main = ws_main_window();
    ws_set_focus(main);
    ws_set_capture(main);
    view_state.last_mouse_x = x;
    view_state.last_mouse_y = y;
}

} // namespace

void handle_mouse_wheel(int rotation) {
    zoom_by_steps(static_cast<float>(rotation) / static_cast<float>(WHEEL_DELTA));
}

void zoom_by_steps(float steps) {
    const float before = view_state.zoom_distance;
    float after = before * std::pow(ZOOM_STEP_FACTOR, steps);
    // Caps zooming out only: from 90000 one step gives about 105882, cut to 100000, while from
    // 150000 the cap is 150000 itself and the view stays put.
    if (steps < 0) after = std::min(after, std::max(before, MAX_STEP_ZOOM_DISTANCE));
    view_state.zoom_distance = std::max(MIN_ZOOM_DISTANCE, after);
    redraw_frame();
}

float whole_state_distance(int width, int height) {
    // Straight down, a distance d shows d / FRUSTUM_NEAR scene units from
    // the centre to the top edge and aspect times that to a side edge.
    const float aspect =
        height > 0 && width > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    const float half_height = 0.5f * static_cast<float>(MAP_HEIGHT);
    const float half_width = 0.5f * static_cast<float>(MAP_WIDTH);
    const float fit = std::max(half_height, half_width / aspect) * FRUSTUM_NEAR;
    // The margin is left at both ends, so the map fills 1 - 2 * 0.04 = 0.92 of the tighter
    // dimension.
    return std::max(MIN_ZOOM_DISTANCE, fit / (1.0f - 2.0f * WHOLE_STATE_MARGIN));
}

void whole_state() {
    ViewState& v = view_state;
    v.pitch = 0.0f;
    v.yaw = 0.0f;
    v.chart_offset_x = 0;
    v.chart_offset_y = 0;
    // The map fits the part of the drawing area no panel covers, centred
    // in it: the distance that fits it to that part's size, then the point
    // looked at moved so the map's centre comes under that part's centre.
    const AreaRect free = free_view_area();
    const float width = static_cast<float>(v.window_width);
    const float height = static_cast<float>(v.window_height);
    if (free.width <= 0 || free.height <= 0 || height <= 0.0f) {
        v.view_target = v.axis_origin;
        v.zoom_distance = whole_state_distance(v.window_width, v.window_height);
        return;
    }
    v.zoom_distance =
        whole_state_distance(free.width, free.height) * (height / static_cast<float>(free.height));
    // Straight down from distance d, the drawing area's half height spans
    // d / FRUSTUM_NEAR scene units.
    const float units_per_pixel = v.zoom_distance / FRUSTUM_NEAR / (0.5f * height);
    const float dx =
        static_cast<float>(free.x) + 0.5f * static_cast<float>(free.width) - 0.5f * width;
    const float dy =
        static_cast<float>(free.y) + 0.5f * static_cast<float>(free.height) - 0.5f * height;
    v.view_target = v.axis_origin;
    v.view_target.x -= dx * units_per_pixel;
    v.view_target.y += dy * units_per_pixel; // the map's y grows up the screen
}

void handle_mouse_move(WParam flags, std::int16_t x, std::int16_t y) {
    unsigned buttons = 0;
    if (flags & MK_RBUTTON) buttons |= DRAG_RIGHT;
    if (flags & MK_LBUTTON) buttons |= DRAG_LEFT;
    if (buttons == 0) return;
    if (flags & MK_SHIFT) buttons |= DRAG_SHIFT;
    if (flags & MK_CONTROL) buttons |= DRAG_CONTROL;

    const auto dx = static_cast<std::int16_t>(x - view_state.last_mouse_x);
    const auto dy = static_cast<std::int16_t>(y - view_state.last_mouse_y);
    view_state.last_mouse_x = x;
    view_state.last_mouse_y = y;

    if (buttons & DRAG_RIGHT) {
        if (buttons & DRAG_SHIFT) {
            view_state.zoom_distance =
                std::max(MIN_ZOOM_DISTANCE, view_state.zoom_distance + ZOOM_PER_PIXEL * dy);
        } else {
            view_state.pitch = std::clamp(view_state.pitch - dy, -PITCH_LIMIT, PITCH_LIMIT);
            view_state.yaw = std::clamp(view_state.yaw - dx, -YAW_LIMIT, YAW_LIMIT);
        }
        redraw_frame();
    }
    if (buttons & DRAG_LEFT) {
        if (view_state.display_mode != 0 && !(buttons & DRAG_CONTROL)) {
            view_state.chart_offset_x += dx;
            view_state.chart_offset_y -= dy;
            keep_chart_in_view();
        }
        redraw_frame();
    }
}

void handle_left_down(WParam flags, std::int16_t x, std::int16_t y) {
    take_mouse(x, y);
    if (!(flags & MK_CONTROL)) return;
    // Read only after a hit, since a miss leaves it unset by the pick.
    unsigned row = 0;
    if (pick_county(x, y, row)) {
        report_county(row);
    } else {
        report_county(std::nullopt);
    }
    redraw_frame();
}

void handle_right_down(WParam flags, std::int16_t x, std::int16_t y) {
    take_mouse(x, y);
    if (!(flags & MK_CONTROL)) return;
    unsigned row = 0;
    if (pick_county(x, y, row)) {
        // The target's z keeps its value.
        view_state.view_target.x = county_table[row].map_x;
        view_state.view_target.y = county_table[row].map_y;
    }
    redraw_frame();
}

void handle_button_up(std::int16_t x, std::int16_t y) {
    ws_release_capture();
    view_state.last_mouse_x = x;
    view_state.last_mouse_y = y;
    redraw_frame();
}

} // namespace quorbel
