/*
 * Builds, measures, places and draws the legend box that explains column heights, marks and county
 * shades. make_height_legend gathers the numbers; legend_text, shade_text and scale_text turn
 * numbers into wording; legend_box measures that wording and legend_place finds a corner for it.
 * draw_height_legend runs these last steps at every frame from the shared height_legend and
 * shade_legend, because the scale bar changes with the camera. Measuring and drawing walk the same
 * rows separately, so a row added or resized in one has to change in the other.
 */
#include "scene/legend.h"

#include <algorithm>
#include <cmath>

#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/marks.h"
#include "scene/text.h"
#include "scene/view_state.h"
#include "survey/geography.h"
#include "tally/compare.h"
#include "tally/figures.h"
#include "tally/tally.h"

namespace quorbel {

namespace {

// Sizes in pixels of an ordinary screen, drawn at the drawing scale
// (scaled_pixels).
constexpr int PADDING = 8;
constexpr float SCALE_MAX_PIXELS =
    40.0f; // tall enough to read, short enough to leave the map alone
// A bar shorter than this is not shown; a hint to tilt the view takes its place.
constexpr float SCALE_MIN_PIXELS = 8.0f;
constexpr int BAR_AREA = 16; // width of the bar and its ticks
constexpr int BAR_GAP = 6;
constexpr float BAR_WIDTH = 6.0f;
constexpr int RAMP_WIDTH = 200; // the colour legend's ramp
constexpr int RAMP_HEIGHT = 10;
constexpr int TICK_LENGTH = 3;
constexpr int RAMP_STEPS = 16; // straight runs of colour, finer than the scale's stops

int px(int pixels) {
    return scaled_pixels(static_cast<float>(pixels));
}
// Keeps the fraction, for bars and lines; px gives whole pixels for text positions and box sizes.
float pxf(float pixels) {
    return pixels * drawing_scale;
}
constexpr Colour BOX = {0.97f, 0.97f, 0.95f, 0.85f}; // paper over the map
constexpr Colour BORDER = {0.25f, 0.25f, 0.25f, 1.0f};
constexpr Colour INK = {0.08f, 0.08f, 0.08f, 1.0f};
constexpr Colour BAR = {0.35f, 0.35f, 0.35f, 1.0f};

std::string county_name(unsigned row) {
    return std::string(county_table[row].name) + " county";
}

std::string counties(std::uint32_t n) {
    return std::to_string(n) + (n == 1 ? " county" : " counties");
}

int line_height() {
    return scene_line_height();
}

// Half the size of a mark's symbol in the legend, in pixels.
constexpr float SYMBOL_HALF = 6.0f;

// The room a mark line's symbols take before its text.
int symbols_width(const LegendMarkLine& m) {
    // A line without symbols still gets the gap, so its text is indented by 6 pixels; one with two
    // symbols starts its text at 2 * 16 + 6 = 38 (ordinary-screen pixels).
    return static_cast<int>(m.symbols.size()) * px(BAR_AREA) + px(BAR_GAP);
}

// The scale row: the bar area and its text, at least a line high.
int scale_row_height(const LegendScale& scale) {
    // Room for the tallest ordinary bar is kept even when the bar is shorter, so the box does not
    // change height as zooming moves the scale from step to step. Only a single unit taller than
    // that makes the row grow. Without a bar the row is one line of text.
    const float bar = std::max(pxf(SCALE_MAX_PIXELS), scale.pixels);
    return scale.value > 0.0f ? std::max(line_height(), static_cast<int>(std::ceil(bar)) + 2)
                              : line_height();
}

// The colour legend's rows under the height legend: its title, the ramp
// with its ticks and their labels, and the hatch's line.
int shade_rows_height(const ShadeText& t) {
    // An empty title means there is no colour legend. Otherwise the sum follows draw_shade_rows
    // step by step, plus the half padding that draw_height_legend leaves above the title.
    if (t.title.empty()) return 0;
    int h = line_height() + px(RAMP_HEIGHT + TICK_LENGTH) + line_height();
    if (!t.hatched.empty()) h += line_height();
    return h + px(PADDING) / 2;
}

std::string figure_label(float value, ShadeMode mode) {
    // Rounds to the nearest whole number, halves away from zero: 12.5 is labelled 13.
    const long n = std::lround(value);
    return mode == ShadeMode::share_of_base ? std::to_string(n) + "%" : std::to_string(n);
}

Colour colour_of(Rgb c) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f};
}

