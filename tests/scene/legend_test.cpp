// Column heights by count and by share of the base, the small-base flag,
// and the height legend's contents: what it says the tallest column is, its
// scale and its flag line, after every rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "scene/chart.h"
#include "scene/legend.h"
#include "scene/scene.h"
#include "scene/text.h"
#include "scene/view_state.h"
#include "shell/menu.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/compare.h"
#include "tally/tally.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"

namespace quorbel {
namespace {

constexpr HeightMode COUNT = HeightMode::count;
constexpr HeightMode SHARE = HeightMode::share_of_base;

TEST(ColumnHeight, ByCountOrByShareOfTheBase) {
    const struct {
        std::uint16_t count;
        std::uint32_t base;
        HeightMode mode;
        float height;
        bool flagged;
        const char* catches;
    } cases[] = {
        {21, 35, COUNT, 21.0f, false, "the count as the map has always shown it"},
        {0, 35, COUNT, EMPTY_COLUMN_HEIGHT, false, "an empty county as a flat cap"},
        {1, 1, COUNT, 1.0f, false, "a small base flagged by count, where it means nothing"},
        {21, 35, SHARE, 60.0f, false, "the share of the state instead of the base"},
        {35, 35, SHARE, 100.0f, false, "count = base short of 100"},
        {10, 10, SHARE, 100.0f, false, "a base of exactly 10 flagged"},
        {9, 9, SHARE, EMPTY_COLUMN_HEIGHT, true, "9 of 9 drawn as a sure 100%"},
        {1, 1, SHARE, EMPTY_COLUMN_HEIGHT, true, "1 of 1 drawn as a sure 100%"},
        {0, 0, SHARE, EMPTY_COLUMN_HEIGHT, true, "a division by a base of 0"},
        {0, 500, SHARE, EMPTY_COLUMN_HEIGHT, false, "0 of a large base as more than flat"},
        {1, 3000, SHARE, static_cast<float>(100.0 / 3000.0), false, "a share below 1 lost"},
    };
    for (const auto& c : cases) {
        const UnitFigures u = unit_figures(c.count, c.base, 0, DEFAULT_BASE_THRESHOLDS);
        EXPECT_FLOAT_EQ(column_height(c.count, u, c.mode), c.height) << c.catches;
        EXPECT_EQ(is_flagged(u, c.mode), c.flagged) << c.catches;
    }
}

// Records for county `row`: `yes` answering Q1 = 1 and `no` answering 2.
void add(unsigned row, int yes, int no) {
    for (int i = 0; i < yes + no; ++i)
        record_store.records[record_store.record_count++] = test::record_in(row, i < yes ? 1 : 2);
}

std::string county(unsigned row) {
    return std::string(county_table[row].name) + " county";
}

// The legend of a few counties in both modes: the tallest by count is the
// largest count, the tallest by share the largest share of a base of 10
// or more, never a flagged county's; ties go to the lower row.
TEST(HeightLegend, NamesTheTallestColumnInEitherMode) {
    test::start_program();
    add(5, 30, 70); // 30 of 100: the most matches, a low share
    add(9, 21, 14); // 21 of 35: the highest share of a sure base
    add(7, 1, 0);   // 1 of 1: the highest share, but flagged
    add(3, 7, 13);  // 7 of 20
    add(4, 30, 0);  // county 5's 30 matches from a lower row: the tie's winner
    headless::menu_command(CMD_REBUILD_SCENE);
    HeightLegend l = height_legend;
    EXPECT_EQ(l.mode, COUNT);
    EXPECT_EQ(l.tallest_row, 4u) << "a tie goes to the lower row";
    EXPECT_EQ(l.tallest_count, 30u);
    EXPECT_EQ(l.records, 186u);
    LegendText t = legend_text(l);
    EXPECT_EQ(t.title, "Column height: matching respondents");
    EXPECT_EQ(t.tallest, "Tallest: " + county(4) + ", 30");
    EXPECT_TRUE(t.marks.empty()) << "no marks by count";

    record_store.record_count -= 30; // county 4 goes: by share it would win outright
    headless::menu_command(CMD_HEIGHT_BY_SHARE);
    l = height_legend;
    EXPECT_EQ(l.mode, SHARE) << "the legend follows the height command's rebuild";
    EXPECT_EQ(l.tallest_row, 9u) << "21 of 35 beats 1 of 1 (flagged) and 30 of 100";
    EXPECT_FLOAT_EQ(l.tallest_height, 60.0f);
    EXPECT_EQ(l.flagged, 254u - 3u) << "every county with a base under 10, 0 included";
    EXPECT_EQ(l.small, 1u) << "county 3's base of 20";
    t = legend_text(l);
    EXPECT_EQ(t.title, "Column height: share of those who answered Q1");
    EXPECT_EQ(t.tallest, "Tallest: " + county(9) + ", 60.0% (21 of 35)");
    ASSERT_EQ(t.marks.size(), 3u);
    EXPECT_EQ(t.marks[0].text, "Base under 10: too small, no column (251 counties)");
    EXPECT_EQ(t.marks[1].text, "Base under 30: small, read with care (1 county)");
    // By exact fractions county 9's 21 of 35 against the rest's 38 of 121
    // has p = 0.0029, county 5's 30 of 100 against 29 of 56 p = 0.0097:
    // Benjamini-Hochberg over the 4 counties with a base keeps both.
    EXPECT_EQ(t.marks[2].text, "Above / below the rest of the state (Fisher, BH 5%): 1 / 1");
    EXPECT_EQ(l.tested, 4u);
    EXPECT_EQ(t.marks[2].symbols, (std::vector<MarkKind>{MarkKind::above, MarkKind::below}));

    // Another answer rebuilds the legend: by share the 70 of 100 of county 5.
    set_answer_filter(2);
    build_scene();
    EXPECT_EQ(height_legend.tallest_row, 5u);
    EXPECT_EQ(legend_text(height_legend).tallest, "Tallest: " + county(5) + ", 70.0% (70 of 100)");
    headless::menu_command(CMD_HEIGHT_BY_COUNT);
    EXPECT_EQ(legend_text(height_legend).tallest, "Tallest: " + county(5) + ", 70");
}

// Compared: the largest difference of the counties whose bases are not
// too small, its sign, the two shares, and the marks of the comparison.
TEST(HeightLegend, NamesTheLargestDifferenceWhenComparing) {
    test::start_program();
    // County `row`: men and women answering Q1 Yes or No.
    const auto people = [](unsigned row, int men_yes, int men_no, int women_yes, int women_no) {
        const int counts[4] = {men_yes, men_no, women_yes, women_no};
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < counts[k]; ++i) {
                RespondentRecord r = test::record_in(row, k % 2 == 0 ? 1 : 2);
                store_field(r, Field::GEND, k < 2 ? 1 : 2);
                record_store.records[record_store.record_count++] = r;
            }
        }
    };
    people(5, 30, 10, 10, 30); // A 75 %, B 25 %: +50 points
    people(9, 5, 15, 16, 4);   // A 25 %, B 80 %: -55 points, the largest
    people(3, 2, 2, 6, 6);     // A's base of 4 too small
    store_field(selection_filter, Field::GEND, 1);
    headless::menu_command(CMD_COMPARE);
    store_field(compare_state.b_filter, Field::GEND, 2);
    headless::menu_command(CMD_REBUILD_SCENE);
    const HeightLegend& l = height_legend;
    EXPECT_EQ(l.mode, HeightMode::difference);
    EXPECT_EQ(l.tallest_row, 9u);
    EXPECT_FLOAT_EQ(l.tallest_height, 55.0f);
    EXPECT_EQ(l.flagged, 252u) << "every county but 5 and 9 has a base under 10 in a group";
    EXPECT_EQ(l.tested, 3u) << "county 3 has bases in both groups, however small";
    const LegendText t = legend_text(l);
    EXPECT_EQ(t.title, "Column height: difference of shares, A - B (points)");
    EXPECT_EQ(t.tallest, "Largest: " + county(9) + ", -55.0 points (A 25.0%, B 80.0%)");
    ASSERT_EQ(t.marks.size(), 4u);
    EXPECT_EQ(t.marks[0].text, "Dark caps: B's share the larger (1 county)");
    EXPECT_EQ(t.marks[1].text, "A base under 10 in either group: no column (252 counties)");
    EXPECT_EQ(t.marks[3].text, "A above / below B (Fisher, BH 5%): 1 / 1");
    EXPECT_FLOAT_EQ(county_height(5, HeightMode::difference), 50.0f);
    EXPECT_FLOAT_EQ(county_height(3, HeightMode::difference), EMPTY_COLUMN_HEIGHT);
}

