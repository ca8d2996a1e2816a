// quorbel-cli render: arguments, the PNG it writes, and what it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scene/picture/image.h"
#include "scene/shading.h"
#include "survey/geography.h"
#include "survey/record.h"
#include "survey/store.h"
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
        // Four records of county 1 that answer nothing; an empty selection
        // shows them all.
        RespondentRecord record{};
        store_field(record, Field::Q67, 1);
        write_record_file(dir_.path() / "four.lto", std::vector<RespondentRecord>(4, record));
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
    // The same with copies of the programs away from the build tree, which
    // has the data folder an install has: they find only the working
    // directory's data.
    CommandResult render_alone(const std::string& args) {
        const std::filesystem::path built(QUORBEL_CLI);
        const std::filesystem::path bin = lone() / "bin";
        if (!std::filesystem::exists(bin)) {
            std::filesystem::create_directories(bin);
            for (const std::string name : {"quorbel-cli", "quorbel-cli-render"}) {
                const std::string file = name + built.extension().string();
                std::filesystem::copy_file(built.parent_path() / file, bin / file);
            }
        }
        return run_command(
            command_in(dir_.path(), (bin / built.filename()).string(), "render " + args));
    }
    std::filesystem::path lone() const { return dir_.path() / "lone"; }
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
        {"four.lto out.png --heights tall", "an unknown height mode"},
        {"four.lto out.png --heights Share", "a height mode in other letters"},
        {"four.lto out.png --shade districts", "a shading the option does not name"},
        {"four.lto out.png --shade Count", "a shading in other letters"},
        {"four.lto out.png --shade share", "a shading without the county-id picture"},
        {"four.lto out.png --question 59 --chart 1", "a question past 58"},
        {"four.lto out.png --question 3", "a question without a chart"},
        {"four.lto out.png --chart 1", "a chart without a question"},
        {"four.lto out.png --question 3 --chart 4", "a chart number past 3"},
        {"four.lto out.png --question 3 --chart 1 --where Q5=1",
         "another question's answer under a chart, which the viewer never shows"},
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

// Without its map the picture would be a white sheet: the map's message
// (the set text, then the file and why, and where the program looked) and
// status 2, and no file. A map that is no picture is told the same way.
TEST_F(SceneCli, WithoutAReadableMapNothingIsWritten) {
    const std::filesystem::path map = dir_.path() / "data/maps/lotto_dist.bmp";
    // The installed data folder: bin/data beside the programs on Windows,
    // share/quorbel/data beside bin/ elsewhere.
#ifdef _WIN32
    const std::filesystem::path installed = lone() / "bin/data";
#else
    const std::filesystem::path installed = lone() / "share/quorbel/data";
#endif
    const std::string looked =
        "looked for " + (dir_.path() / "data/maps/lotto_dist.bmp").make_preferred().string() +
        " and " + (installed / "maps/lotto_dist.bmp").make_preferred().string() + ".";
    const struct {
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {[&] { std::filesystem::remove(map); }, "No such file or directory"},
        {[&] { write_file(map, "not a picture"); }, "it is no BMP picture"},
        {[&] {
             std::filesystem::remove(map);
             std::filesystem::create_directory(map);
         },
         "it is no regular file"},
    };
    for (const auto& c : cases) {
        c.make();
        const CommandResult r = render_alone("four.lto out.png");
        EXPECT_EQ(r.status, 2) << c.why;
        EXPECT_EQ(r.out, "");
        std::string said = "quorbel-cli: make_map() - can't read map! ./data/maps/lotto_dist.bmp: ";
        said += c.why;
        if (std::string_view(c.why) != "it is no BMP picture") {
            // A file not found where it was looked for: where that was.
            said += "; the program " + looked;
        }
        EXPECT_EQ(r.err, said + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out.png")) << c.why;
    }
    // The build tree's own program finds the data folder laid out beside it
    // as an install has it, from any folder.
    std::filesystem::remove_all(dir_.path() / "data/maps");
    const CommandResult r = render("four.lto out.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "out.png"));
}

TEST_F(SceneCli, DefaultSizeIsTheViewers) {
    const CommandResult r = render("four.lto out.png");
    ASSERT_EQ(r.status, 0) << r.err;
    Png png;
    ASSERT_TRUE(read_png(dir_.path() / "out.png", png));
    EXPECT_EQ(png.width, 1024);
    EXPECT_EQ(png.height, 768);
}

// One file as input and output is refused before anything is drawn.
TEST_F(SceneCli, TheRecordFileIsNeverTheOutput) {
    const std::string before = read_file(dir_.path() / "four.lto");
    expect_refusal(render("four.lto four.lto"), "quorbel-cli: ");
    EXPECT_EQ(read_file(dir_.path() / "four.lto"), before);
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
    r = render_alone("four.lto bare.png --size 64x48 --question 8 --chart 1");
    const std::string legend_line = r.err.substr(0, r.err.find('\n') + 1);
    EXPECT_EQ(legend_line.rfind(
                  "quorbel-cli: warning: the map has no legend: can't use the chart font ", 0),
              0u)
        << r.err;
    EXPECT_NE(legend_line.find("DejaVuSans.ttf: it can't be opened\n"), std::string::npos) << r.err;
    r.err.erase(0, legend_line.size());
    expect_refusal(r, "quorbel-cli: can't use the chart font ");
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "bare.png"));

    // A map without a chart is still drawn, without its legend, and says so.
    r = render_alone("four.lto plain.png --size 64x48");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, legend_line);
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "plain.png"));
}