// A square of the hatch, as hatched counties show it.
void draw_hatch_swatch(float x, float y, float side) {
    fill_rectangle(x, y, side, side, colour_of(HATCH_GROUND));
    const Colour line = colour_of(HATCH_LINE);
    const float w = std::max(1.0f, pxf(1.5f));
    for (const float f : {0.25f, 0.5f, 0.75f, 1.0f}) {
        // Each pass draws one diagonal above the main one and its mirror image below it. With a
        // side of 16, the first pass runs from (0, 4) to (4, 0) and from (4, 16) to (16, 4). The
        // last pass is the main diagonal itself, whose mirror image would shrink to a point in the
        // corner, hence the test below: seven evenly spaced lines in all.
        const float d = f * side;
        // Diagonals from the left edge up to the top edge, inside the square.
        draw_line(x, y + d, x + d, y, w, line);
        if (f < 1.0f) draw_line(x + d, y + side, x + side, y + d, w, line);
    }
}

// The colour legend from its top at y; returns the y under it.
int draw_shade_rows(int x, int y, const ShadeText& t) {
    // Each step moves y down by what it drew, in the amounts shade_rows_height adds up.
    draw_scene_text(x, y, t.title, Face::bold, INK);
    y += line_height();
    const float ramp_w = pxf(RAMP_WIDTH), ramp_h = pxf(RAMP_HEIGHT);
    const auto x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    // The ramp is made of plain colours, which a texture still enabled would tint.
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    // Each quad blends between the colours at its two ends, and neighbours share the colour at
    // their common edge, so no seam shows. Step 4 spans 0.25 to 0.3125 of the ramp, which is 50 to
    // 62.5 of its 200 pixels.
    for (int k = 0; k < RAMP_STEPS; ++k) {
        const float a = static_cast<float>(k) / RAMP_STEPS;
        const float b = static_cast<float>(k + 1) / RAMP_STEPS;
        const Colour ca = colour_of(shade_colour(a)), cb = colour_of(shade_colour(b));
        glColor4f(ca.r, ca.g, ca.b, 1.0f);
        glVertex2f(x0 + a * ramp_w, y0);
        glColor4f(cb.r, cb.g, cb.b, 1.0f);
        glVertex2f(x0 + b * ramp_w, y0);
        glVertex2f(x0 + b * ramp_w, y0 + ramp_h);
        glColor4f(ca.r, ca.g, ca.b, 1.0f);
        glVertex2f(x0 + a * ramp_w, y0 + ramp_h);
    }
    glEnd();
    const float line = pxf(1.0f);
    for (const ShadeTick& tick : t.ticks) {
        const float tx = x0 + tick.at * ramp_w;
        draw_line(tx, y0, tx, y0 + ramp_h + pxf(TICK_LENGTH), line, INK);
        const int w = scene_text_width(tick.label, Face::regular);
        // Centres the label under its tick but never starts it left of the ramp. The last label
        // may reach half its width past the right end, within the room legend_box reserves.
        // std::clamp needs its lower bound no greater than the upper, so half a label must not be
        // wider than the ramp.
        const int left = std::clamp(static_cast<int>(tx) - w / 2, x, x + px(RAMP_WIDTH) - w / 2);
        draw_scene_text(left, y + px(RAMP_HEIGHT + TICK_LENGTH), tick.label, Face::regular, INK);
    }
    y += px(RAMP_HEIGHT + TICK_LENGTH) + line_height();
    if (!t.hatched.empty()) {
        // The swatch is 4 pixels lower than a line and starts 2 down, leaving 2 free above and
        // below; it is centred in the bar area like a mark symbol.
        const float side = static_cast<float>(line_height()) - pxf(4.0f);
        draw_hatch_swatch(x0 + pxf(BAR_AREA) / 2 - side / 2, static_cast<float>(y) + pxf(2.0f),
                          side);
        draw_scene_text(x + px(BAR_AREA + BAR_GAP), y, t.hatched, Face::regular, INK);
        y += line_height();
    }
    return y;
}

} // namespace

