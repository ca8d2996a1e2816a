// The height legend: what a column's height stands for, the tallest
// column's county and figure, a scale bar of respondents (or of
// percentage points) as tall as such a column stands at the centre of the
// view, and, when heights are shares or the difference of two groups'
// shares, the marks with the thresholds in force and the test behind the
// triangles; under it, when the counties are shaded, the colour legend.
// Drawn in a corner of every frame in window pixels, so it reads the same
// at any zoom and tilt.
//
// Owns `height_legend`, made anew by every build_scene from the counts,
// the figures and the height mode. The text and the scale come from the plain
// functions below, which use no OpenGL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/marks.h"
#include "scene/scene.h"
#include "scene/shading.h"
#include "winsys/winsys.h"

namespace quorbel {

struct HeightLegend {
    HeightMode mode;
    unsigned tallest_row;        // the tallest column's county; 0 when none stands up
    std::uint32_t tallest_count; // its count
    std::uint32_t tallest_base;  // its base
    float tallest_height;        // its height as built: the count, the share or the difference
    // Difference mode: the tallest county's group B, and whether B's share
    // is the larger there.
    std::uint32_t tallest_count_b, tallest_base_b;
    bool tallest_b_larger;
    unsigned b_larger;         // counties where B's share is the larger (difference mode)
    unsigned flagged;          // counties with too small a base (share and difference mode)
    unsigned small;            // counties with a small base (share and difference mode)
    unsigned above, below;     // counties marked above or below (the rest, or group B)
    std::uint32_t tested;      // counties tested against the rest of the state (or A with B)
    BaseThresholds thresholds; // in force at the count
    std::string base;          // what the base is: "those who answered Q3"
    std::uint32_t records;     // records counted; with none there is nothing to read
};
extern HeightLegend height_legend;

// The legend of county rows 1 to 254 as the tally and the figures left
// them: the tallest column is the one built highest (the lowest row of a
// tie), a flagged county never; no county stands up when every count is 0
// (or, by shares, every county whose base is not too small has a count of
// 0).
HeightLegend make_height_legend(HeightMode mode);

// A line of the legend that explains a mark: its symbols and text.
struct LegendMarkLine {
    std::vector<MarkKind> symbols;
    std::string text;
};

// The legend's lines. All printable ASCII, as the scene text has it.
struct LegendText {
    std::string title;                 // what a height stands for
    std::string tallest;               // the tallest column's county and figure
    std::vector<LegendMarkLine> marks; // share mode: each mark, its threshold or test
};
LegendText legend_text(const HeightLegend& legend);

// The scale bar: the largest round height (1, 2 or 5 times a power of ten,
// at least 1) whose column stands at most `max_pixels` tall on screen, at
// `pixels_per_unit` pixels a unit of height. Close up, where one unit alone
// stands taller, the bar is that one unit at its true height up to
// LEGEND_TALLEST_BAR times `max_pixels`; beyond that there is none (value 0,
// `too_close`). There is none either when the bar would be shorter than
// `min_pixels`, as straight from above, where no height shows.
inline constexpr float LEGEND_TALLEST_BAR = 3.0f;
struct LegendScale {
    float value;    // in units of height: respondents or percentage points
    float pixels;   // how tall the bar is drawn
    bool too_close; // no bar: one unit stands taller than the legend holds
};
LegendScale legend_scale(float pixels_per_unit, float max_pixels, float min_pixels);
// "50 respondents at the view centre", "1 respondent ...", "20% of base at
// the view centre", "5 points ..."; with no scale, the hint to tilt the
// view or, too close, to zoom out.
std::string scale_text(const LegendScale& scale, HeightMode mode);

// How many window pixels a unit of height (one unit as built, drawn 4 units
// high) spans on screen at scene point `at`, by the model-view and
// projection matrices of the frame (column-major) and a drawing area of
// `width` x `height`.
float pixels_per_unit(const float modelview[16], const float projection[16], int width, int height,
                      float at_x, float at_y);

// The colour legend of a shaded map, drawn under the height legend: what
// the colours stand for, the ramp of the scale with its ends (and a tick
// between them), and, by share of base, the rule for the hatched counties
// and how many there are. Empty title for the district map.
struct ShadeTick {
    float at; // along the ramp, 0 to 1
    std::string label;
};
struct ShadeText {
    std::string title;
    std::vector<ShadeTick> ticks;
    std::string hatched; // share of base: the hatch's meaning and how many; else empty
};
ShadeText shade_text(const ShadeLegend& legend);

// The legend box's size in pixels for a scale bar of `scale`, with the
// colour legend of `shade` under it.
struct LegendBox {
    int width, height;
};
LegendBox legend_box(const HeightLegend& legend, const LegendScale& scale,
                     const ShadeLegend& shade = ShadeLegend{ShadeMode::districts, 0.0f, 0, 0, {}});

// Margin of the box from the drawing area's corner, in pixels of an
// ordinary screen (all the legend's sizes are drawn at the drawing scale,
// scene/view_state.h).
inline constexpr int LEGEND_MARGIN = 10;
// A smaller drawing area shows no legend: the box, some 330 x 100 pixels,
// would hide a fifth of the map or more.
inline constexpr int LEGEND_MIN_WIDTH = 480;
inline constexpr int LEGEND_MIN_HEIGHT = 360;

// Where the legend box's top-left corner goes, in window pixels from the
// drawing area's top-left corner: the bottom-left corner of `free`, else
// (where the chart lies there) its top-right, top-left, bottom-right; none
// when the chart, in the same pixels, reaches into every corner or the box
// does not fit.
struct LegendPlace {
    int x, y;
};
std::optional<LegendPlace> legend_place(LegendBox box, const AreaRect& free,
                                        std::optional<AreaRect> chart);

// Draws the legend for the camera of the frame being drawn (its matrices
// current), in window pixels of a `width` x `height` drawing area, in a
// corner of `free`, the part of it no panel covers, that the chart leaves
// free (legend_place); nothing where that part is smaller than
// LEGEND_MIN_WIDTH x LEGEND_MIN_HEIGHT, nor while the last count had no
// records (before any is loaded every column is flat and there is no height
// to read).
void draw_height_legend(int width, int height, const AreaRect& free);

} // namespace quorbel
