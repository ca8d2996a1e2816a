// The settings file: its text read and written, every damaged line costing
// only itself, values clamped as they are written, and the file found in
// the user's configuration folder, missing, damaged (and kept beside before
// it is written over) or written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/settings.h"
#include "survey/limits.h"
#include "tests/support/program.h"
#include "tests/support/test_files.h"
#include "view/camera.h"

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
        back.dialog_folder = "left over"; // a read replaces everything
        std::vector<std::string> problems;
        ASSERT_TRUE(parse_settings(text, back, problems)) << problems.front() << "\n" << text;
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
        std::vector<std::string> problems;
        ASSERT_TRUE(parse_settings(c.text, s, problems)) << problems.front();
        const BaseThresholds t = thresholds_of(s);
        EXPECT_EQ(t.small_base, c.small_base) << c.text;
        EXPECT_EQ(t.min_base, c.min_base) << c.text;
    }
    EXPECT_EQ(format_settings(Settings{}).find("_base="), std::string::npos)
        << "defaults are not written into the file";
}

TEST(Settings, ReadsCommentsBlankLinesCrLfAndKeysOfLaterVersions) {
    Settings s;
    std::vector<std::string> problems;
    ASSERT_TRUE(parse_settings("# a comment\r\n\r\nversion=1\r\nlocation=500 10 -20 941 694 "
                               "0\r\ncolour_scheme=dark\r\n",
                               s, problems))
        << problems.front();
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
    std::vector<std::string> problems;
    ASSERT_TRUE(parse_settings(text, back, problems)) << problems.front();
    expect_same(s, back);
    // A file of single codes, as written before groups, reads as it did.
    ASSERT_TRUE(parse_settings("version=1\nquestion=3 2\ndemographics=0 2 0 0 0 0 0 0 0 0 0 0 0 0 "
                               "89\n",
                               back, problems))
        << problems.front();
    EXPECT_EQ(back.question->codes, std::vector<std::uint16_t>{2});
    EXPECT_EQ((*back.demographics)[0], std::vector<std::uint16_t>{}) << "0 is All: no criterion";
    EXPECT_EQ((*back.demographics)[14], std::vector<std::uint16_t>{89});
}

TEST(Settings, RecentFilesKeepTheirOrderWithoutGapsOrTwins) {
    Settings s;
    std::vector<std::string> problems;
    ASSERT_TRUE(parse_settings("version=1\nrecent_file_4=/d.lto\nrecent_file_1=/a b.csv\n"
                               "recent_file_2=/d.lto\n",
                               s, problems))
        << problems.front();
    EXPECT_EQ(s.recent_files, (std::vector<std::string>{"/a b.csv", "/d.lto"}))
        << "entry 3 missing leaves no empty entry, and /d.lto counts once, where it came first";
    // A path with a line break cannot be kept; the others are.
    Settings with_break;
    with_break.recent_files = {"/a.lto", "/b\nc.lto", "/d.lto"};
    Settings back;
    ASSERT_TRUE(parse_settings(format_settings(with_break), back, problems)) << problems.front();
    EXPECT_EQ(back.recent_files, (std::vector<std::string>{"/a.lto", "/d.lto"}));
}

