// The chart overlay on real frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/picture/chart_picture.h"
#include "scene/picture/font.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "survey/store.h"
#include "tally/groups.h"
#include "tests/scene/scene_support.h"

namespace quorbel::test {
namespace {

constexpr Rgb RED{255, 0, 0};
constexpr Rgb GREEN{0, 255, 0};
// The literal 160 in over_clear stands for this same colour, so the two have to change together.
constexpr Rgb CLEAR{160, 160, 160};

// 85% chart over 15% of the clear colour.
Rgb over_clear(const Rgb& chart) {
    // Adding 0.5 rounds, because the cast cuts off the fraction. A channel of 255 gives 216.75 +
    // 24 + 0.5 = 241.25, stored as 241, and a channel of 0 gives 24, so red is expected as 241,
    // 24, 24.
    const auto mix = [](int c) {
        return static_cast<std::uint8_t>(0.85f * c + 0.15f * 160 + 0.5f);
    };
    return Rgb{mix(chart.r), mix(chart.g), mix(chart.b)};
}

// Blending and texture filtering may round differently from one OpenGL driver to another, so each
// channel may be off by up to 2. The differences are taken as int and can go below zero before
// abs.
bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

class SceneChart : public SceneGl {
  protected:
    void SetUp() override {
        // A window of 800 x 600 leaves room to the right of and above a 600 x 400 chart, even when
        // it is moved by 50 and 30, so the points just beyond its edges can still be read.
        width_ = 800;
        height_ = 600;
        SceneGl::SetUp();
        park_counties(941, 694);
        BmpLayout map;
        map.pixel = [](int, int) { return Rgb{90, 90, 90}; };
        // The map and the chart picture are written before the renderer starts, so both are in
        // place for whatever loads them.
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
    EXPECT_EQ(chart_source(), ChartSource::supplied)
        << "a supplied picture goes before the drawn chart";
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

    // Panels over the drawing area (as on Windows): a column at the left
    // and a strip along the bottom. The offsets count from the bottom left
    // corner of what they leave free.
    covering_panels() = {{0, 0, 60, height_}, {60, height_ - 40, width_ - 60, 40}};
    draw_frame();
    present_frame();
    for (const Probe& p : probes(110, 70)) {
        EXPECT_TRUE(near(from_bottom(p.x, p.y), p.expected)) << "beside the panels: " << p.what;
    }
    EXPECT_TRUE(near(from_bottom(105, 100), CLEAR)) << "on the panel's side";

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(SceneChart, AChartTallerThanTheFreePartKeepsItsTopInView) {
    current_question = 6;
    view_state.display_mode = 2;
    // A strip of 250 rows along the bottom (a docked panel under the
    // drawing area) leaves 350 rows free for the 400-row chart: it starts
    // 50 rows below the free part, its top at the free part's top.
    covering_panels() = {{0, height_ - 250, width_, 250}};
    load_chart();
    const std::optional<ChartPlace> place = chart_place();
    ASSERT_TRUE(place);
    EXPECT_EQ(place->x, 0);
    EXPECT_EQ(place->y, 200);
    EXPECT_TRUE(near(from_bottom(300, 596), over_clear(GREEN))) << "the top row in view";
    EXPECT_TRUE(near(from_bottom(300, 203), over_clear(RED))) << "inside the bottom edge";
    EXPECT_TRUE(near(from_bottom(300, 196), CLEAR)) << "below the chart";

    // Dragged far down or up, half of it stays in the free part.
    struct Case {
        std::int32_t dragged_to, kept_at;
    };
    for (const Case c : {Case{-1000, -150}, Case{1000, 200}, Case{-20, -20}}) {
        view_state.chart_offset_y = c.dragged_to;
        keep_chart_in_view();
        EXPECT_EQ(view_state.chart_offset_y, c.kept_at) << c.dragged_to;
    }
}

TEST_F(SceneChart, ReturningToTheMapDeletesTheChart) {
    current_question = 6;
    view_state.display_mode = 2;
    load_chart();
    // The chart has to be on the screen first, otherwise finding the clear colour there at the end
    // would prove nothing.
    ASSERT_TRUE(near(from_bottom(10, 10), over_clear(RED)));
    view_state.display_mode = 0;
    load_chart();
    EXPECT_FALSE(glIsTexture(CHART_TEXTURE));
    EXPECT_FALSE(glIsList(CHART_LIST));
    EXPECT_TRUE(near(from_bottom(10, 10), CLEAR));
}

// The bytes of texture 12 as OpenGL holds them.
std::vector<std::uint8_t> chart_texture() {
    // Binding a name that has no texture creates one, so a test that wants to know whether the
    // chart texture exists must ask glIsTexture before calling this helper.
    glBindTexture(GL_TEXTURE_2D, CHART_TEXTURE);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * 3);
    // An alignment of 1 packs the rows without padding, to match a buffer of three bytes per
    // pixel. OpenGL's default of 4 is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!bytes.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return bytes;
}

// What texture 12 must hold for the chart drawn from the store and filter
// as they are now, at the size the drawing area gives it: the picture
// resampled as every chart is.
std::vector<std::uint8_t> expected_drawn_texture(unsigned chart) {
    ImageBuffer picture{}, texture{};
    EXPECT_TRUE(draw_chart(current_question, chart, selection_filter, selection_groups, picture,
                           nullptr, viewer_chart_frame()));
    resample_pow2(picture, texture);
    std::vector<std::uint8_t> bytes(texture.pixels.get(),
                                    texture.pixels.get() + static_cast<std::size_t>(texture.width) *
                                                               texture.height * 3);
    return bytes;
}

TEST_F(SceneChart, WithoutASuppliedPictureTheChartIsDrawnFromTheRecords) {
    add_records(1, 3);
    struct Case {
        std::uint8_t question; // catalogue row
        std::uint8_t chart;
        const char* what;
    };
    const Case cases[] = {
        {6, 3, "Q7 has a folder but no c3.bmp"},
        {7, 2, "Q8 has no folder at all"},
        {0, 1, "the first chart of the first question"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        current_question = c.question;
        view_state.display_mode = c.chart;
        const int swaps = swap_count();
        load_chart();
        EXPECT_EQ(swap_count(), swaps + 1) << "a frame is presented";
        EXPECT_EQ(chart_source(), ChartSource::drawn);
        EXPECT_TRUE(message_boxes().empty());
        EXPECT_EQ(chart_texture(), expected_drawn_texture(c.chart));
        // The picture's own size from the bottom-left corner: its background
        // inside, the clear colour beyond its top and right edges.
        ImageBuffer picture{};
        ASSERT_TRUE(draw_chart(c.question, c.chart, selection_filter, selection_groups, picture,
                               nullptr, viewer_chart_frame()));
        const int w = picture.width, h = picture.height;
        EXPECT_EQ(w, 400) << "half of the 800-pixel area, more than the least width";
        EXPECT_LE(h, 300) << "half of the 600-pixel area";
        const Rgb background = over_clear(Rgb{247, 247, 242});
        EXPECT_TRUE(near(from_bottom(w - 3, 2), background));
        EXPECT_TRUE(near(from_bottom(w - 3, h - 3), background));
        EXPECT_TRUE(near(from_bottom(w + 3, 100), CLEAR));
        EXPECT_TRUE(near(from_bottom(100, h + 3), CLEAR));
    }
}

TEST_F(SceneChart, AnUnreadableSuppliedPictureIsReportedAndTheChartDrawnInstead) {
    current_question = 6;
    view_state.display_mode = 1;
    const std::filesystem::path picture = dir_->path() / "data/charts/q7/c1.bmp";
    // The write is wrapped in a function and runs when the case's turn comes, so each case puts
    // its own content in place just before the load.
    const auto file_of = [&picture](const char* bytes) {
        return [&picture, bytes] { write_file(picture, bytes); };
    };
    const struct {
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {file_of("not a picture"), "it is no BMP picture"},
        {file_of("BM"), "it ends before its pixels do"},
        {[&picture] {
             // The file written by the case before is still there and would keep the folder from
             // being created under that name.
             std::filesystem::remove(picture);
             std::filesystem::create_directory(picture);
         },
         "it is no regular file"},
#if !defined(_WIN32)
        // A FIFO would block the open and hang the viewer.
        {[&picture] {
             // The case before left a folder here, and mkfifo fails on a name that is taken.
             std::filesystem::remove_all(picture);
             ASSERT_EQ(::mkfifo(picture.c_str(), 0600), 0);
         },
         "it is no regular file"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        c.make();
        ::testing::internal::CaptureStderr();
        // The error output is captured around the load alone, so the text searched below comes
        // from this case.
        load_chart();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("data/charts/q7/c1.bmp"), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(chart_source(), ChartSource::drawn);
        EXPECT_TRUE(message_boxes().empty()) << "a chart picture never brings a message box";
        EXPECT_EQ(chart_texture(), expected_drawn_texture(1));
    }
}

TEST_F(SceneChart, ARebuildDrawsTheChartAgainFromTheRecordsAndTheCriteria) {
    // Two women and a man in county 1: the chart changes with the criteria.
    add_records(1, 3);
    store_field(record_store.records[0], Field::GEND, 2);
    store_field(record_store.records[1], Field::GEND, 2);
    store_field(record_store.records[2], Field::GEND, 1);
    // The answers become 1, 2, 1: the women say yes and no, the man says yes. Restricting the
    // chart to men therefore changes both the number of records and the share of each answer.
    for (std::uint32_t i = 0; i < 3; ++i)
        store_field(record_store.records[i], Field::Q1, 1 + i % 2);
    current_question = 0;
    view_state.display_mode = 1;
    load_chart();
    const std::vector<std::uint8_t> everyone = chart_texture();
    ASSERT_EQ(everyone, expected_drawn_texture(1));

    build_scene();
    EXPECT_EQ(chart_texture(), everyone) << "the same records and criteria draw the same chart";

    store_field(selection_filter, Field::GEND, 1);
    const int swaps = swap_count();
    build_scene();
    // load_chart presents a frame of its own, so a rebuild that went through it would add a second
    // swap.
    EXPECT_EQ(swap_count(), swaps + 1) << "one frame for the rebuild, the chart in it";
    EXPECT_EQ(chart_source(), ChartSource::drawn);
    const std::vector<std::uint8_t> men = chart_texture();
    EXPECT_NE(men, everyone) << "the criterion did not reach the chart";
    EXPECT_EQ(men, expected_drawn_texture(1));

    // More records are a change as well: two more men who say yes.
    add_records(5, 2);
    // Records 3 and 4 are the two just added. The men's share of yes stays whole, from one of one
    // to three of three, so the changed picture cannot come from that share.
    for (std::uint32_t i = 3; i < 5; ++i) {
        store_field(record_store.records[i], Field::GEND, 1);
        store_field(record_store.records[i], Field::Q1, 1);
    }
    build_scene();
    EXPECT_NE(chart_texture(), men);
    EXPECT_EQ(chart_texture(), expected_drawn_texture(1));

    // The map display has no chart for a rebuild to draw.
    view_state.display_mode = 0;
    // Loading with display 0 removes the chart, and the rebuild after it must not bring one back.
    load_chart();
    build_scene();
    EXPECT_FALSE(glIsList(CHART_LIST));
    EXPECT_EQ(chart_source(), ChartSource::none);
}

TEST_F(SceneChart, ARebuildKeepsASuppliedPictureWithoutReadingItAgain) {
    current_question = 6;
    view_state.display_mode = 2;
    load_chart();
    ASSERT_EQ(chart_source(), ChartSource::supplied);
    const std::vector<std::uint8_t> supplied = chart_texture();
    // The file changes on disk; the picture shown is the one loaded.
    BmpLayout blue;
    blue.width = 600;
    blue.height = 400;
    blue.pixel = [](int, int) { return Rgb{0, 0, 255}; };
    write_bmp(dir_->path() / "data/charts/q7/c2.bmp", blue);
    // The new criterion would alter a chart drawn from the records, so an unchanged texture shows
    // that the rebuild neither redrew the picture nor read the blue file.
    store_field(selection_filter, Field::GEND, 2);
    build_scene();
    EXPECT_EQ(chart_source(), ChartSource::supplied);
    EXPECT_EQ(chart_texture(), supplied);
    EXPECT_TRUE(near(from_bottom(10, 10), over_clear(RED)));
    // Loading the chart again reads the file again.
    load_chart();
    EXPECT_TRUE(near(from_bottom(10, 10), over_clear(Rgb{0, 0, 255})));
}

TEST_F(SceneChart, AChartThatCannotBeDrawnIsReportedOnceAndLeavesNoChart) {
    // Fonts already in memory would still serve after their files are gone, so they are unloaded
    // as well.
    unload_fonts();
    std::filesystem::remove_all(dir_->path() / "data/fonts");
    // Row 7 is Q8, which has no supplied picture to show in place of the drawn chart.
    current_question = 7;
    view_state.display_mode = 1;
    load_chart();
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
    // Searching backwards from position 0 tests for a prefix, so whatever follows the font's path
    // is left open.
    EXPECT_EQ(message_boxes()[0].text.rfind("load_chart() - can't use the chart font "
                                            "./data/fonts/DejaVuSans.ttf",
                                            0),
              0u)
        << message_boxes()[0].text;
    EXPECT_EQ(chart_source(), ChartSource::none);
    EXPECT_FALSE(glIsList(CHART_LIST));
    EXPECT_TRUE(near(from_bottom(10, 10), CLEAR));
    // A rebuild draws the scene as before and shows nothing more.
    build_scene();
    EXPECT_EQ(message_boxes().size(), 1u);
    EXPECT_FALSE(glIsList(CHART_LIST));
    EXPECT_EQ(view_state.display_mode, 1) << "the chosen chart number stays";
    // With the fonts back, the next load draws it.
    link_fonts(dir_->path());
    // The display number was kept through the failure, so a plain load is enough to draw the
    // chart.
    load_chart();
    EXPECT_EQ(chart_source(), ChartSource::drawn);
}

TEST(SceneChartPath, QuestionAndChartNumbersInThePath) {
    // The path uses the question's number, which counts from 1, while current_question counts from
    // 0: row 6 is stored under q7.
    EXPECT_EQ(chart_path(7, 2), "./data/charts/q7/c2.bmp");
    EXPECT_EQ(chart_path(58, 3), "./data/charts/q58/c3.bmp");
}

} // namespace
} // namespace quorbel::test
