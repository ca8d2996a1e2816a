// The settings file: its text read and written, every damaged form refused
// whole, and the file found in the user's configuration folder, missing,
// damaged or written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/settings.h"
#include "tests/support/program.h"
#include "tests/support/test_files.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;

Settings full_settings() {
    Settings s;
    s.location = SavedLocation{1234.5f, -37.25f, 179.0f, {100.5f, 1300.0f, 0.0f}};
    s.question = SavedQuestion{57, {1}};
    SavedDemographics d{};
    d[1] = {2};        // Gender: Female
    d[0] = {1999};     // Birth year: Refused
    d[14] = {1, 2, 3}; // Income: Under $30,000, a group
    s.demographics = d;
    s.window = WindowPlacement{-20, 40, 900, 700, true};
    s.panel_layout = "layout2|name=dialog101;state=2044|dock_size(4,1,0)=326|";
    s.dialog_folder = "/home/user/surveys with spaces/";
    s.recent_files = {"/home/user/surveys with spaces/a.lto", "/tmp/b.csv"};
    s.small_base = 50;
    s.min_base = 20;
    return s;
}

void expect_same(const Settings& a, const Settings& b) {
    ASSERT_EQ(a.location.has_value(), b.location.has_value());
    if (a.location) {
        EXPECT_EQ(a.location->zoom_distance, b.location->zoom_distance);
        EXPECT_EQ(a.location->pitch, b.location->pitch);
        EXPECT_EQ(a.location->yaw, b.location->yaw);
        EXPECT_EQ(a.location->view_target.x, b.location->view_target.x);
        EXPECT_EQ(a.location->view_target.y, b.location->view_target.y);
        EXPECT_EQ(a.location->view_target.z, b.location->view_target.z);
    }
    ASSERT_EQ(a.question.has_value(), b.question.has_value());
    if (a.question) {
        EXPECT_EQ(a.question->question, b.question->question);
        EXPECT_EQ(a.question->codes, b.question->codes);
    }
    EXPECT_EQ(a.demographics, b.demographics);
    ASSERT_EQ(a.window.has_value(), b.window.has_value());
    if (a.window) {
        EXPECT_EQ(a.window->x, b.window->x);
        EXPECT_EQ(a.window->y, b.window->y);
        EXPECT_EQ(a.window->width, b.window->width);
        EXPECT_EQ(a.window->height, b.window->height);
        EXPECT_EQ(a.window->maximized, b.window->maximized);
    }
    EXPECT_EQ(a.panel_layout, b.panel_layout);
    EXPECT_EQ(a.dialog_folder, b.dialog_folder);
    EXPECT_EQ(a.recent_files, b.recent_files);
    EXPECT_EQ(a.small_base, b.small_base);
    EXPECT_EQ(a.min_base, b.min_base);
}

TEST(Settings, WhatIsWrittenReadsBackTheSame) {
    for (const Settings& s : {Settings{}, full_settings()}) {
        const std::string text = format_settings(s);
        Settings back;
        back.dialog_folder = "left over"; // a successful read replaces everything
        std::string error;
        ASSERT_TRUE(parse_settings(text, back, error)) << error << "\n" << text;
        expect_same(s, back);
    }
}

// The reliability thresholds: each key alone keeps the other's default.
TEST(Settings, ThresholdsTakeTheDefaultsWhereUnset) {
    const struct {
        const char* text;
        std::uint32_t small_base, min_base;
    } cases[] = {
        {"version=1\n", 30, 10},
        {"version=1\nsmall_base=50\n", 50, 10},
        {"version=1\nmin_base=5\n", 30, 5},
        {"version=1\nsmall_base=20\nmin_base=20\n", 20, 20},
    };
    for (const auto& c : cases) {
        Settings s;
        std::string error;
        ASSERT_TRUE(parse_settings(c.text, s, error)) << error;
        const BaseThresholds t = thresholds_of(s);
        EXPECT_EQ(t.small_base, c.small_base) << c.text;
        EXPECT_EQ(t.min_base, c.min_base) << c.text;
    }
    EXPECT_EQ(format_settings(Settings{}).find("_base="), std::string::npos)
        << "defaults are not written into the file";
}