// What draw_height_legend shows; nothing is drawn while its record count is 0. make_height_legend
// only returns a legend and does not store it here.
HeightLegend height_legend{};

// In district mode the text stays empty, and callers take the empty title to mean that there are
// no shade rows. In both other modes there are at least two ticks, the last one at the ramp's
// right end, which legend_box relies on.
ShadeText shade_text(const ShadeLegend& l) {
    ShadeText t;
    if (l.mode == ShadeMode::districts) return t;
    if (l.mode == ShadeMode::share_of_base) {
        t.title = "Shade: share of " + l.base;
        // Half of the top value stands at the middle of the ramp: a top of 60 gives 0%, 30% and
        // 60%.
        t.ticks = {{0.0f, "0%"},
                   {0.5f, figure_label(l.top / 2, l.mode)},
                   {1.0f, figure_label(l.top, l.mode)}};
        t.hatched =
            "Base under " + std::to_string(l.min_base) + ": hatched (" + counties(l.hatched) + ")";
        return t;
    }
    t.title = "Shade: matching respondents (square-root scale)";
    t.ticks = {{0.0f, "0"}};
    // A tick between the ends where a whole number falls near the middle.
    const float mid = std::round(l.top / 4);
    // On a square-root scale a quarter of the top lies halfway along, as the root of 0.25 is 0.5.
    // The rounded value gets its own exact position: a top of 10 gives 2.5, rounded to 3, a little
    // right of the middle. A top of 1 rounds to 0 and gets no middle tick.
    if (mid >= 1.0f && mid < l.top)
        t.ticks.push_back({shade_position(mid, l.top, l.mode), figure_label(mid, l.mode)});
    t.ticks.push_back({1.0f, figure_label(l.top, l.mode)});
    return t;
}

// Reads figures, comparison and county_table as they stand, so these have to be up to date for the
// same selection before the call. One pass over the counties counts the marks and finds the
// tallest column.
HeightLegend make_height_legend(HeightMode mode) {
    HeightLegend l{};
    l.mode = mode;
    l.records = figures.records;
    l.thresholds = figures.thresholds;
    l.tested =
        mode == HeightMode::difference ? comparison.counties_tested : figures.counties_tested;
    l.base = base_description(figures);
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        // The marks are counted before a county can be skipped below, so the counts for small,
        // above and below do not depend on whether it has a column.
        const CountyMarks marks = county_marks_at(row, mode);
        l.small += marks.small ? 1 : 0;
        l.above += marks.lean == VsState::above ? 1 : 0;
        l.below += marks.lean == VsState::below ? 1 : 0;
        // A county with too small a base has no column, so it is counted here and cannot become
        // the tallest or count among those where B is larger.
        if (marks.too_small) {
            ++l.flagged;
            continue;
        }
        const UnitComparison& c = comparison.county[row];
        // The difference is A minus B, so a negative one means that B has the larger share.
        const bool b_larger = mode == HeightMode::difference && c.difference < 0.0;
        l.b_larger += b_larger ? 1 : 0;
        // A county stands up when it has a match (or, compared, a difference).
        const bool stands = mode == HeightMode::difference ? was_tested(c) && c.difference != 0.0
                                                           : county_table[row].count != 0;
        // If no county passes this test, tallest_row keeps its starting value, and legend_text
        // reads row 0 as "no county".
        if (!stands) continue;
        const float h = county_height(row, mode);
        // Strictly greater, so among equally tall columns the first row stays.
        if (h > l.tallest_height) {
            l.tallest_row = row;
            l.tallest_height = h;
            l.tallest_b_larger = b_larger;
            // The counts are stored beside the height so that the text can quote the shares behind
            // it: both groups when comparing, otherwise matches and base.
            if (mode == HeightMode::difference) {
                l.tallest_count = c.a.count;
                l.tallest_base = c.a.base;
                l.tallest_count_b = c.b.count;
                l.tallest_base_b = c.b.base;
            } else {
                l.tallest_count = county_table[row].count;
                l.tallest_base = figures.county[row].base;
            }
        }
    }
    return l;
}