// Each damaged line is a problem of its own, named by its line and what is
// wrong there, and costs only itself: every good line's value is taken, the
// bad key keeps its default (or, given again, its first value).
TEST(Settings, ABadLineCostsOnlyItself) {
    struct Case {
        const char* line;    // put where the good file has its line of that key
        const char* problem; // what the problem must say
        const char* fault;   // what taking the line would let through
    };
    const Case cases[] = {
        {"location", "no key=value", "a line without a value"},
        {"=5", "no key=value", "a value without a key"},
        {"location=500 0 0 941 694", "5 found", "a location short of a value"},
        {"location=500 0 0 941 694 0 7", "7 found", "a value too many"},
        {"location=50 0 0 941 694 0", "distance 50", "zoom closer than the limit"},
        {"location=500 95 0 941 694 0", "pitch 95", "pitch past 90"},
        {"location=500 0 -181 941 694 0", "yaw -181", "yaw past -180"},
        {"location=500 0 0 nan 694 0", "\"nan\" is no number", "a NaN target"},
        {"location=500 0 0 inf 694 0", "\"inf\" is no number", "an endless target"},
        {"location=500 0 0 941x 694 0", "\"941x\"", "a number with text after it"},
        {"location=500 0 0 5000 694 0", "target x 5000", "a target off the map"},
        {"location=2000000 0 0 941 694 0", "distance 2000000", "a distance past the farthest"},
        {"question=59 1", "question \"59\"", "a question past the catalogue"},
        {"question=0 1", "question \"0\"", "question 0"},
        {"question=1 3", "no answer code of Q1", "an answer Q1 does not have"},
        {"question=3 1,3", "no answer code of Q3 nor a group",
         "answers put together as no offered group"},
        {"question=1 1,2", "no answer code of Q1", "a group Q1 offers none of"},
        {"question=3 1,,2", "\"1,,2\"", "an empty code between commas"},
        {"question=3 2,1", "nor a group", "a group's codes out of order"},
        {"small_base=0", "\"0\" is not 1 to 5000", "a threshold that flags nothing"},
        {"min_base=5001", "\"5001\" is not 1 to 5000", "a threshold past the store"},
        {"small_base=twenty", "\"twenty\"", "a threshold that is no number"},
        {"demographics=0 0 0", "3 found", "too few criteria"},
        {"demographics=4,6 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "of Birth year nor a group",
         "birth-year classes that are no offered range"},
        {"demographics=0 1,2 0 0 0 0 0 0 0 0 0 0 0 0 0", "of Gender nor a group",
         "a group of a field that offers none"},
        {"demographics=0 3 0 0 0 0 0 0 0 0 0 0 0 0 0", "no answer code of Gender",
         "a code no Gender item has"},
        {"demographics=1 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "no answer code of Birth year",
         "birth-year code 1, which no item offers"},
        {"demographics=0 0 0 0 0 0 0 0 0 0 0 0 0 0 -1", "no answer code of Income",
         "a negative code"},
        {"window=0 0 0 700 0", "cannot be", "a window of no width"},
        {"window=0 0 800 700 2", "cannot be", "maximised neither 0 nor 1"},
        {"window=0 0 99999999999999999999 700 0", "no whole number", "a size that overflows"},
        {"panel_layout=", "empty value", "an empty layout"},
        {"dialog_folder=/home/u/a\rb/", "a CR inside the value",
         "a folder the next save would drop taken"},
        {"recent_file_1=", "empty value", "an empty recent file"},
    };
    const std::string good = format_settings(full_settings());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The good file with the bad line in the place of its key's line.
        const std::string_view line(c.line);
        const std::string key(line.substr(0, line.find('=') + 1));
        std::string text;
        std::size_t number = 0, bad_at = 0;
        for (const std::string& l : test::split(good, '\n')) {
            if (l.empty()) continue;
            ++number;
            if (!key.empty() && key != "=" && l.rfind(key, 0) == 0) {
                text += std::string(c.line) + "\n";
                bad_at = number;
            } else {
                text += l + "\n";
            }
        }
        if (bad_at == 0) {
            text += std::string(c.line) + "\n";
            bad_at = ++number;
        }
        Settings s;
        std::vector<std::string> problems;
        EXPECT_FALSE(parse_settings(text, s, problems));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].rfind("line " + std::to_string(bad_at) + ": ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        // Every other key as full_settings has it, the bad one at its default.
        Settings expected = full_settings();
        if (key == "location=") expected.location.reset();
        if (key == "question=") expected.question.reset();
        if (key == "demographics=") expected.demographics.reset();
        if (key == "window=") expected.window.reset();
        if (key == "panel_layout=") expected.panel_layout.clear();
        if (key == "dialog_folder=") expected.dialog_folder.clear();
        if (key == "recent_file_1=") expected.recent_files.erase(expected.recent_files.begin());
        if (key == "small_base=") expected.small_base.reset();
        if (key == "min_base=") expected.min_base.reset();
        expect_same(s, expected);
    }
    // A key given again keeps its first value; so does the version.
    for (const char* again : {"location=600 0 0 941 694 0", "version=2"}) {
        Settings s;
        std::vector<std::string> problems;
        EXPECT_FALSE(parse_settings(good + again + "\n", s, problems)) << again;
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("given again; the first kept"), std::string::npos)
            << problems[0];
        expect_same(s, full_settings());
    }
    // A bad value leaves the key at its default and the other keys' lines
    // are taken; it does not hold its key, so a later good line of that key
    // is taken too.
    const struct {
        const char* text;
        bool location; // a location taken, of distance 600
        const char* fault;
    } after[] = {
        {"version=1\nlocation=500 95 0 941 694 0\nquestion=58 1\n", false,
         "the bad location taken, or the good line after it lost"},
        {"version=1\nlocation=500 95 0 941 694 0\nlocation=600 0 0 941 694 0\nquestion=58 1\n",
         true, "a good value refused as given again after a bad one"},
    };
    for (const auto& c : after) {
        SCOPED_TRACE(c.fault);
        Settings s = full_settings();
        std::vector<std::string> problems;
        EXPECT_FALSE(parse_settings(c.text, s, problems));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(s.location.has_value(), c.location);
        if (c.location) {
            EXPECT_EQ(s.location->zoom_distance, 600.0f);
        }
        ASSERT_TRUE(s.question.has_value());
        EXPECT_EQ(s.question->question, 57);
        EXPECT_FALSE(s.demographics.has_value()) << "values of before the read kept";
    }
}

