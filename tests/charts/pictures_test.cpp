// The chart pictures: the committed set in data/charts, and the generator
// (tools/charts/make_charts.py) run on small record files, each picture read
// back with the viewer's own BMP reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/image.h"
#include "survey/record.h"
#include "tests/charts/respondents.h"
#include "tests/support/test_files.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_command;
using test::TempDir;
using test::write_file;
using test::write_respondents;

const std::string SOURCE_DIR = QUORBEL_SOURCE_DIR;
const std::string CLI = QUORBEL_CLI;
const std::string MAKE_RECORDS = CHARTS_MAKE_RECORDS;
// Globals in one source file are set up in the order they stand, and this string is built from
// SOURCE_DIR and CLI, so it must stay below both. The parts are joined unquoted, so the paths must
// hold no spaces.
const std::string GENERATOR =
    "/usr/bin/python3 " + SOURCE_DIR + "/tools/charts/make_charts.py --cli " + CLI;

constexpr int QUESTIONS = 58;
constexpr int CHARTS = 3;
// The overlay shows a chart at its own size over a view of about 1000 x 700
// pixels, from a texture of at most 1024 on a side.
constexpr int MAX_WIDTH = 1024;
constexpr int MAX_HEIGHT = 700;

// Takes the lowest byte first, so 36 00 00 00 in hexadecimal reads as 54. A plain char may be
// signed, and without the step through unsigned char a byte of 0x80 or more would fill the higher
// bits with ones. The caller makes sure that at + 3 lies inside the text.
std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// The header the overlay relies on, byte by byte: what read_bmp skips must
// still be right, or another reader (and the pixel offset) goes wrong.
// Returns an empty text when the file is sound.
std::string header_fault(const std::string& bytes) {
    // This test has to come first, because the reads below reach up to byte 33 unchecked. 54 is
    // the 14 bytes of the file header plus the 40 of the info header.
    if (bytes.size() < 54) return "shorter than the headers";
    if (bytes.compare(0, 2, "BM") != 0) return "no BM signature";
    if (le32(bytes, 2) != bytes.size()) return "file size field differs from the size";
    if (le32(bytes, 10) != 54) return "pixel data not at offset 54";
    if (le32(bytes, 14) != 40) return "info header not 40 bytes";
    // Read as signed, since a negative height in a BMP means rows stored from the top, while
    // Loaded::at counts them from the bottom.
    const auto width = static_cast<std::int32_t>(le32(bytes, 18));
    const auto height = static_cast<std::int32_t>(le32(bytes, 22));
    if (width <= 0 || height <= 0) return "not a bottom-up picture";
    if (le16(bytes, 26) != 1) return "planes not 1";
    if (le16(bytes, 28) != 24) return "not 24 bits per pixel";
    if (le32(bytes, 30) != 0) return "compressed";
    // BMP rows are padded to a multiple of 4 bytes: width 2 needs 6 bytes and takes 8, width 600
    // takes exactly 1800. The size must match exactly, so missing and trailing bytes both fail.
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    if (bytes.size() != 54 + row * static_cast<std::size_t>(height)) {
        return "pixel data not height rows of padded width";
    }
    return "";
}

// Frees the picture at the end of the scope, also when an ASSERT_ leaves the function early. Use
// it as a local and do not copy it, since each copy would call image_free for itself.
struct Loaded {
    ImageBuffer image{};
    ~Loaded() { image_free(image); }
    // The bottom row is stored first, so in a picture of 400 rows y 0 is row 399. Rows in memory
    // are width * 3 bytes without the padding of the file. The result points at the first of the
    // pixel's three bytes; x and y are not checked.
    const std::uint8_t* at(int x, int y_from_top) const {
        const int row = image.height - 1 - y_from_top;
        return image.pixels + (static_cast<std::size_t>(row) * image.width + x) * 3;
    }
};

// Reads one picture as the overlay does and checks what every chart needs.
void check_picture(const fs::path& path, int max_width, int max_height) {
    // The trace adds the path to a failure, as callers run this in loops. The ASSERT_ macros
    // return from this helper alone, so the caller goes on to its next picture.
    SCOPED_TRACE(path.string());
    const std::string bytes = read_file(path);
    ASSERT_EQ(header_fault(bytes), "");
    Loaded p;
    BmpError error = BmpError::none;
    ASSERT_EQ(read_bmp(path.string().c_str(), p.image, &error), 1)
        << "read_bmp error " << static_cast<int>(error);
    EXPECT_GE(p.image.width, 2);
    EXPECT_GE(p.image.height, 2);
    EXPECT_LE(p.image.width, max_width);
    EXPECT_LE(p.image.height, max_height);
}