// The real map, fonts and sample at the start view (pitch 0, straight
// down), Galveston picked under Q1 = Yes: its district stays as bright as
// without a pick and every other district's map is dimmed, the picked county
// alone is ringed, and the height legend lies in the bottom-left corner.
// The same when tilted, with the legend's scale bar.
class SceneCliReal : public ::testing::Test {
  protected:
    CommandResult render(const std::string& out, const std::string& args) {
        return run_command(command_in(QUORBEL_SOURCE_DIR, QUORBEL_CLI,
                                      "render data/samples/survey.lto " +
                                          shell_quote((dir_.path() / out).string()) +
                                          " --where Q1=1 " + args));
    }
    Png rendered(const std::string& out, const std::string& args) {
        const CommandResult r = render(out, args);
        EXPECT_EQ(r.status, 0) << r.err;
        // The sample's respondents in misspelt counties, and those with a
        // keying slip, counted as the load's check counts them.
        EXPECT_EQ(r.err, sample_warning());
        Png png;
        EXPECT_TRUE(read_png(dir_.path() / out, png));
        return png;
    }
    // The one line the tool warns with about the sample's suspect records.
    static std::string sample_warning() {
        RecordCheck check;
        EXPECT_TRUE(
            load_record_file(QUORBEL_SOURCE_DIR "/data/samples/survey.lto", nullptr, &check));
        EXPECT_GT(check.county_out_of_range, 0u);
        EXPECT_GT(check.answer_out_of_range, 0u);
        return "quorbel-cli: warning: data/samples/survey.lto: " + std::to_string(check.records) +
               " records read, " + std::to_string(check.county_out_of_range) +
               " with a county code above 254 and " + std::to_string(check.answer_out_of_range) +
               " with an answer code outside its question's answers\n";
    }
    TempDir dir_;
};

// Where the start view (1024 x 768, target 941, 694, 625 map units from
// the picture's centre to its top edge) shows map point (x, y) on the map.
struct Pixel {
    int x, y;
};
Pixel start_view_pixel(float map_x, float map_y) {
    const double a = 1024.0 / 768.0;
    const double px = (map_x - 941.0) / 625.0, py = (map_y - 694.0) / 625.0;
    return {static_cast<int>(std::lround((px + a) * 1023.0 / (2 * a))),
            static_cast<int>(std::lround((1 - py) * 767.0 / 2))};
}