// Two thresholds that do not fit together, the default standing in for
// the one not given: neither line alone is the wrong one, so both are given
// up for the defaults, and every other key is still taken.
TEST(Settings, ThresholdsThatDoNotFitTogetherGiveWayToTheDefaults) {
    const std::string good = format_settings(full_settings()); // small 50, min 20
    const struct {
        std::string text;
        const char* problem;
        bool others; // the other keys of full_settings are in the text
    } cases[] = {
        {"version=1\nmin_base=40\n", "the too-small base 40 is above the small base 30", false},
        {"version=1\nsmall_base=8\nmin_base=9\n", "the too-small base 9 is above the small base 8",
         false},
        {good.substr(0, good.find("min_base=")) + "min_base=60\n",
         "the too-small base 60 is above the small base 50", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Settings s;
        std::vector<std::string> problems;
        EXPECT_FALSE(parse_settings(c.text, s, problems));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].rfind("small_base and min_base: ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        EXPECT_FALSE(s.small_base.has_value());
        EXPECT_FALSE(s.min_base.has_value());
        const BaseThresholds t = thresholds_of(s);
        EXPECT_EQ(t.small_base, DEFAULT_BASE_THRESHOLDS.small_base);
        EXPECT_EQ(t.min_base, DEFAULT_BASE_THRESHOLDS.min_base);
        if (c.others) {
            Settings expected = full_settings();
            expected.small_base.reset();
            expected.min_base.reset();
            expect_same(s, expected);
        }
    }
}

// What is wrong with the whole text: no version line, another version, a
// NUL byte, a file far larger than the viewer writes.
TEST(Settings, TheFilesOwnProblemsAreToldToo) {
    struct Case {
        std::string text;
        const char* problem;
        bool question_taken; // the good question line after it still read
    };
    const Case cases[] = {
        {"", "no version line", false},
        {"question=58 1\n", "no version line", true},
        {"version=2\nquestion=58 1\n", "line 1: version 2 is not 1", true},
        {std::string("version=1\nque\0stion=1 1\nquestion=58 1\n", 38), "line 2: a NUL byte", true},
        {"version=1\nquestion=58 1\n" + std::string(SETTINGS_FILE_MAX, '#'), "larger than", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        Settings s;
        std::vector<std::string> problems;
        EXPECT_FALSE(parse_settings(c.text, s, problems));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        EXPECT_EQ(s.question.has_value(), c.question_taken);
    }
}

// A camera or window past the limits the reader takes is written at the
// limit, so the next start reads it back instead of refusing it.
TEST(Settings, ValuesPastTheLimitsAreWrittenAtThem) {
    Settings s;
    s.location = SavedLocation{5.0e7f, 120.0f, -400.0f, {-10.0f, 99999.0f, 1.0e9f}};
    s.window = WindowPlacement{-70000, 70000, 0, 999999, false};
    Settings back;
    std::vector<std::string> problems;
    ASSERT_TRUE(parse_settings(format_settings(s), back, problems)) << problems.front();
    ASSERT_TRUE(back.location.has_value());
    EXPECT_EQ(back.location->zoom_distance, SETTINGS_MAX_ZOOM_DISTANCE);
    EXPECT_EQ(back.location->pitch, PITCH_LIMIT);
    EXPECT_EQ(back.location->yaw, -YAW_LIMIT);
    EXPECT_EQ(back.location->view_target.x, 0.0f);
    EXPECT_EQ(back.location->view_target.y, static_cast<float>(MAP_HEIGHT));
    EXPECT_EQ(back.location->view_target.z, static_cast<float>(MAP_WIDTH));
    ASSERT_TRUE(back.window.has_value());
    EXPECT_EQ(back.window->x, -SETTINGS_WINDOW_MAX);
    EXPECT_EQ(back.window->y, SETTINGS_WINDOW_MAX);
    EXPECT_EQ(back.window->width, 1);
    EXPECT_EQ(back.window->height, SETTINGS_WINDOW_MAX);
}

TEST(Settings, AValueWithALineBreakIsLeftOutOfTheFile) {
    Settings s;
    s.dialog_folder = "/tmp/two\nlines/";
    s.panel_layout = "kept";
    const std::string text = format_settings(s);
    EXPECT_EQ(text.find("two"), std::string::npos) << text;
    Settings back;
    std::vector<std::string> problems;
    ASSERT_TRUE(parse_settings(text, back, problems)) << problems.front();
    EXPECT_EQ(back.dialog_folder, "");
    EXPECT_EQ(back.panel_layout, "kept");
}

// The settings file in a configuration folder of the test's own.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before settings_path is asked, or the path would point into the configuration
        // folder in use before this test.
        test::use_config_folder(dir.path());
#ifdef _WIN32
        expected = dir.path() / "Quorbel" / "settings.ini";
#else
        expected = dir.path() / "quorbel" / "settings";
#endif
        // Taken from the program, while the expected path is put together separately, so the two
        // can be compared.
        path = settings_path();
        folder = test::utf8_path(fs::path(path).parent_path());
    }
    // The next test's start gives it a folder of its own again.

    // load_settings, with what it printed on standard error.
    bool load(std::string& printed) {
        ::testing::internal::CaptureStderr();
        const bool ok = load_settings();
        // Ends the capture as well as returning the text. Google Test allows one capture of
        // standard error at a time, so this has to run whether the load succeeded or not.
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
    // A relative XDG_CONFIG_HOME is not taken, and the load says so and
    // where the settings are instead.
    test::use_config_folder("relative/folder");
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::string at_home = std::string(home) + "/.config/quorbel/settings";
    std::string ignored;
    EXPECT_EQ(settings_path(&ignored), at_home);
    EXPECT_EQ(ignored, "relative/folder");
    std::string printed;
    load(printed);
    EXPECT_EQ(printed.rfind("quorbel: XDG_CONFIG_HOME \"relative/folder\" is not an absolute path "
                            "and is ignored; the settings are in " +
                                at_home + "\n",
                            0),
              0u)
        << printed;
    test::use_config_folder(dir.path());
    EXPECT_EQ(settings_path(&ignored), path);
    EXPECT_EQ(ignored, "");
#endif
}

TEST_F(SettingsFile, MissingFileGivesTheDefaultsAndOneLine) {
    // Filled first, so the defaults checked below can only be there because the load put them
    // there.
    settings = full_settings();
    std::string printed;
    // A missing file counts as not loaded, although the program can carry on with the defaults.
    EXPECT_FALSE(load(printed));
    expect_same(settings, Settings{});
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find(path), std::string::npos) << printed;
}

