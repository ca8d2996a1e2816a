// The view state: how the scene is looked at (camera), whether a chart is
// shown and where, the last mouse position and the drawing-area size.
//
// Owns `view_state`, the one process-wide instance. The frame reads the
// camera and writes window_width and window_height (set_projection); the
// chart overlay reads display_mode, the offsets and the size; picking reads
// the camera and the size; the camera controller writes the camera fields,
// the offsets and the mouse position; the Question panel writes
// display_mode; default_location (the "Default Location" command) writes
// view_target and the chart offsets; quorbel-cli render sets all of it from
// its options. It also owns `drawing_scale`. It lives
// here rather than in view/ because the frame and the chart overlay read it
// and scene/ does not depend on view/. shell/program_state.h lists all
// process-wide state.
#pragma once

#include <cstdint>

namespace quorbel {

struct Vec3 {
    float x, y, z;
};

struct ViewState {
    float zoom_distance;         // eye to view_target along the line of sight, scene units
    float pitch;                 // degrees about x; 0 looks straight down, kept in -90..90
    float yaw;                   // degrees about the vertical z axis, kept in -180..180
    Vec3 view_target;            // the point looked at and turned about, scene units
    Vec3 axis_origin;            // home point: axis lines start here; never changes
    std::int32_t chart_offset_x; // chart overlay shift in window pixels, + to the right
    std::int32_t chart_offset_y; // chart overlay shift in window pixels, + upward
    std::uint8_t display_mode;   // 0 map only, 1 to 3 the chart of that number
    std::int16_t last_mouse_x;   // client x of the last position a mouse handler took in
    std::int16_t last_mouse_y;   // client y of the same position (downward)
    std::int16_t window_width;   // drawing-area width at the last size report
    std::int16_t window_height;  // drawing-area height at the last size report
};

// The start view: straight down on the centre of the 1882 x 1388 map.
inline constexpr ViewState START_VIEW_STATE{
    2500.0f, 0.0f, 0.0f, {941.0f, 694.0f, 0.0f}, {941.0f, 694.0f, 0.0f}, 0, 0, 0, 0, 0, 0, 0};

extern ViewState view_state;

// Physical pixels of the drawing area per pixel of the desktop's own
// measure (ws_drawing_scale: 2 on a HiDPI screen), which window_width and
// window_height and the mouse positions are already counted in. The
// legend's text and marks, and the drawn charts, are drawn this many times
// larger, so that they read at the desktop's size. Written by the shell at
// every size report and by quorbel-cli render; from 1 to
// MAX_DRAWING_SCALE, 1 at start.
inline constexpr float MAX_DRAWING_SCALE = 4.0f;
extern float drawing_scale;
// Stores `scale` kept within 1 to MAX_DRAWING_SCALE (1 for no number).
void set_drawing_scale(float scale);
// `pixels` of an ordinary screen in pixels of the drawing area, rounded.
int scaled_pixels(float pixels);

// "Default Location": view_target = axis_origin, and a chart back at its
// place (offsets 0). Zoom and angles stay; the caller redraws.
void default_location();

} // namespace quorbel