bool close_to(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// A pixel of the picked render is the unpicked one's dimmed by the
// highlight's shade (0.45).
bool dimmed(const Rgb& picked, const Rgb& plain) {
    return close_to(picked,
                    Rgb{static_cast<std::uint8_t>(plain.r * 0.45 + 0.5),
                        static_cast<std::uint8_t>(plain.g * 0.45 + 0.5),
                        static_cast<std::uint8_t>(plain.b * 0.45 + 0.5)},
                    3);
}

// Pixels of the ring's yellow (1, 0.85, 0) within `half` pixels of (x, y).
int yellow_around(const Png& png, Pixel at, int half) {
    int n = 0;
    for (int y = at.y - half; y <= at.y + half; ++y)
        for (int x = at.x - half; x <= at.x + half; ++x)
            n += x >= 0 && y >= 0 && x < png.width && y < png.height &&
                 close_to(png.at(x, y), Rgb{255, 217, 0}, 12);
    return n;
}

// How many rows tall the scale bar stands in the legend box: rows whose
// five pixels 24 to 28 from the left (the middle of the 6-pixel bar) are all
// the bar's grey (0.35), which no letter's stroke is that wide. The box's
// paper is found upward from 12 pixels over its bottom-left corner.
int longest_bar(const Png& png) {
    int top = png.height - 12;
    while (top > 0 && png.at(14, top - 1).r > 200) --top;
    int longest = 0, run = 0;
    for (int y = top; y < png.height - 12; ++y) {
        bool bar = true;
        for (int x = 24; x <= 28; ++x) bar = bar && close_to(png.at(x, y), Rgb{89, 89, 89}, 6);
        run = bar ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST_F(SceneCliReal, HighlightRingAndLegendShowAtTheStartView) {
    const unsigned picked = 84; // Galveston, in the Houston district
    const Png plain = rendered("plain.png", "");
    const Png pick = rendered("pick.png", "--pick 84");
    ASSERT_EQ(pick.width, 1024);
    ASSERT_EQ(pick.height, 768);

    // A point of each county's map beside its column, on the side of the
    // view centre, where no column leans over it from straight above.
    int in_district = 0, kept = 0, outside = 0, dim = 0;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        if (row == picked) continue;
        const CountyEntry& c = county_table[row];
        const float dx = c.map_x < 941 ? 12.0f : -12.0f, dy = c.map_y < 694 ? 12.0f : -12.0f;
        const Pixel p = start_view_pixel(c.map_x + dx, c.map_y + dy);
        if (p.x < 0 || p.y < 0 || p.x >= 1024 || p.y >= 768) continue;
        const Rgb a = pick.at(p.x, p.y), b = plain.at(p.x, p.y);
        if (c.district == county_table[picked].district) {
            ++in_district;
            kept += a == b;
        } else if (b.r + b.g + b.b > 150) { // too dark a border or label tells nothing
            ++outside;
            dim += dimmed(a, b);
        }
    }
    ASSERT_GE(in_district, 5);
    ASSERT_GT(outside, 100);
    EXPECT_GE(kept, in_district * 9 / 10) << kept << " of " << in_district << " kept bright";
    EXPECT_GE(dim, outside * 9 / 10) << dim << " of " << outside << " dimmed";

    // The ring: 17 map units (10 pixels) from the picked county's centre,
    // yellow over a black outline; none around its neighbours or unpicked.
    const Pixel centre = start_view_pixel(county_table[picked].map_x, county_table[picked].map_y);
    EXPECT_GT(yellow_around(pick, centre, 12), 40) << "no ring around the picked county";
    EXPECT_EQ(yellow_around(plain, centre, 12), 0) << "a ring without a pick";
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        if (row == picked || county_table[row].district != county_table[picked].district) continue;
        const Pixel p = start_view_pixel(county_table[row].map_x, county_table[row].map_y);
        if (std::abs(p.x - centre.x) < 30 && std::abs(p.y - centre.y) < 30) continue;
        EXPECT_LT(yellow_around(pick, p, 6), 4) << county_table[row].name << " ringed too";
    }

    // The legend: light paper 10 pixels in from the bottom-left corner, with
    // dark text on it, where without records there is the map's margin.
    int paper = 0, ink = 0;
    for (int y = 768 - 60; y < 768 - 12; ++y) {
        for (int x = 12; x < 300; ++x) {
            const Rgb p = pick.at(x, y);
            paper += p.r > 200 && p.g > 200 && p.b > 195;
            ink += p.r < 90 && p.g < 90 && p.b < 90;
        }
    }
    EXPECT_GT(paper, 288 * 48 * 6 / 10) << "no legend box";
    EXPECT_GT(ink, 400) << "no text in the legend";

    // Tilted, the scale bar stands in the legend: a run of the bar's grey
    // (0.35) at least 8 pixels tall inside the box; straight from above,
    // where heights do not show, there is none.
    const Png tilted = rendered("tilted.png", "--pick 84 --pitch 50");
    EXPECT_GE(longest_bar(tilted), 8) << "no scale bar in the tilted view's legend";
    EXPECT_EQ(longest_bar(pick), 0) << "a scale bar straight from above";
}

// Heights by share of the base: every county whose base under Q1 = Yes is
// below 10 (the test's own count of the sample) carries the flag's dark
// red cross on its cap at the start view, no county with a larger base
// does, and by count none is flagged.
TEST_F(SceneCliReal, SmallBasesAreFlaggedWhenHeightsAreShares) {
    ASSERT_TRUE(load_record_file(QUORBEL_SOURCE_DIR "/data/samples/survey.lto"));
    unsigned base[COUNTY_ROWS]{};
    for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
        const std::uint32_t code = read_field(record_store.records[i], Field::Q67);
        ++base[code > COUNTY_NOT_FOUND ? COUNTY_NOT_FOUND : code]; // no criteria: everyone
    }
    const Png share = rendered("share.png", "--heights share");
    const Png count = rendered("count.png", "--heights count");
    // Flag-red pixels within 5 pixels of a county's centre.
    const auto red_at = [](const Png& png, const CountyEntry& c) {
        const Pixel at = start_view_pixel(c.map_x, c.map_y);
        int n = 0;
        for (int y = at.y - 5; y <= at.y + 5; ++y)
            for (int x = at.x - 5; x <= at.x + 5; ++x)
                n += x >= 0 && y >= 0 && x < png.width && y < png.height &&
                     close_to(png.at(x, y), Rgb{140, 0, 26}, 30);
        return n;
    };
    int small = 0, flagged = 0, large = 0, unflagged = 0, by_count = 0;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const CountyEntry& c = county_table[row];
        const Pixel at = start_view_pixel(c.map_x, c.map_y);
        if (at.x < 8 || at.y < 8 || at.x >= 1016 || at.y >= 700) continue; // whole on screen
        if (at.x < 330 && at.y > 640) continue;                            // under the legend
        if (base[row] < 10) {
            ++small;
            flagged += red_at(share, c) >= 4;
        } else {
            ++large;
            unflagged += red_at(share, c) == 0;
        }
        by_count += red_at(count, c) > 0;
    }
    ASSERT_GT(small, 50);
    ASSERT_GT(large, 10);
    EXPECT_GE(flagged, small * 9 / 10) << flagged << " of " << small << " small bases flagged";
    EXPECT_EQ(unflagged, large) << "a county with a base of 10 or more flagged";
    EXPECT_EQ(by_count, 0) << "flags on the map by count";
    record_store.record_count = 0;
}

