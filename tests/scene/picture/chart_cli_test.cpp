// quorbel-cli chart: its arguments, and the PNG it writes, which must be the
// very picture the viewer draws for the same records and criteria.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/picture/chart_picture.h"
#include "scene/picture/raster.h"
#include "survey/store.h"
#include "tests/scene/picture/respondents.h"
#include "tests/support/png_read.h"
#include "tests/support/test_files.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;
using test::run_command;

const std::string CLI = QUORBEL_CLI;
const std::string MAKE_RECORDS = CHARTS_MAKE_RECORDS;

class ChartCli : public ::testing::Test {
  protected:
    void SetUp() override {
        test::link_fonts(dir_.path());
        test::write_respondents(dir_.path() / "few.lto", {{1, 1, 2, 2, 4}, {2, 2, 8, 1, 5}});
    }
    // Runs quorbel-cli chart in the test's folder.
    CommandResult chart(const std::string& args) {
        return run_command(test::command_in(dir_.path(), CLI, "chart " + args));
    }
    test::TempDir dir_;
};

TEST_F(ChartCli, BadArgumentsFailWithOneLineAndNoFile) {
    struct Row {
        const char* args;
        const char* what;
    };
    const Row rows[] = {
        {"", "no files"},
        {"few.lto", "no output file"},
        {"few.lto out.png", "neither --question nor --chart"},
        {"few.lto out.png --question 3", "no --chart"},
        {"few.lto out.png --chart 1", "no --question"},
        {"few.lto out.png --question 0 --chart 1", "question 0"},
        {"few.lto out.png --question 59 --chart 1", "a question past 58"},
        {"few.lto out.png --question 3 --chart 0", "chart 0: the map has no picture"},
        {"few.lto out.png --question 3 --chart 4", "a chart past 3"},
        {"few.lto out.png --question 3 --chart x", "a chart that is no number"},
        {"few.lto out.png --question 3 --chart 1 --chart 2", "a chart given twice"},
        {"few.lto out.png --question 3 --chart 1 --where Q5=1", "another question as a criterion"},
        {"few.lto out.png --question 3 --chart 1 --where Q67=3", "the county as a criterion"},
        {"few.lto out.png --question 3 --chart 1 --where GEND=9", "a code wider than its field"},
        {"few.lto out.png --question 3 --chart 1 --where GEND=1 --where GEND=2", "a field twice"},
        {"few.lto out.png --question 3 --chart 1 --size 10x10", "an option render has, chart not"},
        {"few.lto out.png extra --question 3 --chart 1", "a stray argument"},
        {"few.lto out.png --question 3 --chart", "an option without its value"},
        {"missing.lto out.png --question 3 --chart 1", "a record file that is not there"},
        {"few.lto no/such/folder/out.png --question 3 --chart 1", "an output folder not there"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::expect_refusal(chart(row.args), "quorbel-cli: ");
        EXPECT_FALSE(fs::exists(dir_.path() / "out.png"));
    }
}

// The picture as read back from the PNG, against the one drawn in this
// process from the same file and criteria.
void expect_same_picture(const fs::path& png, const fs::path& records, std::size_t question,
                         unsigned kind, const SelectionFilter& filter) {
    test::PngPicture file;
    ASSERT_TRUE(test::read_png(png, file));
    ASSERT_TRUE(load_record_file(records.string()));
    ImageBuffer drawn{};
    std::string error;
    ASSERT_TRUE(draw_chart(question, kind, filter, AnswerGroups{}, drawn, &error)) << error;
    ASSERT_EQ(file.width, drawn.width);
    ASSERT_EQ(file.height, drawn.height);
    int differ = 0;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const Rgb p = pixel_at(drawn, x, y);
            const std::uint8_t* q = file.at(x, y);
            differ += p.r != q[0] || p.g != q[1] || p.b != q[2];
        }
    }
    EXPECT_EQ(differ, 0);
    record_store.record_count = 0;
}

TEST_F(ChartCli, WritesThePictureTheViewerDraws) {
    const fs::path records = dir_.path() / "survey.lto";
    const std::string make =
        test::shell_quote(MAKE_RECORDS) + " " + test::shell_quote(records.string()) + " 5000 11";
    ASSERT_EQ(run_command(make).status, 0);
    struct Case {
        const char* where;
        std::size_t question;
        unsigned kind;
        std::vector<std::pair<Field, unsigned>> filter;
    };
    const Case cases[] = {
        {"", 2, 1, {}},
        {"--where GEND=2", 12, 2, {{Field::GEND, 2}}},
        {"--where Q58=1 --where Q72=4 --where Q74=89",
         57,
         3,
         {{Field::Q58, 1}, {Field::Q72, 4}, {Field::Q74, 89}}},
        {"--where Q64=4 --where Q65=1 --where Q66=3",
         0,
         1,
         {{Field::Q64, 4}, {Field::Q65, 1}, {Field::Q66, 3}}},
    };
    fs::current_path(dir_.path()); // the in-process drawing finds the fonts here too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string args = "survey.lto out.png --question " + std::to_string(c.question + 1) +
                                 " --chart " + std::to_string(c.kind) + " " + c.where;
        const CommandResult r = chart(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // The made-up survey has respondents off the map (UNKNOWN, names
        // not found): one warning line says so, and nothing else is said.
        EXPECT_EQ(r.err.rfind("quorbel-cli: warning: survey.lto: 5000 records read, ", 0), 0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        SelectionFilter filter{};
        for (const auto& [f, v] : c.filter) store_field(filter, f, v);
        expect_same_picture(dir_.path() / "out.png", records, c.question, c.kind, filter);
    }
    fs::current_path(QUORBEL_SOURCE_DIR);
}

TEST_F(ChartCli, AFailureLeavesTheOldPictureAsItWas) {
    ASSERT_EQ(chart("few.lto out.png --question 1 --chart 1").status, 0);
    const std::string before = test::read_file(dir_.path() / "out.png");
    ASSERT_FALSE(before.empty());
    // Without its fonts the chart cannot be drawn: refused, the old file
    // kept, nothing else left in the folder. A copy of the program away from
    // the build tree, whose data folder is laid out as an install's, finds
    // only the working directory's fonts.
    test::TempDir lone;
    const fs::path built(CLI);
    fs::copy_file(built, lone.path() / built.filename());
    fs::remove_all(dir_.path() / "data" / "fonts");
    const CommandResult r =
        run_command(test::command_in(dir_.path(), (lone.path() / built.filename()).string(),
                                     "chart few.lto out.png --question 2 --chart 3"));
    test::expect_refusal(r, "quorbel-cli: can't use the chart font ./data/fonts/DejaVuSans.ttf");
    EXPECT_EQ(test::read_file(dir_.path() / "out.png"), before);
    std::vector<std::string> names = dir_.entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data", "few.lto", "out.png"}));
}

} // namespace
} // namespace quorbel
