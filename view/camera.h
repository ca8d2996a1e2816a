// Camera controller: the five mouse handlers of the drawing area. A right
// drag turns and tilts the view, Shift + right drag zooms, Ctrl + right
// click centres the view on a county, Ctrl + left click reports a county,
// and a left drag moves a shown chart.
//
// Owns no state of its own: it writes the camera fields, the chart offsets
// and the last mouse position of view_state, and holds the mouse capture of
// the main window from a button press to a button release.
#pragma once

#include <cstdint>

#include "winsys/winsys.h"

namespace quorbel {

// The ranges the controller keeps the view in; quorbel-cli render takes
// its camera options within the same ranges.
inline constexpr float MIN_ZOOM_DISTANCE = 100.0f; // no upper limit
inline constexpr float ZOOM_PER_PIXEL = 10.0f;     // mouse down moves the eye away
inline constexpr float PITCH_LIMIT = 90.0f;        // pitch stays in -90..90
inline constexpr float YAW_LIMIT = 180.0f;         // yaw stays in -180..180; no wrap

// The wheel and the zoom keys step the distance by a factor, so each step
// is as fine near the map as it is far away (a pixel of Shift + drag is 10
// units, a tenth of the distance at the closest). They stop at
// MAX_STEP_ZOOM_DISTANCE, well inside the far plane, without pulling back
// a view that Shift + drag took further out.
inline constexpr float ZOOM_STEP_FACTOR = 0.85f; // one notch or key in: the distance times this
inline constexpr float MAX_STEP_ZOOM_DISTANCE = 100000.0f;
// Whole State leaves this share of the drawing area free around the map.
inline constexpr float WHOLE_STATE_MARGIN = 0.04f;

// WM_MOUSEWHEEL: `rotation` in WHEEL_DELTA units a notch, positive (away
// from the user) zooms in; a part of a notch zooms that part of a step.
void handle_mouse_wheel(int rotation);
// Zooms by `steps` steps, in for positive ones, and redraws.
void zoom_by_steps(float steps);
// The distance at which the whole map fits a drawing area of width x height
// pixels looking straight down, with the margin.
float whole_state_distance(int width, int height);
// "Whole State": straight down (pitch and yaw 0) on the map's centre, from
// the distance at which the whole map fits the drawing area, and a chart
// back at its place (offsets 0); where panels stand over the drawing area
// (free_view_area), the map fits the part they leave free and its centre
// comes to that part's centre. The caller redraws.
void whole_state();

// WM_MOUSEMOVE: drags with the right button turn, tilt or zoom; drags with
// the left button move a shown chart (not with Ctrl), never so far that
// less than a quarter of it stays in view. Nothing changes while no button
// is down.
void handle_mouse_move(WParam flags, std::int16_t x, std::int16_t y);
// WM_LBUTTONDOWN: focus and capture; with Ctrl picks and reports a county.
void handle_left_down(WParam flags, std::int16_t x, std::int16_t y);
// WM_RBUTTONDOWN: focus and capture; with Ctrl moves the view target to the
// picked county.
void handle_right_down(WParam flags, std::int16_t x, std::int16_t y);
// WM_LBUTTONUP and WM_RBUTTONUP: releases the capture.
void handle_button_up(std::int16_t x, std::int16_t y);

} // namespace quorbel