// Pixels within `half` of (x, y) close to `colour`.
int colour_around(const Png& png, Pixel at, int half, Rgb colour) {
    int n = 0;
    for (int y = at.y - half; y <= at.y + half; ++y)
        for (int x = at.x - half; x <= at.x + half; ++x)
            n += x >= 0 && y >= 0 && x < png.width && y < png.height &&
                 close_to(png.at(x, y), colour, 25);
    return n;
}

// A county that stands out from the rest of the state carries a triangle on
// its cap in share mode, orange pointing up above the rest, blue pointing
// down below it; a county no different carries none, and by count there
// are none. Harris: 20 of 200 Yes, against 2 of 800 in the rest; Dallas:
// 0 of 600, against 22 of 400; Travis: 2 of 200, against 20 of 800, which
// Fisher's test and Benjamini-Hochberg do not keep. Both leaning columns
// stand low (10 % and 0 %), so their caps lie where the map point is.
TEST_F(SceneCli, CountiesThatStandOutCarryATriangleInShareMode) {
    const unsigned harris = 101, dallas = 57, travis = 227;
    std::vector<RespondentRecord> records;
    const auto add = [&records](unsigned county, unsigned yes, unsigned no) {
        for (unsigned i = 0; i < yes + no; ++i) {
            RespondentRecord r{};
            store_field(r, Field::Q67, county);
            store_field(r, Field::Q1, i < yes ? 1 : 2);
            records.push_back(r);
        }
    };
    add(harris, 20, 180);
    add(dallas, 0, 600);
    add(travis, 2, 198);
    write_record_file(dir_.path() / "lean.lto", records);
    ASSERT_EQ(render("lean.lto share.png --where Q1=1 --heights share").status, 0);
    ASSERT_EQ(render("lean.lto count.png --where Q1=1").status, 0);
    Png share, count;
    ASSERT_TRUE(read_png(dir_.path() / "share.png", share));
    ASSERT_TRUE(read_png(dir_.path() / "count.png", count));
    const Rgb orange{217, 94, 0}, blue{0, 89, 204};
    const auto at = [](unsigned row) {
        return start_view_pixel(county_table[row].map_x, county_table[row].map_y);
    };
    EXPECT_GT(colour_around(share, at(harris), 14, orange), 15) << "no triangle up on Harris";
    EXPECT_EQ(colour_around(share, at(harris), 14, blue), 0);
    EXPECT_GT(colour_around(share, at(dallas), 14, blue), 15) << "no triangle down on Dallas";
    EXPECT_EQ(colour_around(share, at(dallas), 14, orange), 0);
    EXPECT_EQ(colour_around(share, at(travis), 14, orange) +
                  colour_around(share, at(travis), 14, blue),
              0)
        << "a county no different marked";
    EXPECT_EQ(colour_around(count, at(harris), 14, orange) +
                  colour_around(count, at(dallas), 14, blue),
              0)
        << "marks by count";
}

