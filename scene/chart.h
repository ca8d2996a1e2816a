// Chart overlay: the current question's chart picture laid over the view,
// 85% opaque, at its own size in window pixels, shifted by the chart offsets.
// The picture is one the user supplies as a BMP file in the chart folder
// (data/charts/q<question>/c<chart>.bmp), or else the chart the program
// draws from the records under the current selection (chart_picture.h),
// which every rebuild of the scene draws again, at a size that fits the
// drawing area (about half its width and height), again when that changes.
// However far it is dragged, at least a quarter of the chart stays in view.
//
// Owns the OpenGL objects CHART_TEXTURE and CHART_LIST (replaced at every
// load_chart and, for a drawn chart, every rebuild and change of the
// drawing area's size), `chart_source` (what they show; written only here)
// with the shown picture's size, and release_gl_objects, which deletes all
// of the renderer's objects at quit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scene/picture/chart_picture.h"
#include "winsys/winsys.h"

namespace quorbel {

// Opacity of the chart over the scene.
inline constexpr float CHART_OPACITY = 0.85f;

// The chart file for a question number (1 to 58) and chart number (1 to 3):
// data/charts/q<question>/c<chart>.bmp below the working directory, else in
// the installed data folder (scene/picture/data_path.h).
std::string chart_path(unsigned question, unsigned chart);

// What the chart objects show.
enum class ChartSource : std::uint8_t {
    none,     // nothing: "Map", or a chart that could not be drawn
    supplied, // the user's picture, read from the chart folder
    drawn,    // the chart drawn from the records
};
ChartSource chart_source();

// Sets chart_source back to none without touching OpenGL: for a program
// state reset after the rendering context, and its objects, are gone.
void forget_chart();

// The frame a drawn chart takes in the drawing area as it is now
// (chart_frame_for with the size of the part no panel covers,
// free_view_area, and the drawing scale).
ChartFrame viewer_chart_frame();

// Where the shown chart lies: its bottom-left corner at the offsets from
// the bottom-left corner of the free part (from as far below it as a chart
// taller than the free part has too much, so that its top stays in view),
// its size in window pixels (the picture's own); none in "Map" mode or
// while no chart is shown.
struct ChartPlace {
    int x, y; // from the drawing area's bottom-left corner, y upward
    int width, height;
};
std::optional<ChartPlace> chart_place();
// The same in the free part `free` of the drawing area, found already.
std::optional<ChartPlace> chart_place(const AreaRect& free);

// Keeps at least half of a picture of `size` pixels along one side of an
// area of `area` pixels inside it (all of the area when it is smaller),
// moving `offset`, the picture's start, no more than that needs.
void keep_in_view(std::int32_t& offset, int size, int area);
// The shown chart's offsets kept so: at least a quarter of it stays in
// the free part, wherever it is dragged and however small the area becomes.
void keep_chart_in_view();

// The drawing area changed size (or scale): a drawn chart is drawn again
// at the size the area now gives it, and the chart kept in view. Draws no
// frame.
void chart_area_changed();

// Deletes the chart objects; when display_mode is 1 to 3 shows that chart
// of question current_question + 1: the user's picture when the chart
// folder holds one, else the chart drawn from the records. A supplied file
// that cannot be read is reported on standard error and the chart is drawn
// instead; a chart that cannot be drawn (no usable font) is reported in a
// message box and leaves no chart. Then draws and presents a frame.
void load_chart();

// load_chart without its frame, for a change whose next step draws one
// (a new question: its first answer rebuilds the scene, which draws a
// drawn chart again).
void select_chart();

// Part of every scene rebuild, before its frame: a drawn chart is drawn
// again from the records and the selection as they now are. A supplied
// picture stays as loaded, without reading its file again.
void redraw_chart();

// The last step of every frame: draws the chart on top when display_mode is
// not 0, restoring both matrices and leaving the model-view matrix selected.
// The chart's offsets count from the bottom left corner of `free`, the part
// of the drawing area no panel covers.
void draw_chart_overlay(const AreaRect& free);

// Deletes textures 10, 11, 12 and lists 12, 10, 11, at quit, then the
// font, mask and overlay objects (release_mark_objects).
void release_gl_objects();

} // namespace quorbel