// A damaged file costs only its bad lines: the good values are taken, one
// line on standard error names the file and every problem, reading changes
// nothing, and the first save keeps the file as settings.bad before it
// writes the settings; later saves write over the new file only.
TEST_F(SettingsFile, DamagedFileKeepsItsGoodValuesAndIsKeptBeforeItIsWritten) {
    const std::string damaged =
        "version=1\nlocation=500 0 0 941 694 0\nquestion=77 1\nquestion=58 1\nwindow=x\n";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    test::write_file(path, damaged);
    settings = full_settings();
    std::string printed;
    EXPECT_FALSE(load(printed));
    ASSERT_TRUE(settings.location.has_value()) << "the good location lost";
    EXPECT_EQ(settings.location->zoom_distance, 500.0f);
    ASSERT_TRUE(settings.question.has_value()) << "the good question after the bad one lost";
    EXPECT_EQ(settings.question->question, 57);
    EXPECT_FALSE(settings.window.has_value());
    EXPECT_FALSE(settings.demographics.has_value()) << "values of before the load kept";
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find(path), std::string::npos) << printed;
    EXPECT_NE(printed.find("line 3: question"), std::string::npos) << printed;
    EXPECT_NE(printed.find("line 5: window"), std::string::npos) << printed;
    EXPECT_EQ(test::read_file(path), damaged); // reading changes nothing
    EXPECT_EQ(settings_trouble.problems.size(), 2u);
    const std::string note = settings_trouble_note();
    EXPECT_EQ(note.rfind("Settings file: 2 problems, the rest taken (line 3: question", 0), 0u)
        << note;
    EXPECT_NE(note.find(settings_bad_path()), std::string::npos) << note;

    // The first save keeps the damaged file; the second does not touch it.
    settings.question = SavedQuestion{2, {1}};
    ASSERT_TRUE(save_settings());
    EXPECT_EQ(test::read_file(settings_bad_path()), damaged);
    EXPECT_EQ(fs::path(settings_bad_path()).parent_path(), fs::path(path).parent_path());
    settings.question = SavedQuestion{3, {1}};
    ASSERT_TRUE(save_settings());
    EXPECT_EQ(test::read_file(settings_bad_path()), damaged);
    // What was saved reads back whole, good values of the damaged file too.
    EXPECT_TRUE(load(printed)) << printed;
    EXPECT_EQ(settings.location->zoom_distance, 500.0f);
    EXPECT_EQ(settings.question->question, 3);
}