// The tallest line falls back to a sentence of its own when tallest_row is 0, which also keeps
// county_name from being asked for row 0. Counts have no base to judge, so that mode returns
// without mark lines; each mark line added in the other modes makes the box one line higher.
LegendText legend_text(const HeightLegend& l) {
    LegendText t;
    if (l.mode == HeightMode::count) {
        t.title = "Column height: matching respondents";
        t.tallest = l.tallest_row == 0 ? std::string("No county has a match")
                                       : "Tallest: " + county_name(l.tallest_row) + ", " +
                                             std::to_string(l.tallest_count);
        return t;
    }
    const std::string min_base = std::to_string(l.thresholds.min_base);
    const std::string small_base = std::to_string(l.thresholds.small_base);
    if (l.mode == HeightMode::difference) {
        const auto share = [](std::uint32_t count, std::uint32_t base) {
            return share_text(count, base, READOUT_DECIMALS) + "%";
        };
        t.title = "Column height: difference of shares, A - B (points)";
        // The sign comes from tallest_b_larger and the number from the column height, which is the
        // size of the difference: shares of 20% in A and 32% in B read as -12 points.
        t.tallest = l.tallest_row == 0
                        ? std::string("No county shows a difference")
                        : "Largest: " + county_name(l.tallest_row) + ", " +
                              (l.tallest_b_larger ? "-" : "+") +
                              fixed_text(l.tallest_height, READOUT_DECIMALS) + " points (A " +
                              share(l.tallest_count, l.tallest_base) + ", B " +
                              share(l.tallest_count_b, l.tallest_base_b) + ")";
        // The empty symbol list is deliberate: caps are a colour on the columns, not a mark, so
        // only the text is shown.
        t.marks.push_back({{}, "Dark caps: B's share the larger (" + counties(l.b_larger) + ")"});
        t.marks.push_back({{MarkKind::too_small},
                           "A base under " + min_base + " in either group: no column (" +
                               counties(l.flagged) + ")"});
        if (l.thresholds.small_base > l.thresholds.min_base) {
            t.marks.push_back({{MarkKind::small},
                               "A base under " + small_base + ": small, read with care (" +
                                   counties(l.small) + ")"});
        }
        t.marks.push_back({{MarkKind::above, MarkKind::below},
                           "A above / below B (Fisher, BH 5%): " + std::to_string(l.above) + " / " +
                               std::to_string(l.below)});
        return t;
    }
    t.title = "Column height: share of " + l.base;
    t.tallest = l.tallest_row == 0
                    ? "No county with a base of " + min_base + " or more has a match"
                    : "Tallest: " + county_name(l.tallest_row) + ", " +
                          share_text(l.tallest_count, l.tallest_base, READOUT_DECIMALS) + "% (" +
                          std::to_string(l.tallest_count) + " of " +
                          std::to_string(l.tallest_base) + ")";
    t.marks.push_back(
        {{MarkKind::too_small},
         "Base under " + min_base + ": too small, no column (" + counties(l.flagged) + ")"});
    // Thresholds that coincide leave no base merely small.
    if (l.thresholds.small_base > l.thresholds.min_base) {
        t.marks.push_back(
            {{MarkKind::small},
             "Base under " + small_base + ": small, read with care (" + counties(l.small) + ")"});
    }
    t.marks.push_back({{MarkKind::above, MarkKind::below},
                       "Above / below the rest of the state (Fisher, BH 5%): " +
                           std::to_string(l.above) + " / " + std::to_string(l.below)});
    return t;
}