// Each test has its own dir, where it writes records, calls generate and reads the pictures back
// from a folder beside them.
class ChartsGenerator : public ::testing::Test {
  protected:
    // A few respondents who answer Q1 and Q13 and nothing else; Q7 thus has
    // no respondent at all.
    std::string write_small_records() {
        // Among ordinary rows stand counties 0 and 255, which lie outside the codes 1 to 254, and
        // 2047, the largest Q72 that fits 11 bits, so the generator also meets codes at the edges.
        const std::vector<test::Respondent> rows{
            // county, Q1, Q13, GEND, Q72
            {1, 1, 8, 2, 1999}, {20, 1, 98, 1, 1}, {40, 2, 3, 1, 6},
            {0, 1, 1, 2, 3},    {255, 9, 8, 7, 4}, {100, 8, 2, 2, 2047},
        };
        write_respondents(dir.path("small.lto"), rows);
        return dir.path("small.lto");
    }

    test::CommandResult generate(const std::string& records, const fs::path& out,
                                 const std::string& options) {
        return run_command(GENERATOR + " --records " + records + " --out " + out.string() + " " +
                           options);
    }

    TempDir dir;
};

TEST(ChartsPictures, EveryCommittedPictureLoadsWithinTheView) {
    const fs::path charts = fs::path(SOURCE_DIR) / "data" / "charts";
    for (int q = 1; q <= QUESTIONS; ++q) {
        for (int c = 1; c <= CHARTS; ++c) {
            const fs::path path =
                charts / ("q" + std::to_string(q)) / ("c" + std::to_string(c) + ".bmp");
            ASSERT_TRUE(fs::is_regular_file(path)) << path << " is missing";
            check_picture(path, MAX_WIDTH, MAX_HEIGHT);
        }
    }
}

TEST_F(ChartsGenerator, DrawsChosenQuestionsLegiblyAndTheSameEveryRun) {
    const std::string records = write_small_records();
    // Question 7 is chosen because nobody answered it: it must still get its three pictures. Two
    // jobs here and one in the second run show whether the parallelism changes the result.
    const auto r = generate(records, dir.path() / "a", "--questions 1,7,13 --jobs 2 --sample");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<fs::path> made;
    for (const auto& e : fs::recursive_directory_iterator(dir.path() / "a")) {
        if (e.is_regular_file()) made.push_back(fs::relative(e.path(), dir.path() / "a"));
    }
    // Directory iteration has no fixed order, so the list is sorted. Compared as paths, q13 comes
    // before q7, as in want.
    std::sort(made.begin(), made.end());
    const std::vector<fs::path> want{"q1/c1.bmp",  "q1/c2.bmp",  "q1/c3.bmp",
                                     "q13/c1.bmp", "q13/c2.bmp", "q13/c3.bmp",
                                     "q7/c1.bmp",  "q7/c2.bmp",  "q7/c3.bmp"};
    EXPECT_EQ(made, want) << "the chosen questions only, and no temporary files left";

    for (const auto& rel : want) {
        const fs::path path = dir.path() / "a" / rel;
        check_picture(path, MAX_WIDTH, MAX_HEIGHT);
        SCOPED_TRACE(rel.string());
        Loaded p;
        ASSERT_EQ(read_bmp(path.string().c_str(), p.image), 1);
        EXPECT_EQ(p.image.width, 600);
        EXPECT_EQ(p.image.height, 400);
        // A light background, and ink on it: dark pixels of text and bars.
        const std::uint8_t* corner = p.at(1, p.image.height - 2);
        EXPECT_GT(corner[0] + corner[1] + corner[2], 3 * 220) << "light background";
        std::size_t dark = 0;
        for (int i = 0; i < p.image.width * p.image.height; ++i) {
            const std::uint8_t* px = p.image.pixels + i * 3;
            // Dark means a sum below 300, an average below 100. The picture has 240000 pixels, so
            // the 2000 asked for below are less than one in a hundred.
            if (px[0] + px[1] + px[2] < 3 * 100) ++dark;
        }
        EXPECT_GT(dark, 2000u) << "a title, labels and bars are drawn";
    }

    // The same record file gives the same bytes, whatever the parallelism.
    const auto again = generate(records, dir.path() / "b", "--questions 1,7,13 --jobs 1 --sample");
    ASSERT_EQ(again.status, 0) << again.err;
    for (const auto& rel : want) {
        EXPECT_TRUE(read_file(dir.path() / "a" / rel) == read_file(dir.path() / "b" / rel))
            << rel << " differs between runs";
    }
}