TEST_F(SceneCli, FileNamesWithSpacesAndQuotesReachTheRenderProgramUnchanged) {
    std::filesystem::create_directories(dir_.path() / "a folder");
#ifdef _WIN32
    // Windows names hold no double quote; the tool hands its own command
    // line over, spaces and apostrophe as they are.
    const std::string name = "it's  mine.png";
    const CommandResult r = render("four.lto \"a folder\\" + name + "\" --size 16x16");
#else
    const std::string name = "it's \"mine\".png";
    const CommandResult r = render("four.lto 'a folder/it'\\''s \"mine\".png' --size 16x16");
#endif
    ASSERT_EQ(r.status, 0) << r.err;
    Png png;
    EXPECT_TRUE(read_png(dir_.path() / "a folder" / path_of_utf8(name), png));
    EXPECT_EQ(png.width, 16);
}

#ifdef _WIN32
// Whether the program file names `dll` among what it imports: the import
// table holds each DLL's name as text.
bool imports(const std::string& program, std::string dll) {
    std::string bytes = read_file(program);
    for (char& c : bytes) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return bytes.find(dll) != std::string::npos;
}

// Every other command runs without any GL library: only the render program
// imports OpenGL (and the window system it needs for its hidden window).
TEST(SceneCliStart, OnlyTheRenderProgramLoadsTheRenderer) {
    const std::string cli = QUORBEL_CLI;
    const std::string render =
        (std::filesystem::path(cli).parent_path() / "quorbel-cli-render.exe").string();
    EXPECT_TRUE(imports(cli, "kernel32.dll")) << "no import table read";
    EXPECT_FALSE(imports(cli, "opengl32.dll"));
    EXPECT_FALSE(imports(cli, "gdi32.dll"));
    EXPECT_TRUE(imports(render, "opengl32.dll")) << "the render program renders";
    for (const char* command : {"counties", "districts", "catalogue", "help"})
        EXPECT_EQ(run_command(shell_quote(cli) + " " + command).status, 0) << command;
}
#else
// Every other command starts without any GL library; the dynamic loader's
// own list of what it loads says so (and names the C library, so the list
// is really there).
TEST(SceneCliStart, OnlyTheRenderProgramLoadsTheRenderer) {
    const std::string cli = QUORBEL_CLI;
    for (const char* command : {"counties", "districts", "catalogue", "help"}) {
        const CommandResult r = run_command("LD_DEBUG=libs '" + cli + "' " + command);
        ASSERT_EQ(r.status, 0) << command;
        EXPECT_NE(r.err.find("libc.so"), std::string::npos) << command << ": no loader trace";
        for (const char* lib : {"libOSMesa", "libGL", "libLLVM", "libgallium"}) {
            EXPECT_EQ(r.err.find(lib), std::string::npos) << command << " loads " << lib;
        }
    }
    const std::string render = cli + "-render";
    const CommandResult r = run_command("LD_DEBUG=libs '" + render + "' help");
    EXPECT_NE(r.err.find("libOSMesa"), std::string::npos) << "the render program renders";
}
#endif