// Picks the largest value of the series 1, 2, 5, 10, 20 and so on whose bar fits in max_pixels. At
// 4.8 pixels per unit and a limit of 40, 5 units take 24 pixels and 10 would take 48, so the
// result is 5 at 24 pixels. A value of 0 means no bar, and too_close tells scale_text which hint
// to give.
LegendScale legend_scale(float pixels_per_unit, float max_pixels, float min_pixels) {
    // Written as a negation so that a NaN is refused too. Zero arrives here when the view centre
    // is behind the eye or the view is straight down.
    if (!(pixels_per_unit > 0.0f) || !std::isfinite(pixels_per_unit)) return {0.0f, 0.0f, false};
    constexpr float STEPS[] = {1.0f, 2.0f, 5.0f};
    float best = 0.0f;
    for (float decade = 1.0f; decade <= 1.0e6f; decade *= 10.0f) {
        for (float step : STEPS) {
            const float value = step * decade;
            // The values rise from pass to pass, so the last one that fits is the largest.
            if (value * pixels_per_unit <= max_pixels) best = value;
        }
    }
    if (best == 0.0f) {
        // One unit is already taller than the bar may be: shown as it is
        // while the legend can hold it.
        if (pixels_per_unit <= LEGEND_TALLEST_BAR * max_pixels)
            return {1.0f, pixels_per_unit, false};
        return {0.0f, 0.0f, true};
    }
    // Steps lie at most 2.5 times apart, so a bar chosen under a limit of 40 is longer than 16
    // pixels. Only past the end of the series, at 5,000,000, can it fall below a minimum of 8: a
    // unit has then shrunk to almost nothing, as when looking straight down.
    if (best * pixels_per_unit < min_pixels) return {0.0f, 0.0f, false};
    return {best, best * pixels_per_unit, false};
}

std::string scale_text(const LegendScale& scale, HeightMode mode) {
    // Without a bar the row tells the user how to get one: move away when a unit is too tall, tilt
    // when it is too short to see.
    if (scale.value <= 0.0f) {
        return scale.too_close ? "Zoom out (Shift + right drag) to compare heights"
                               : "Tilt the view (right drag) to compare heights";
    }
    const auto n = static_cast<long>(scale.value);
    if (mode == HeightMode::share_of_base)
        return "= " + std::to_string(n) + "% of base at the view centre";
    if (mode == HeightMode::difference)
        return "= " + std::to_string(n) + (n == 1 ? " point" : " points") +
               " of difference at the view centre";
    return "= " + std::to_string(n) + (n == 1 ? " respondent" : " respondents") +
           " at the view centre";
}

// Projects the points at heights 0 and 1 above (at_x, at_y) and returns their distance in the
// window. The matrices are in OpenGL's column order, so mv[4 + r] is row r of the second column,
// and the height stretch is already in mv. Seen from the side at a distance of 1000, a unit drawn
// 4 high under a frustum with near 4 and top 1 covers 4 * 4 / 1000 * 300 = 4.8 pixels of a window
// 600 high.
float pixels_per_unit(const float mv[16], const float p[16], int width, int height, float at_x,
                      float at_y) {
    auto window = [&](float z, float& wx, float& wy) {
        float eye[4];
        for (int r = 0; r < 4; ++r)
            eye[r] = mv[r] * at_x + mv[4 + r] * at_y + mv[8 + r] * z + mv[12 + r];
        float clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
        if (!(clip[3] > 0.0f)) return false; // behind the eye
        // From -1..1 to window pixels; y is turned over so that it counts from the top.
        wx = (clip[0] / clip[3] + 1.0f) * 0.5f * static_cast<float>(width);
        wy = (1.0f - clip[1] / clip[3]) * 0.5f * static_cast<float>(height);
        return true;
    };
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!window(0.0f, x0, y0) || !window(1.0f, x1, y1)) return 0.0f;
    return std::hypot(x1 - x0, y1 - y0);
}