TEST(Settings, ReadsCommentsBlankLinesCrLfAndKeysOfLaterVersions) {
    Settings s;
    std::string error;
    ASSERT_TRUE(parse_settings("# a comment\r\n\r\nversion=1\r\nlocation=500 10 -20 941 694 "
                               "0\r\ncolour_scheme=dark\r\n",
                               s, error))
        << error;
    ASSERT_TRUE(s.location.has_value());
    EXPECT_EQ(s.location->zoom_distance, 500.0f);
    EXPECT_EQ(s.location->yaw, -20.0f);
    EXPECT_FALSE(s.question.has_value());
}

TEST(Settings, SavedCriteriaAreCodesOrGroupsApartByCommas) {
    Settings s;
    s.question = SavedQuestion{2, {1, 2}};
    SavedDemographics d{};
    d[0] = {4, 5};
    d[1] = {2};
    s.demographics = d;
    const std::string text = format_settings(s);
    EXPECT_NE(text.find("question=3 1,2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("demographics=4,5 2 0 0 0 0 0 0 0 0 0 0 0 0 0\n"), std::string::npos)
        << text;
    Settings back;
    std::string error;
    ASSERT_TRUE(parse_settings(text, back, error)) << error;
    expect_same(s, back);
    // A file of single codes, as written before groups, reads as it did.
    ASSERT_TRUE(parse_settings("version=1\nquestion=3 2\ndemographics=0 2 0 0 0 0 0 0 0 0 0 0 0 0 "
                               "89\n",
                               back, error))
        << error;
    EXPECT_EQ(back.question->codes, std::vector<std::uint16_t>{2});
    EXPECT_EQ((*back.demographics)[0], std::vector<std::uint16_t>{}) << "0 is All: no criterion";
    EXPECT_EQ((*back.demographics)[14], std::vector<std::uint16_t>{89});
}

TEST(Settings, RecentFilesKeepTheirOrderWithoutGapsOrTwins) {
    Settings s;
    std::string error;
    ASSERT_TRUE(parse_settings("version=1\nrecent_file_4=/d.lto\nrecent_file_1=/a b.csv\n"
                               "recent_file_2=/d.lto\n",
                               s, error))
        << error;
    EXPECT_EQ(s.recent_files, (std::vector<std::string>{"/a b.csv", "/d.lto"}))
        << "entry 3 missing leaves no empty entry, and /d.lto counts once, where it came first";
    EXPECT_FALSE(parse_settings("version=1\nrecent_file_1=\n", s, error));
    EXPECT_NE(error.find("line 2: recent_file_1: empty value"), std::string::npos) << error;
    // A path with a line break cannot be kept; the others are.
    Settings with_break;
    with_break.recent_files = {"/a.lto", "/b\nc.lto", "/d.lto"};
    Settings back;
    ASSERT_TRUE(parse_settings(format_settings(with_break), back, error)) << error;
    EXPECT_EQ(back.recent_files, (std::vector<std::string>{"/a.lto", "/d.lto"}));
}

// Each damaged text is refused whole: nothing of it reaches the settings,
// and the error names the line and what is wrong there.
TEST(Settings, DamagedTextsAreRefusedWhole) {
    struct Case {
        const char* text;
        const char* error_part; // what the message must say
        const char* fault;      // what taking the text would let through
    };
    const Case cases[] = {
        {"", "no version line", "an empty file taken as settings"},
        {"location=500 0 0 941 694 0\n", "no version line", "a file of no known version"},
        {"version=2\n", "version 2", "a later format read as this one"},
        {"version=1\nlocation\n", "line 2: no key=value", "a line without a value"},
        {"version=1\n=5\n", "line 2: no key=value", "a value without a key"},
        {"version=1\nlocation=500 0 0 941 694\n", "5 found", "a location short of a value"},
        {"version=1\nlocation=500 0 0 941 694 0 7\n", "7 found", "a value too many"},
        {"version=1\nlocation=50 0 0 941 694 0\n", "distance 50", "zoom closer than the limit"},
        {"version=1\nlocation=500 95 0 941 694 0\n", "pitch 95", "pitch past 90"},
        {"version=1\nlocation=500 0 -181 941 694 0\n", "yaw -181", "yaw past -180"},
        {"version=1\nlocation=500 0 0 nan 694 0\n", "\"nan\" is no number", "a NaN target"},
        {"version=1\nlocation=500 0 0 inf 694 0\n", "\"inf\" is no number", "an endless target"},
        {"version=1\nlocation=500 0 0 941x 694 0\n", "\"941x\"", "a number with text after it"},
        {"version=1\nlocation=500 0 0 5000 694 0\n", "target x 5000", "a target off the map"},
        {"version=1\nquestion=59 1\n", "question \"59\"", "a question past the catalogue"},
        {"version=1\nquestion=0 1\n", "question \"0\"", "question 0"},
        {"version=1\nquestion=1 3\n", "no answer code of Q1", "an answer Q1 does not have"},
        {"version=1\nquestion=3 1,3\n", "no answer code of Q3 nor a group",
         "answers put together as no offered group"},
        {"version=1\nquestion=1 1,2\n", "no answer code of Q1", "a group Q1 offers none of"},
        {"version=1\nquestion=3 1,,2\n", "\"1,,2\"", "an empty code between commas"},
        {"version=1\nquestion=3 2,1\n", "nor a group", "a group's codes out of order"},
        {"version=1\nsmall_base=0\n", "\"0\" is not 1 to 5000", "a threshold that flags nothing"},
        {"version=1\nmin_base=5001\n", "\"5001\" is not 1 to 5000", "a threshold past the store"},
        {"version=1\nsmall_base=twenty\n", "\"twenty\"", "a threshold that is no number"},
        {"version=1\nmin_base=40\n", "the too-small base 40 is above the small base 30",
         "a too-small threshold above the default small one"},
        {"version=1\nsmall_base=8\nmin_base=9\n", "the too-small base 9 is above the small base 8",
         "thresholds the wrong way round"},
        {"version=1\ndemographics=0 0 0\n", "3 found", "too few criteria"},
        {"version=1\ndemographics=4,6 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "of Birth year nor a group",
         "birth-year classes that are no offered range"},
        {"version=1\ndemographics=0 1,2 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "of Gender nor a group",
         "a group of a field that offers none"},
        {"version=1\ndemographics=0 3 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "no answer code of Gender",
         "a code no Gender item has"},
        {"version=1\ndemographics=1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "no answer code of Birth year",
         "birth-year code 1, which no item offers"},
        {"version=1\ndemographics=0 0 0 0 0 0 0 0 0 0 0 0 0 0 -1\n", "no answer code of Income",
         "a negative code"},
        {"version=1\nwindow=0 0 0 700 0\n", "cannot be", "a window of no width"},
        {"version=1\nwindow=0 0 800 700 2\n", "cannot be", "maximised neither 0 nor 1"},
        {"version=1\nwindow=0 0 99999999999999999999 700 0\n", "no whole number",
         "a size that overflows"},
        {"version=1\npanel_layout=\n", "empty value", "an empty layout"},
        {"version=1\nlocation=500 0 0 941 694 0\nlocation=600 0 0 941 694 0\n", "given twice",
         "two values for one key"},
    };
    for (const Case& c : cases) {
        Settings s = full_settings();
        std::string error;
        EXPECT_FALSE(parse_settings(c.text, s, error)) << c.fault;
        EXPECT_NE(error.find(c.error_part), std::string::npos)
            << c.fault << ": the error is \"" << error << "\"";
        expect_same(s, full_settings()); // untouched
    }
    // A NUL byte inside a line, and a file far larger than the viewer writes.
    Settings s;
    std::string error;
    EXPECT_FALSE(parse_settings(std::string("version=1\nque\0stion=1 1\n", 25), s, error));
    EXPECT_NE(error.find("NUL"), std::string::npos) << error;
    EXPECT_FALSE(parse_settings("version=1\n" + std::string(SETTINGS_FILE_MAX, '#'), s, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST(Settings, AValueWithALineBreakIsLeftOutOfTheFile) {
    Settings s;
    s.dialog_folder = "/tmp/two\nlines/";
    s.panel_layout = "kept";
    const std::string text = format_settings(s);
    EXPECT_EQ(text.find("two"), std::string::npos) << text;
    Settings back;
    std::string error;
    ASSERT_TRUE(parse_settings(text, back, error)) << error;
    EXPECT_EQ(back.dialog_folder, "");
    EXPECT_EQ(back.panel_layout, "kept");
}

// The settings file in a configuration folder of the test's own.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        test::use_config_folder(dir.path());
#ifdef _WIN32
        expected = dir.path() / "Quorbel" / "settings.ini";
#else
        expected = dir.path() / "quorbel" / "settings";
#endif
        path = settings_path();
        folder = test::utf8_path(fs::path(path).parent_path());
    }
    // The next test's start gives it a folder of its own again.

    // load_settings, with what it printed on standard error.
    bool load(std::string& printed) {
        ::testing::internal::CaptureStderr();
        const bool ok = load_settings();
        printed = ::testing::internal::GetCapturedStderr();
        return ok;
    }

    test::TempDir dir;
    fs::path expected;  // where the file is to be
    std::string path;   // where the program has it
    std::string folder; // the program's own folder in the configuration folder
};

TEST_F(SettingsFile, LivesInTheUsersConfigurationFolder) {
    EXPECT_EQ(fs::path(path), expected);
#ifndef _WIN32
    test::use_config_folder("relative/folder"); // not absolute: not taken
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(settings_path(), std::string(home) + "/.config/quorbel/settings");
#endif
}

TEST_F(SettingsFile, MissingFileGivesTheDefaultsAndOneLine) {
    settings = full_settings();
    std::string printed;
    EXPECT_FALSE(load(printed));
    expect_same(settings, Settings{});
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find(path), std::string::npos) << printed;
}

TEST_F(SettingsFile, DamagedFileIsIgnoredWithOneLineNamingItAndTheCause) {
    const std::string damaged = "version=1\nlocation=500 0 0 941 694 0\nquestion=77 1\n";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    test::write_file(path, damaged);
    settings = full_settings();
    std::string printed;
    EXPECT_FALSE(load(printed));
    expect_same(settings, Settings{}); // not even the good location line
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find(path), std::string::npos) << printed;
    EXPECT_NE(printed.find("line 3"), std::string::npos) << printed;
    EXPECT_EQ(test::read_file(path), damaged); // reading changes nothing
}

TEST_F(SettingsFile, SavedFileIsMadeWithItsFolderAndLoadsBack) {
    settings = full_settings();
    ASSERT_TRUE(save_settings());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    settings = Settings{};
    std::string printed;
    EXPECT_TRUE(load(printed));
    EXPECT_EQ(printed, "");
    expect_same(settings, full_settings());
}

TEST_F(SettingsFile, AFailedSaveSaysSoAndLeavesWhatIsThere) {
    // A file where the settings folder should be: neither the folder nor
    // the settings file can be made, and the file stays as it was.
    test::write_file(folder, "someone's file");
    settings = full_settings();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(save_settings());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("settings not saved"), std::string::npos) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(test::read_file(folder), "someone's file");
}

} // namespace
} // namespace quorbel