TEST(HeightLegend, SaysWhenNoColumnStandsUp) {
    test::start_program();
    add(7, 1, 0);  // a match only in a flagged county
    add(8, 0, 12); // a sure base without a match
    headless::menu_command(CMD_REBUILD_SCENE);
    EXPECT_EQ(height_legend.tallest_row, 7u);
    headless::menu_command(CMD_HEIGHT_BY_SHARE);
    EXPECT_EQ(height_legend.tallest_row, 0u);
    EXPECT_EQ(legend_text(height_legend).tallest,
              "No county with a base of 10 or more has a match");
    EXPECT_EQ(legend_text(height_legend).marks.at(0).text,
              "Base under 10: too small, no column (253 counties)");
    set_answer_filter(3); // nobody answered 3; the command rebuilds
    headless::menu_command(CMD_HEIGHT_BY_COUNT);
    EXPECT_EQ(legend_text(height_legend).tallest, "No county has a match");
    EXPECT_EQ(height_legend.records, 13u);
}

// The scale bar: the largest 1, 2 or 5 times a power of ten that stands at
// most as tall as the bar may be, or none where heights show too little.
TEST(HeightLegend, ScaleIsARoundHeightThatFits) {
    const struct {
        float pixels_per_unit;
        float value;
        const char* catches;
    } cases[] = {
        {1.0f, 50.0f, "a value taller than the bar"},
        {1.1f, 50.0f, "100 at 110 pixels"},
        {3.0f, 20.0f, "a round value other than 1, 2 or 5"},
        {0.05f, 1000.0f, "the decades above 100"},
        {0.5f, 100.0f, "100 at 50 pixels taken for too tall"},
        {7.0f, 5.0f, "5 at 35 pixels"},
        {0.0f, 0.0f, "straight from above no height shows"},
        {1.0e-4f, 500000.0f, "the largest decades"},
        {1.0e-7f, 0.0f, "a bar shorter than the least that reads"},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, "a camera behind the point"},
        {100.0f, 1.0f, "close up, one unit taller than the bar gone from the legend"},
        {180.0f, 1.0f, "one unit as tall as the legend can hold"},
        {181.0f, 0.0f, "a bar taller than the legend can hold"},
    };
    for (const auto& c : cases) {
        const LegendScale s = legend_scale(c.pixels_per_unit, 60.0f, 8.0f);
        EXPECT_EQ(s.value, c.value) << c.catches;
        if (c.value > 0) {
            EXPECT_FLOAT_EQ(s.pixels, c.value * c.pixels_per_unit) << c.catches;
        }
        EXPECT_EQ(s.too_close, c.pixels_per_unit > 180.0f) << c.catches;
    }
    EXPECT_EQ(scale_text({50.0f, 50.0f, false}, COUNT), "= 50 respondents at the view centre");
    EXPECT_EQ(scale_text({1.0f, 30.0f, false}, COUNT), "= 1 respondent at the view centre");
    EXPECT_EQ(scale_text({20.0f, 40.0f, false}, SHARE), "= 20% of base at the view centre");
    EXPECT_EQ(scale_text({0.0f, 0.0f, false}, COUNT),
              "Tilt the view (right drag) to compare heights");
    EXPECT_EQ(scale_text({0.0f, 0.0f, true}, COUNT),
              "Zoom out (Shift + right drag) to compare heights");
}

