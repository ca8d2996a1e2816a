// Frame rendering: draws the scene from its display lists with the camera
// of view_state, presents it, and keeps viewport and projection in step with
// the drawing-area size.
//
// Owns the viewport and the projection matrix, the holds on frames
// (hold_frames and release_frames, by the shell) and the count of frames
// presented; writes view_state's window_width and window_height on every
// valid size report.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "winsys/winsys.h"

namespace quorbel {

// The frustum: left/right at -+aspect, bottom -1, top 1, near 4, far 256000.
inline constexpr float FRUSTUM_NEAR = 4.0f;
inline constexpr float FRUSTUM_FAR = 256000.0f;
// Heights are drawn this many times as high as they are built.
inline constexpr float HEIGHT_STRETCH = 4.0f;

// Clears, sets the camera, draws both scene lists, the marks (highlight,
// picked and hovered county, flags), the axis lines, the height legend and
// the chart overlay into the back buffer. Leaves the model-view matrix
// selected.
void draw_frame();

// The scene part of a frame: depth test, blending and texturing on, map
// list under the map texture, sides list under the column texture, off again.
void draw_scene_lists();

// Presents the back buffer (ws_swap_buffers).
void present_frame();

// Draws a frame as redraw_frame does and, before presenting it, reads it
// back: window_width x window_height RGB pixels, bottom row first. False,
// with `rgb` empty, while the drawing area has no size.
bool read_frame(std::vector<std::uint8_t>& rgb, int& width, int& height);

// A redraw: draw_frame, then present_frame. What every action that changes
// only the view ends with. While frames are held it draws nothing and notes
// that a frame is due.
void redraw_frame();

// Holding frames, so that a change made in several steps shows as one
// frame, and start-up shows its first frame only at the drawing area's
// final size. From hold_frames on, redraw_frame draws nothing; the
// release_frames that matches it ends the hold (holds nest) and draws and
// presents the one frame asked for meanwhile, if any. Not for a change
// that waits for the user (a file chooser, a message box): the drawing area
// would not be drawn again meanwhile.
void hold_frames();
void release_frames();
bool frames_held();
// Ends every hold without drawing, for the program's reset.
void drop_frame_hold();

// How many frames present_frame has presented since the program started:
// a caller tells by it whether a step presented a frame of its own.
std::uint64_t frames_presented();

// `size` as a size report gives it: width in the low 16 bits, height in the
// high 16 bits, each signed. Stores the size, sets viewport and projection,
// and lets the chart follow the new size (chart_area_changed); a width or
// height of 0 or less (a minimised window) keeps the previous projection
// and sizes. Draws nothing.
void set_projection(std::uint32_t size);

// The largest rectangle of a width x height drawing area that none of the
// `covering` rectangles overlaps: its edges are the area's or the panels'.
// Where the panels leave nothing free, the whole area.
AreaRect largest_free_rect(int width, int height, std::span<const AreaRect> covering);

// The part of the drawing area (view_state's size) the panels over it
// (ws_get_covering_panels) leave free: where the whole-state view puts the
// map, and the chart and the legend are drawn. The whole drawing area where
// nothing covers it.
AreaRect free_view_area();

// The size value of a size report for a width and height.
constexpr std::uint32_t pack_size(std::int16_t width, std::int16_t height) {
    return static_cast<std::uint16_t>(width) |
           (static_cast<std::uint32_t>(static_cast<std::uint16_t>(height)) << 16);
}

} // namespace quorbel
