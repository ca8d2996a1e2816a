// The chart pictures: the current question's answers among the loaded
// respondents who meet the demographic criteria, drawn by the program into
// an RGB picture (the ImageBuffer the BMP reader fills), for the chart
// overlay and for `quorbel-cli chart`.
//
//   chart 1  the answers statewide: a bar per answer with count and share;
//   chart 2  the answer shares in each lottery district (and statewide) as
//            100% bars, with a legend;
//   chart 3  the same by gender and by birth-year class.
//
// Each is titled with the question, says what it counts (how many
// respondents answered and how many did not, which criteria) and shows a
// plain "No respondents" picture when the selection is empty. Shares are of
// those who answered (tally/figures.h). Charts 2 and 3 give every row its
// n, and rows for the respondents of no district and of no stated gender
// or birth year when there are any; a row whose n is small is marked, one
// too small for shares gets no bar (base_thresholds), and a line under the
// axis explains the marks; chart 1 says so of its one base in its summary. Drawing goes in two
// steps: layout_chart places every text and rectangle (what tests read the numbers back from),
// paint_chart fills the pixels.
//
// Owns no state of its own; the fonts are the font module's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/picture/font.h"
#include "scene/picture/image.h"
#include "scene/picture/raster.h"
#include "tally/tally.h"

namespace quorbel {

// The full chart picture is this wide and at most this high (less when its
// content ends early: few answers, no respondents); its smallest text is 12
// pixels high. quorbel-cli chart draws it at this size.
inline constexpr int CHART_WIDTH = 620;
inline constexpr int CHART_HEIGHT = 440;

// The size a chart is laid out at: its width, the height it should keep
// to and the most it may take when its content needs more (long labels
// wrapped to a narrow column), and the drawing scale its sizes are drawn
// at (2 on a HiDPI screen).
struct ChartFrame {
    int width;
    int height;
    int max_height;
    float scale;
};
inline constexpr ChartFrame FULL_CHART_FRAME{CHART_WIDTH, CHART_HEIGHT, CHART_HEIGHT, 1.0f};

// In the viewer a chart takes about half the drawing area's width and half
// its height, so the map stays in view beside and above it: at the default
// window (a drawing area of about 620 x 540) about 380 x 300 pixels, its
// text shrunk by a tenth at most (the smallest 11 pixels high); never
// narrower or lower than the least sizes here, nor larger than the full
// chart; all of it times the drawing scale. A chart whose text needs more
// height (long labels wrapped to the narrower columns) takes it, up to the
// full chart's.
inline constexpr float CHART_AREA_WIDTH = 0.5f;
inline constexpr float CHART_AREA_HEIGHT = 0.5f;
inline constexpr int CHART_LEAST_WIDTH = 380;
inline constexpr int CHART_LEAST_HEIGHT = 260;
ChartFrame chart_frame_for(int area_width, int area_height, float scale);

enum class ChartKind : std::uint8_t { statewide = 1, districts = 2, demographics = 3 };
inline constexpr unsigned CHART_KINDS = 3;

// What a text or rectangle of a layout is.
enum class ChartPart : std::uint8_t {
    title,          // a line of the question's text
    summary,        // what the chart shows and how many respondents it counts
    criteria,       // a line naming the demographic criteria (or that none is set)
    answer_label,   // chart 1: a line of an answer's label (slot)
    answer_value,   // chart 1: "count (share%)" of an answer (slot)
    group_heading,  // chart 3: "Gender", "Birth year"
    row_label,      // charts 2, 3: the row's name
    row_count,      // charts 2, 3: "n=..." of a row
    row_empty,      // charts 2, 3: "no respondents" in a row without any
    row_mark,       // charts 2, 3: the mark of a row with a small or too small base
    row_too_small,  // charts 2, 3: "too few for shares" in place of a too small row's bar
    mark_note,      // charts 2, 3: a mark and what it means, under the axis
    segment_share,  // charts 2, 3: "share%" inside a bar segment (slot)
    legend_label,   // charts 2, 3: a line of an answer's label in the legend (slot)
    axis_tick,      // a share on the axis
    no_respondents, // the empty picture's heading
    no_respondents_reason,
    note,          // chart 1: which answer the map shows
    bar,           // chart 1: an answer's bar (slot)
    segment,       // charts 2, 3: an answer's part of a row's bar (slot)
    legend_swatch, // charts 2, 3: an answer's colour in the legend (slot)
    grid,          // a grid line at an axis tick
    axis,          // the axis line
};

// Which row of charts 2 and 3 a part belongs to.
enum class ChartGroup : std::uint8_t { none, state, district, gender, birth_year };

struct ChartText {
    ChartPart part;
    ChartGroup group;
    int key;  // district row, or position in GENDER_ITEMS / BIRTH_YEAR_CLASSES; else 0
    int slot; // answer slot, or -1
    std::string text;
    TextStyle style;
    Rgb colour;
    int x, baseline;              // pen start and baseline, from the top-left corner
    int left, top, width, height; // the box the text takes
};

struct ChartRect {
    ChartPart part;
    ChartGroup group;
    int key;
    int slot;
    int x, y, w, h; // from the top-left corner
    Rgb colour;
};

struct ChartLayout {
    int width = 0, height = 0;
    Rgb background{};
    std::vector<ChartText> texts;
    std::vector<ChartRect> rects;
};

// Places the picture of `kind` for the counts of one question under the
// demographic criteria of `filter` and `groups` (the question's criterion,
// when set, marks the answer the map shows, or every answer of its group),
// in `frame`. `stored_records` tells an empty store from an empty
// selection. Precondition: the fonts are loaded.
ChartLayout layout_chart(ChartKind kind, const QuestionCounts& counts,
                         const SelectionFilter& filter, const AnswerGroups& groups,
                         std::uint32_t stored_records, const ChartFrame& frame = FULL_CHART_FRAME);

// Fills `image` (released first) with the layout's pixels. False when the
// memory cannot be had; the image is then empty.
bool paint_chart(const ChartLayout& layout, ImageBuffer& image);

// The whole picture of chart `chart` (1 to 3) of catalogue row `question`,
// counted from the record store under the demographic criteria of `filter`
// and `groups`. False
// with `error` set when the fonts cannot be loaded, a number is out of range
// or memory runs out; the image is then empty.
bool draw_chart(std::size_t question, unsigned chart, const SelectionFilter& filter,
                const AnswerGroups& groups, ImageBuffer& image, std::string* error = nullptr,
                const ChartFrame& frame = FULL_CHART_FRAME);

// "1,234": a count with thousands separated.
std::string format_count(std::uint32_t n);

} // namespace quorbel
