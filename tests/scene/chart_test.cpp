// The chart overlay on real frames.
#include <gtest/gtest.h>

#include <cstdlib>

#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/renderer.h"
#include "tests/scene/scene_support.h"

namespace quorbel::test {
namespace {

constexpr Rgb RED{255, 0, 0};
constexpr Rgb GREEN{0, 255, 0};
constexpr Rgb CLEAR{160, 160, 160};

// 85% chart over 15% of the clear colour.
Rgb over_clear(const Rgb& chart) {
    const auto mix = [](int c) {
        return static_cast<std::uint8_t>(0.85f * c + 0.15f * 160 + 0.5f);
    };
    return Rgb{mix(chart.r), mix(chart.g), mix(chart.b)};
}

bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

class SceneChart : public SceneGl {
  protected:
    void SetUp() override {
        width_ = 800;
        height_ = 600;
        SceneGl::SetUp();
        park_counties(941, 694);
        BmpLayout map;
        map.pixel = [](int, int) { return Rgb{90, 90, 90}; };
        write_bmp(dir_->path() / "data/maps/lotto_dist.bmp", map);
        // 600 x 400, red below, green above: upright or not shows.
        BmpLayout chart;
        chart.width = 600;
        chart.height = 400;
        chart.pixel = [](int, int y) { return y < 200 ? RED : GREEN; };
        write_bmp(dir_->path() / "data/charts/q7/c2.bmp", chart);
        // The map far away, a few pixels in the middle of the window.
        view_state.zoom_distance = 200000.0f;
        start_renderer();
    }
    // The colour at x, y counted from the bottom-left corner.
    Rgb from_bottom(int x, int y) const { return pixel(x, height_ - 1 - y); }
};

TEST_F(SceneChart, DrawnAtItsOwnSizeFromTheBottomLeftAndMovedByTheOffsets) {
    current_question = 6;
    view_state.display_mode = 2;
    const int swaps = swap_count();
    load_chart();
    EXPECT_EQ(swap_count(), swaps + 1) << "loading a chart presents a frame";
    EXPECT_TRUE(glIsTexture(CHART_TEXTURE));
    GLint tw = 0, th = 0;
    glBindTexture(GL_TEXTURE_2D, CHART_TEXTURE);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
    EXPECT_EQ(tw, 1024);
    EXPECT_EQ(th, 512);

    struct Probe {
        int x, y; // from the bottom-left, offsets included
        Rgb expected;
        const char* what;
    };
    const auto probes = [](int ox, int oy) {
        return std::vector<Probe>{
            {ox + 3, oy + 3, over_clear(RED), "inside the bottom-left corner"},
            {ox + 596, oy + 100, over_clear(RED), "inside the right edge"},
            {ox + 300, oy + 396, over_clear(GREEN), "inside the top edge"},
            {ox + 604, oy + 100, CLEAR, "beyond the right edge"},
            {ox + 300, oy + 404, CLEAR, "above the top edge"},
        };
    };
    for (const Probe& p : probes(0, 0)) {
        EXPECT_TRUE(near(from_bottom(p.x, p.y), p.expected)) << p.what;
    }

    view_state.chart_offset_x = 50;
    view_state.chart_offset_y = 30;
    draw_frame();
    present_frame();
    for (const Probe& p : probes(50, 30)) {
        EXPECT_TRUE(near(from_bottom(p.x, p.y), p.expected)) << "moved: " << p.what;
    }
    EXPECT_TRUE(near(from_bottom(45, 100), CLEAR)) << "left of the moved chart";
    EXPECT_TRUE(near(from_bottom(300, 25), CLEAR)) << "below the moved chart";

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(SceneChart, ReturningToTheMapDeletesTheChart) {
    current_question = 6;
    view_state.display_mode = 2;
    load_chart();
    ASSERT_TRUE(near(from_bottom(10, 10), over_clear(RED)));
    view_state.display_mode = 0;
    load_chart();
    EXPECT_FALSE(glIsTexture(CHART_TEXTURE));
    EXPECT_FALSE(glIsList(CHART_LIST));
    EXPECT_TRUE(near(from_bottom(10, 10), CLEAR));
}

TEST_F(SceneChart, AMissingChartLeavesNoChartAndNoMessage) {
    current_question = 6;
    view_state.display_mode = 2;
    load_chart();
    view_state.display_mode = 3; // q7/c3.bmp does not exist
    load_chart();
    EXPECT_TRUE(message_boxes().empty());
    EXPECT_FALSE(glIsList(CHART_LIST));
    EXPECT_TRUE(near(from_bottom(10, 10), CLEAR));
    current_question = 7; // q8 has no folder at all
    view_state.display_mode = 2;
    load_chart();
    EXPECT_TRUE(near(from_bottom(10, 10), CLEAR));
    EXPECT_TRUE(message_boxes().empty());
}

TEST(SceneChartPath, QuestionAndChartNumbersInThePath) {
    EXPECT_EQ(chart_path(7, 2), "./data/charts/q7/c2.bmp");
    EXPECT_EQ(chart_path(58, 3), "./data/charts/q58/c3.bmp");
}

} // namespace
} // namespace quorbel::test