#ifndef _WIN32
// A settings file that cannot be read is moved aside, not written over;
// when the damaged file cannot be kept, nothing is written.
TEST_F(SettingsFile, AFileThatCannotBeKeptIsNeverWrittenOver) {
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    test::write_file(path, "version=1\nlocation=500 0 0 941 694 0\n");
    fs::permissions(path, fs::perms::none);
    std::string printed;
    const bool unreadable = !load(printed) && settings_trouble.keep_first;
    if (!unreadable) GTEST_SKIP() << "the file is readable to this user (root)";
    EXPECT_FALSE(settings_trouble.readable);
    ASSERT_TRUE(save_settings());
    EXPECT_TRUE(fs::exists(settings_bad_path())) << "the unreadable file lost";
    fs::permissions(settings_bad_path(), fs::perms::owner_read);
    EXPECT_EQ(test::read_file(settings_bad_path()), "version=1\nlocation=500 0 0 941 694 0\n");
}
#endif

TEST_F(SettingsFile, WhenTheDamagedFileCannotBeKeptNothingIsWritten) {
    const std::string damaged = "version=1\nquestion=77 1\n";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    test::write_file(path, damaged);
    std::string printed;
    EXPECT_FALSE(load(printed));
    // A folder where settings.bad would go.
    ASSERT_TRUE(std::filesystem::create_directories(settings_bad_path()));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(save_settings());
    printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("settings not saved, to keep the damaged file"), std::string::npos)
        << printed;
    EXPECT_EQ(test::read_file(path), damaged);
    EXPECT_TRUE(settings_trouble.keep_first);
}

TEST_F(SettingsFile, SavedFileIsMadeWithItsFolderAndLoadsBack) {
    settings = full_settings();
    // The program's folder does not exist yet in the fresh configuration folder, so saving has to
    // create it before the file.
    ASSERT_TRUE(save_settings());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    // Emptied so that the values compared at the end come from the file and not from memory.
    settings = Settings{};
    std::string printed;
    EXPECT_TRUE(load(printed));
    // A successful load is silent; the single line on standard error is for missing and damaged
    // files.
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
    // One line in total, although the failure prevents both the folder and the file from being
    // made.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(test::read_file(folder), "someone's file");
}

} // namespace
} // namespace quorbel
