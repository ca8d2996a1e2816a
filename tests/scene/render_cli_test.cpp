// quorbel-cli render: arguments, the PNG it writes, and what it shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "survey/geography.h"
#include "tests/scene/scene_support.h"
#include "tests/support/png_read.h"
#include "tests/support/test_files.h"

namespace quorbel::test {
namespace {

// The picture as read back, pixels as Rgb.
struct Png {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels; // top row first
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

bool read_png(const std::filesystem::path& path, Png& out) {
    PngPicture picture;
    if (!test::read_png(path, picture)) return false;
    out.width = picture.width;
    out.height = picture.height;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const std::uint8_t* p = picture.rgb.data() + i * 3;
        out.pixels[i] = Rgb{p[0], p[1], p[2]};
    }
    return true;
}

class SceneCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // Four records, an empty selection shows them all.
        std::vector<std::uint8_t> bytes(4 * 80, 0);
        write_file(dir_.path() / "four.lto", bytes);
        BmpLayout map;
        map.width = 64;
        map.height = 64;
        map.pixel = [](int x, int y) {
            if (y < 32) return x < 32 ? Rgb{200, 40, 40} : Rgb{40, 200, 40};
            return x < 32 ? Rgb{40, 40, 200} : Rgb{200, 200, 40};
        };
        write_bmp(dir_.path() / "data/maps/lotto_dist.bmp", map);
        link_fonts(dir_.path());
    }
    CommandResult render(const std::string& args) {
        return run_command(command_in(dir_.path(), QUORBEL_CLI, "render " + args));
    }
    TempDir dir_;
};

TEST_F(SceneCli, BadArgumentsFailWithOneLineAndNoFile) {
    struct Row {
        const char* args;
        const char* what;
    };
    const Row rows[] = {
        {"", "no files"},
        {"four.lto", "no output file"},
        {"four.lto out.png extra", "a stray argument"},
        {"four.lto out.png --colour red", "an unknown option"},
        {"four.lto out.png --zoom", "an option without its value"},
        {"four.lto out.png --size 0x10", "a width of 0"},
        {"four.lto out.png --size 10x", "a missing height"},
        {"four.lto out.png --size 10x99999", "a height beyond the offscreen limit"},
        {"four.lto out.png --size 64x48 --size 32x32", "an option given twice"},
        {"four.lto out.png --zoom 50", "a zoom below 100"},
        {"four.lto out.png --zoom nan", "a zoom that is no number"},
        {"four.lto out.png --zoom 1e99", "a zoom beyond single precision"},
        {"four.lto out.png --pitch 91", "a pitch beyond 90"},
        {"four.lto out.png --yaw -180.5", "a yaw beyond -180"},
        {"four.lto out.png --target 1,2,3", "a target with three parts"},
        {"four.lto out.png --target x,1", "a target that is no number"},
        {"four.lto out.png --pick 0", "the UNKNOWN row"},
        {"four.lto out.png --pick 255", "the not-found row"},
        {"four.lto out.png --question 59 --chart 1", "a question past 58"},
        {"four.lto out.png --question 3", "a question without a chart"},
        {"four.lto out.png --chart 1", "a chart without a question"},
        {"four.lto out.png --question 3 --chart 4", "a chart number past 3"},
        {"four.lto out.png --where Q67=3", "the county field as a criterion"},
        {"four.lto out.png --where Q1=99", "a code wider than its field"},
        {"missing.lto out.png", "a record file that is not there"},
        {"four.lto no/such/folder/out.png", "an output folder that is not there"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CommandResult r = render(row.args);
        expect_refusal(r, "quorbel-cli: ");
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out.png"));
    }
}

// The camera's own limits: each is accepted, just past it is refused with
// a message naming the range the camera controller keeps the view in.
TEST_F(SceneCli, CameraOptionsTakeTheCameraLimitsAndNameThem) {
    const struct {
        const char* at_limit;
        const char* past_limit;
        const char* message;
    } rows[] = {
        {"--zoom 100", "--zoom 99.5", "--zoom needs a number of at least 100, got '99.5'\n"},
        {"--pitch 90", "--pitch 90.5", "--pitch needs degrees from -90 to 90, got '90.5'\n"},
        {"--pitch -90", "--pitch -91", "--pitch needs degrees from -90 to 90, got '-91'\n"},
        {"--yaw 180", "--yaw 181", "--yaw needs degrees from -180 to 180, got '181'\n"},
        {"--yaw -180", "--yaw -180.5", "--yaw needs degrees from -180 to 180, got '-180.5'\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.past_limit);
        const CommandResult in = render(std::string("four.lto out.png --size 8x8 ") + row.at_limit);
        EXPECT_EQ(in.status, 0) << row.at_limit << ": " << in.err;
        const CommandResult out = render(std::string("four.lto past.png ") + row.past_limit);
        expect_refusal(out, "quorbel-cli: ");
        EXPECT_EQ(out.err, std::string("quorbel-cli: ") + row.message);
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "past.png"));
    }
}