// On a HiDPI screen the window system's scale reaches the legend with the
// size report: its text is rasterised at twice the size and its box is
// twice as large, as the chart's frame is.
TEST(HeightLegend, IsDrawnAtTheDrawingScale) {
    test::start_program();
    add(5, 30, 70);
    headless::resize(1024, 768);
    headless::menu_command(CMD_REBUILD_SCENE);
    const LegendScale none{0.0f, 0.0f, false};
    ASSERT_EQ(scene_text_pixels(), SCENE_TEXT_SIZE);
    const LegendBox normal = legend_box(height_legend, none);
    const ChartFrame frame = viewer_chart_frame();

    headless::set_drawing_scale(2.0f);
    headless::resize(2048, 1536);
    EXPECT_EQ(drawing_scale, 2.0f);
    headless::paint(); // the frame's legend makes the atlas anew
    EXPECT_EQ(scene_text_pixels(), 2 * SCENE_TEXT_SIZE);
    const LegendBox scaled = legend_box(height_legend, none);
    EXPECT_NEAR(scaled.width, 2 * normal.width, 6);
    EXPECT_NEAR(scaled.height, 2 * normal.height, 6);
    EXPECT_EQ(viewer_chart_frame().width, 2 * frame.width);
    EXPECT_EQ(viewer_chart_frame().scale, 2.0f);

    headless::set_drawing_scale(0.5f); // no scale below 1
    headless::resize(1024, 768);
    EXPECT_EQ(drawing_scale, 1.0f);
}