// The box is as wide as its widest row and as high as all rows together, plus the padding on both
// sides. It needs the same scale and shade legend that are then drawn, or the text would run over
// the border.
LegendBox legend_box(const HeightLegend& legend, const LegendScale& scale,
                     const ShadeLegend& shade) {
    const LegendText t = legend_text(legend);
    int width =
        std::max(scene_text_width(t.title, Face::bold), scene_text_width(t.tallest, Face::regular));
    int height = 2 * line_height() + scale_row_height(scale);
    // The hint shown in place of a bar starts at the left edge, so nothing is added for it.
    const int scale_width = scale.value > 0.0f ? px(BAR_AREA + BAR_GAP) : 0;
    width = std::max(width,
                     scale_width + scene_text_width(scale_text(scale, legend.mode), Face::regular));
    for (const LegendMarkLine& m : t.marks) {
        width = std::max(width, symbols_width(m) + scene_text_width(m.text, Face::regular));
        height += line_height();
    }
    const ShadeText s = shade_text(shade);
    if (!s.title.empty()) {
        // The last label is counted in full although only half of it passes the ramp's end. The
        // hatch line counts even when its text is empty, which adds no more than its indent.
        width = std::max({width, scene_text_width(s.title, Face::bold),
                          px(RAMP_WIDTH) + scene_text_width(s.ticks.back().label, Face::regular),
                          px(BAR_AREA + BAR_GAP) + scene_text_width(s.hatched, Face::regular)});
        height += shade_rows_height(s);
    }
    return {width + 2 * px(PADDING), height + 2 * px(PADDING)};
}

// Takes the first corner where the box lies wholly in the free part and clear of the chart; with
// none left the legend is not drawn at all. All coordinates count from the top-left of the drawing
// area.
std::optional<LegendPlace> legend_place(LegendBox box, const AreaRect& free,
                                        std::optional<AreaRect> chart) {
    const int margin = px(LEGEND_MARGIN);
    const int left = free.x + margin, right = free.x + free.width - margin - box.width;
    const int top = free.y + margin, bottom = free.y + free.height - margin - box.height;
    // The bottom-left corner first: at the start view the map shows no
    // county there, and its own key of the districts lies at the bottom
    // right, which comes last.
    const LegendPlace corners[] = {{left, bottom}, {right, top}, {left, top}, {right, bottom}};
    for (const LegendPlace& at : corners) {
        // Needed because a box too large for the free part gives corners outside it: 320 wide in a
        // free part from 200 to 500, the left corner ends past 500 and the right one starts before
        // 200.
        if (at.x < free.x || at.y < free.y || at.x + box.width > free.x + free.width ||
            at.y + box.height > free.y + free.height)
            continue;
        // Overlap needs both directions at once, and edges that merely touch are allowed.
        if (chart && at.x < chart->x + chart->width && chart->x < at.x + box.width &&
            at.y < chart->y + chart->height && chart->y < at.y + box.height)
            continue;
        return at;
    }
    return std::nullopt;
}