// The sample mark stands at the top right in its own orange; without
// --sample it is absent.
TEST_F(ChartsGenerator, SampleFlagMarksThePicture) {
    const std::string records = write_small_records();
    ASSERT_EQ(generate(records, dir.path() / "s", "--questions 1 --sample").status, 0);
    ASSERT_EQ(generate(records, dir.path() / "u", "--questions 1").status, 0);
    const auto orange_pixels = [](const fs::path& path) {
        Loaded p;
        // -1 fails both expectations below, more than 30 and equal to 0, so an unreadable picture
        // cannot pass as one without the mark.
        if (read_bmp(path.string().c_str(), p.image) != 1) return -1;
        int n = 0;
        // The corner searched is 80 rows by the last 150 columns, x 450 to 599 at a width of 600;
        // a smaller picture would make at() reach outside its pixels.
        for (int y = 0; y < 80; ++y) {
            for (int x = p.image.width - 150; x < p.image.width; ++x) {
                const std::uint8_t* px = p.at(x, y);
                // A black, grey or white pixel has three equal bytes and cannot be above 140 and
                // below 60 at once, so neutral text and background do not count.
                if (px[0] > 140 && px[1] < 110 && px[2] < 60) ++n;
            }
        }
        return n;
    };
    for (const char* chart : {"c1.bmp", "c2.bmp", "c3.bmp"}) {
        EXPECT_GT(orange_pixels(dir.path() / "s" / "q1" / chart), 30) << chart;
        EXPECT_EQ(orange_pixels(dir.path() / "u" / "q1" / chart), 0) << chart;
    }
}

TEST_F(ChartsGenerator, BadInputFailsAndLeavesTheFolderAsItWas) {
    const std::string records = write_small_records();
    const fs::path out = dir.path() / "out";
    fs::create_directories(out / "q1");
    write_file(out / "q1" / "c1.bmp", "old picture");
    write_file(dir.path("big.lto"), std::string(80 * 5001, '\0'));
    // The last two cases write the command out because GENERATOR already names its --cli.
    // /bin/true succeeds and prints nothing, so its exit status alone does not give the fault
    // away.
    const struct {
        std::string command;
        const char* fault;
    } cases[] = {
        {GENERATOR + " --records " + dir.path("none.lto") + " --out " + out.string(),
         "a record file that does not exist"},
        {GENERATOR + " --records " + dir.path("big.lto") + " --out " + out.string(),
         "a record file larger than the store"},
        {GENERATOR + " --records " + records + " --out " + out.string() + " --questions 0",
         "question 0"},
        {GENERATOR + " --records " + records + " --out " + out.string() + " --questions 59",
         "question 59"},
        {GENERATOR + " --records " + records + " --out " + out.string() + " --questions 3-x",
         "a range that is not one"},
        {GENERATOR + " --records " + records + " --out " + out.string() + " --jobs 0",
         "no drawing processes"},
        {"/usr/bin/python3 " + SOURCE_DIR + "/tools/charts/make_charts.py --cli " +
             dir.path("no-cli") + " --records " + records + " --out " + out.string(),
         "a quorbel-cli that is not there"},
        {"/usr/bin/python3 " + SOURCE_DIR + "/tools/charts/make_charts.py --cli /bin/true" +
             " --records " + records + " --out " + out.string(),
         "a program that prints no table"},
    };
    for (const auto& c : cases) {
        const auto r = run_command(c.command);
        test::expect_refusal(r, "make_charts: ", c.fault);
        EXPECT_EQ(read_file(out / "q1" / "c1.bmp"), "old picture") << c.fault;
        // The recursive walk counts folders too: q1 and the c1.bmp in it make 2. Checking after
        // each command ties a stray file to the case that left it.
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(out),
                                fs::recursive_directory_iterator()),
                  2)
            << c.fault << ": nothing new in the folder";
    }
}

TEST_F(ChartsGenerator, EmptyRecordFileStillGivesEveryPicture) {
    // A file of 0 bytes holds no records and is valid input, unlike a missing file, so the charts
    // have to be drawn with nobody to count.
    write_file(dir.path("empty.lto"), "");
    const auto r = generate(dir.path("empty.lto"), dir.path() / "e", "--questions 2,13,58");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* q : {"q2", "q13", "q58"}) {
        for (const char* c : {"c1.bmp", "c2.bmp", "c3.bmp"}) {
            check_picture(dir.path() / "e" / q / c, MAX_WIDTH, MAX_HEIGHT);
        }
    }
}

// One full run as the README gives it, on a made-up survey of 3000
// respondents: all 174 pictures, and within a minute.
TEST_F(ChartsGenerator, FullRunDrawsAllPictures) {
    const std::string records = dir.path("survey.lto");
    ASSERT_EQ(run_command(MAKE_RECORDS + " " + records + " 3000 11").status, 0);
    // The clock starts after the records are made, so the limit covers the generator alone; a
    // steady clock does not jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    const auto r = generate(records, dir.path() / "all", "--sample");
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(seconds.count(), 60.0);
    for (int q = 1; q <= QUESTIONS; ++q) {
        for (int c = 1; c <= CHARTS; ++c) {
            check_picture(dir.path() / "all" / ("q" + std::to_string(q)) /
                              ("c" + std::to_string(c) + ".bmp"),
                          MAX_WIDTH, MAX_HEIGHT);
        }
    }
}

} // namespace
} // namespace quorbel