// The legend goes to the first corner of the part no panel covers that
// the chart leaves free: bottom left, top right, top left, bottom right;
// none when the chart reaches all four.
TEST(HeightLegend, TakesACornerTheChartLeavesFree) {
    const LegendBox box{300, 100};
    constexpr int W = 800, H = 600, M = LEGEND_MARGIN;
    const AreaRect whole{0, 0, W, H};
    // A panel over the left 200 pixels and the top 50.
    const AreaRect right_part{200, 50, W - 200, H - 50};
    const struct {
        AreaRect free;
        std::optional<AreaRect> chart;
        std::optional<LegendPlace> place;
        const char* catches;
    } cases[] = {
        {whole, std::nullopt, LegendPlace{M, H - M - 100}, "no chart: not the bottom left"},
        {whole, AreaRect{0, 300, 400, 300}, LegendPlace{W - M - 300, M},
         "under a chart at its place"},
        {whole, AreaRect{0, 0, 400, 600}, LegendPlace{W - M - 300, M}, "a tall chart on the left"},
        {whole, AreaRect{320, 0, 480, 600}, LegendPlace{M, H - M - 100}, "a chart on the right"},
        {whole, AreaRect{0, 0, 800, 300}, LegendPlace{M, H - M - 100}, "a chart along the top"},
        {whole, AreaRect{0, 250, 800, 350}, LegendPlace{W - M - 300, M},
         "a chart along the bottom"},
        {whole, AreaRect{0, 0, 800, 600}, std::nullopt, "a chart over the whole area"},
        {whole, AreaRect{M + 299, H - M - 100, 10, 10}, LegendPlace{W - M - 300, M},
         "a chart that touches the box by one pixel"},
        {whole, AreaRect{M + 300, H - M - 100, 10, 10}, LegendPlace{M, H - M - 100},
         "a chart beside the box taken for one on it"},
        {right_part, std::nullopt, LegendPlace{200 + M, H - M - 100},
         "the free part's corner, not the area's, under the panel"},
        {right_part, AreaRect{200, 300, 400, 300}, LegendPlace{W - M - 300, 50 + M},
         "the free part's top right, below the panel along the top"},
        {right_part, AreaRect{0, 0, 450, 600}, LegendPlace{W - M - 300, 50 + M},
         "a chart partly under the panel"},
    };
    for (const auto& c : cases) {
        const std::optional<LegendPlace> got = legend_place(box, c.free, c.chart);
        ASSERT_EQ(got.has_value(), c.place.has_value()) << c.catches;
        if (got) {
            EXPECT_EQ(got->x, c.place->x) << c.catches;
            EXPECT_EQ(got->y, c.place->y) << c.catches;
        }
    }
    EXPECT_FALSE(legend_place(box, AreaRect{0, 0, 200, 600}, std::nullopt))
        << "an area narrower than the box";
    EXPECT_FALSE(legend_place(box, AreaRect{500, 0, 300, 600}, std::nullopt))
        << "a free part narrower than the box and its margins";
}

// A unit of height on screen, by the frame's own matrices: none straight
// from above at the view centre, more the closer and the more tilted.
TEST(HeightLegend, PixelsPerUnitFollowTheCamera) {
    // Model-view: the eye 100 units from a point, looking along -z at the
    // scene's x-y plane turned upright (heights along the screen's y).
    float mv[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -100, 1};
    // A projection that puts eye point (x, y, -d) at (x / d, y / d).
    const float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0};
    // 200 x 200 pixels: a unit at distance 100 spans 0.01 x 100 pixels.
    EXPECT_FLOAT_EQ(pixels_per_unit(mv, p, 200, 200, 0.0f, 0.0f), 1.0f);
    mv[14] = -50.0f;
    EXPECT_FLOAT_EQ(pixels_per_unit(mv, p, 200, 200, 0.0f, 0.0f), 2.0f) << "twice as close";
    // Straight from above: heights point at the eye and span nothing.
    const float down[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1};
    EXPECT_NEAR(pixels_per_unit(down, p, 200, 200, 0.0f, 0.0f), 0.0f, 0.05f);
    // A point behind the eye has no place on screen.
    const float behind[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 100, 1};
    EXPECT_EQ(pixels_per_unit(behind, p, 200, 200, 0.0f, 0.0f), 0.0f);
}

} // namespace
} // namespace quorbel