// Expects the frame's camera to be in the current matrices. Everything that may give up comes
// before begin_screen_drawing, so that call is matched by end_screen_drawing on every path.
void draw_height_legend(int width, int height, const AreaRect& free) {
    if (free.width < px(LEGEND_MIN_WIDTH) || free.height < px(LEGEND_MIN_HEIGHT) ||
        height_legend.records == 0 || !scene_text_loaded())
        return;
    refresh_scene_text();
    // Read before screen drawing begins, while the matrices still describe the scene and not the
    // window.
    float mv[16], proj[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    const ViewState& v = view_state;
    const LegendScale scale =
        legend_scale(pixels_per_unit(mv, proj, width, height, v.view_target.x, v.view_target.y),
                     pxf(SCALE_MAX_PIXELS), pxf(SCALE_MIN_PIXELS));
    const LegendText t = legend_text(height_legend);
    const LegendBox box = legend_box(height_legend, scale, shade_legend);
    // Never under the chart: where a chart lies, another corner.
    std::optional<AreaRect> chart;
    // A ChartPlace counts y upward from the bottom and an AreaRect downward from the top: in a
    // window 600 high, a chart 200 high at y 20 has its top at 600 - 20 - 200 = 380.
    if (const std::optional<ChartPlace> c = chart_place(free))
        chart = AreaRect{c->x, height - c->y - c->height, c->width, c->height};
    const std::optional<LegendPlace> place = legend_place(box, free, chart);
    if (!place) return;

    begin_screen_drawing(width, height);
    const auto x0 = static_cast<float>(place->x);
    const auto y0 = static_cast<float>(place->y);
    fill_rectangle(x0, y0, static_cast<float>(box.width), static_cast<float>(box.height), BOX);
    const float bw = static_cast<float>(box.width), bh = static_cast<float>(box.height);
    const float line = pxf(1.0f), half = line / 2;
    // Each border line runs half its width inside the edge, so that the whole line stays within
    // the box.
    draw_line(x0, y0 + half, x0 + bw, y0 + half, line, BORDER);
    draw_line(x0, y0 + bh - half, x0 + bw, y0 + bh - half, line, BORDER);
    draw_line(x0 + half, y0, x0 + half, y0 + bh, line, BORDER);
    draw_line(x0 + bw - half, y0, x0 + bw - half, y0 + bh, line, BORDER);

    const int x = place->x + px(PADDING);
    int y = place->y + px(PADDING);
    const int bar_area = px(BAR_AREA), bar_gap = px(BAR_GAP);
    draw_scene_text(x, y, t.title, Face::bold, INK);
    y += line_height();
    draw_scene_text(x, y, t.tallest, Face::regular, INK);
    y += line_height();
    const int row = scale_row_height(scale);
    if (scale.value > 0.0f) {
        // The bar stands on the row's foot, as a column stands on the map.
        const float foot = static_cast<float>(y + row) - line;
        const float bar_x = static_cast<float>(x + bar_area / 2);
        const float bar_width = pxf(BAR_WIDTH);
        fill_rectangle(bar_x - bar_width / 2, foot - scale.pixels, bar_width, scale.pixels, BAR);
        draw_line(static_cast<float>(x), foot + half, static_cast<float>(x + bar_area), foot + half,
                  line, INK);
        draw_line(static_cast<float>(x), foot - scale.pixels + half,
                  static_cast<float>(x + bar_area), foot - scale.pixels + half, line, INK);
        // Centred on the bar's middle, then kept inside the row. The clamp's bounds are in order
        // because scale_row_height never returns less than a line.
        const int text_y = static_cast<int>(foot - scale.pixels / 2) - line_height() / 2;
        draw_scene_text(x + bar_area + bar_gap, std::clamp(text_y, y, y + row - line_height()),
                        scale_text(scale, height_legend.mode), Face::regular, INK);
    } else {
        draw_scene_text(x, y, scale_text(scale, height_legend.mode), Face::regular, INK);
    }
    y += row;
    for (const LegendMarkLine& m : t.marks) {
        const float cy = static_cast<float>(y + line_height() / 2);
        // Symbols stand side by side, each centred in its own bar area, which matches the width
        // symbols_width gives to the text's start.
        for (std::size_t i = 0; i < m.symbols.size(); ++i) {
            const float cx = static_cast<float>(x + static_cast<int>(i) * bar_area + bar_area / 2);
            draw_mark_symbol(m.symbols[i], cx, cy, pxf(SYMBOL_HALF));
        }
        draw_scene_text(x + symbols_width(m), y, m.text, Face::regular, INK);
        y += line_height();
    }
    const ShadeText shade = shade_text(shade_legend);
    // The half padding set above the title is already counted in shade_rows_height.
    if (!shade.title.empty()) draw_shade_rows(x, y + px(PADDING) / 2, shade);
    end_screen_drawing();
}

} // namespace quorbel