TEST_F(SceneCli, WritesTheFrameTopRowFirstAtTheAskedSize) {
    const CommandResult r = render("four.lto out.png --size 64x48");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Png png;
    ASSERT_TRUE(read_png(dir_.path() / "out.png", png));
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 48);
    // The start view shows the map's middle: top left of the picture at the
    // top left of the PNG.
    EXPECT_EQ(png.at(2, 2), (Rgb{40, 40, 200}));
    EXPECT_EQ(png.at(61, 45), (Rgb{40, 200, 40}));
    // Nothing but the finished file is left behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2);
}

TEST_F(SceneCli, DefaultSizeAndAMissingMapIsReportedButStillDrawn) {
    std::filesystem::remove(dir_.path() / "data/maps/lotto_dist.bmp");
    const CommandResult r = render("four.lto out.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "ERROR!: make_map() - can't read map!\n");
    Png png;
    ASSERT_TRUE(read_png(dir_.path() / "out.png", png));
    EXPECT_EQ(png.width, 1024);
    EXPECT_EQ(png.height, 768);
    EXPECT_EQ(png.at(10, 10), (Rgb{255, 255, 255})) << "an untextured map is white";
}

TEST_F(SceneCli, PickDarkensTheCapsOfTheCountysDistrict) {
    const CountyEntry& county = county_table[1];
    const std::string view = "--size 200x200 --zoom 300 --target " + std::to_string(county.map_x) +
                             "," + std::to_string(county.map_y);
    ASSERT_EQ(render("four.lto plain.png " + view).status, 0);
    ASSERT_EQ(render("four.lto picked.png --pick 1 " + view).status, 0);
    Png plain, picked;
    ASSERT_TRUE(read_png(dir_.path() / "plain.png", plain));
    ASSERT_TRUE(read_png(dir_.path() / "picked.png", picked));
    // Straight down on the county: its cap fills the middle pixel.
    const Rgb a = plain.at(100, 100), b = picked.at(100, 100);
    EXPECT_NEAR(b.r, a.r / 2, 2);
    EXPECT_NEAR(b.g, a.g / 2, 2);
    EXPECT_NEAR(b.b, a.b / 2, 2);
    EXPECT_EQ(plain.at(100, 150), picked.at(100, 150)) << "the map beside the cap is unchanged";
}

TEST_F(SceneCli, ChartOfTheQuestionIsLaidOverTheView) {
    BmpLayout chart;
    chart.width = 30;
    chart.height = 20;
    chart.pixel = [](int, int) { return Rgb{0, 0, 0}; };
    write_bmp(dir_.path() / "data/charts/q7/c2.bmp", chart);
    CommandResult r = render("four.lto out.png --size 64x48 --question 7 --chart 2");
    ASSERT_EQ(r.status, 0) << r.err;
    Png png;
    ASSERT_TRUE(read_png(dir_.path() / "out.png", png));
    // A black chart at 85% over the bottom-left quadrant's red.
    const Rgb under = png.at(2, 45);
    EXPECT_NEAR(under.r, 0.15 * 200, 2);
    EXPECT_EQ(png.at(2, 2), (Rgb{40, 40, 200})) << "above the chart";

    // Without a supplied picture the chart is drawn from the records: its
    // light background over the same corner, and nothing said about it.
    r = render("four.lto drawn.png --size 64x48 --question 8 --chart 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(read_png(dir_.path() / "drawn.png", png));
    const Rgb drawn = png.at(2, 45);
    EXPECT_NEAR(drawn.r, 0.85 * 247 + 0.15 * 200, 3);
    EXPECT_NEAR(drawn.b, 0.85 * 242 + 0.15 * 40, 3);

    // Without the fonts no chart can be drawn: refused, nothing written,
    // after the one line that says the map has no legend either.
    std::filesystem::remove_all(dir_.path() / "data/fonts");
    r = render("four.lto bare.png --size 64x48 --question 8 --chart 1");
    const std::string legend_line = r.err.substr(0, r.err.find('\n') + 1);
    EXPECT_EQ(legend_line.rfind("quorbel: the map has no legend: can't use the chart font ", 0), 0u)
        << r.err;
    EXPECT_NE(legend_line.find("DejaVuSans.ttf: it can't be opened\n"), std::string::npos) << r.err;
    r.err.erase(0, legend_line.size());
    expect_refusal(r, "quorbel-cli: can't use the chart font ");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "bare.png"));

    // A map without a chart is still drawn, without its legend, and says so.
    r = render("four.lto plain.png --size 64x48");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, legend_line);
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "plain.png"));
}

} // namespace
} // namespace quorbel::test