TEST(SceneCliStart, AMissingRenderProgramIsAnErrorLine) {
    // quorbel-cli alone in a folder: render cannot start its program.
    TempDir dir;
    const std::filesystem::path cli = dir.path() / std::filesystem::path(QUORBEL_CLI).filename();
    std::filesystem::copy_file(QUORBEL_CLI, cli);
    std::filesystem::permissions(cli, std::filesystem::perms::owner_all);
    const CommandResult r =
        run_command(command_in(dir.path(), cli.string(), "render four.lto out.png"));
    expect_refusal(r, "quorbel-cli: can't start the renderer ");
    EXPECT_NE(r.err.find("quorbel-cli-render"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.png"));
    EXPECT_EQ(run_command(command_in(dir.path(), cli.string(), "counties")).status, 0)
        << "the other commands need no render program";
}

// Counties shaded by count: Harris, where most of the sample's matches
// live, at its place on the scale's dark side, a county without a match at
// its light end; the same view without --shade shows the district map
// there. Each is read on its ground beside its column, on the side
// towards the view's centre, which the column (leaning outward) never
// covers.
TEST_F(SceneCliReal, ShadeByCountColoursTheCountiesByTheirCounts) {
    ASSERT_TRUE(load_record_file(QUORBEL_SOURCE_DIR "/data/samples/survey.lto"));
    unsigned count[COUNTY_ROWS]{};
    for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
        const RespondentRecord& r = record_store.records[i];
        const std::uint32_t code = read_field(r, Field::Q67);
        if (read_field(r, Field::Q1) == 1 && code >= FIRST_COUNTY && code <= LAST_COUNTY)
            ++count[code];
    }
    record_store.record_count = 0;
    ImageBuffer ids{};
    ASSERT_EQ(read_bmp_indices(QUORBEL_SOURCE_DIR "/data/maps/lotto_counties.bmp", ids), 1);
    // The ground point and whether the county-id picture puts it in the county.
    const auto ground = [&ids](unsigned row, Pixel& at) {
        const CountyEntry& c = county_table[row];
        const double dx = 941.0 - c.map_x, dy = 694.0 - c.map_y;
        const double d = std::max(1.0, std::hypot(dx, dy));
        const double x = c.map_x + 14 * dx / d, y = c.map_y + 14 * dy / d;
        at = start_view_pixel(static_cast<float>(x), static_cast<float>(y));
        const int tx = static_cast<int>(x * ids.width / 1882),
                  ty = static_cast<int>(y * ids.height / 1388);
        return ids.pixels[static_cast<std::size_t>(ty) * ids.width + tx] == row;
    };
    unsigned most = 0, empty = 0;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        Pixel at{};
        if (count[row] > count[most]) most = row;
        if (count[row] == 0 && empty == 0 && ground(row, at) && at.x > 400 && at.y < 600)
            empty = row;
    }
    ASSERT_NE(empty, 0u);
    const float top = shade_top(static_cast<float>(count[most]), ShadeMode::count);
    const Png shaded = rendered("shaded.png", "--shade count");
    const Png plain = rendered("plain.png", "");
    const struct {
        unsigned row;
        const char* what;
    } counties[] = {{most, "the most matches"}, {empty, "no match"}};
    for (const auto& c : counties) {
        Pixel at{};
        ASSERT_TRUE(ground(c.row, at)) << county_table[c.row].name;
        const quorbel::Rgb want = shade_colour(shade_position(count[c.row], top, ShadeMode::count));
        const Rgb seen = shaded.at(at.x, at.y);
        EXPECT_TRUE(close_to(seen, Rgb{want.r, want.g, want.b}, 6))
            << county_table[c.row].name << " (" << c.what << ", " << count[c.row] << ") is "
            << int(seen.r) << "," << int(seen.g) << "," << int(seen.b);
        const MapColour& d = district_map_colours[county_table[c.row].district];
        EXPECT_TRUE(close_to(plain.at(at.x, at.y), Rgb{d.r, d.g, d.b}, 6))
            << county_table[c.row].name << " without --shade";
    }
}

} // namespace
} // namespace quorbel::test
