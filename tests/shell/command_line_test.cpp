// The viewer's command line: what it accepts and refuses, --version and
// --help ending before any window, and a record file named on it loaded
// exactly as File > Load Data.. loads the same file chosen in the chooser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "os/os_file.h"
#include "scene/scene.h"
#include "shell/command_line.h"
#include "shell/file_commands.h"
#include "shell/menu.h"
#include "survey/limits.h"
#include "survey/store.h"
#include "tally/tally.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"

namespace quorbel {
namespace {

using headless::message_boxes;

struct ParseCase {
    const char* what;
    std::vector<std::string> args;
    StartAction action;
    const char* file;
    const char* error; // a part of the refusal, or "" for none
};

const ParseCase PARSE_CASES[] = {
    {"no arguments: an empty store", {}, StartAction::run, "", ""},
    {"one record file", {"survey.lto"}, StartAction::run, "survey.lto", ""},
    {"a name with spaces is one file", {"my survey.lto"}, StartAction::run, "my survey.lto", ""},
    {"any extension is tried, as the chooser allows", {"x.csv"}, StartAction::run, "x.csv", ""},
    {"a lone dash is a file name", {"-"}, StartAction::run, "-", ""},
    {"-- lets a name start with a dash", {"--", "-x.lto"}, StartAction::run, "-x.lto", ""},
    {"--version", {"--version"}, StartAction::version, "", ""},
    {"--help", {"--help"}, StartAction::help, "", ""},
    {"the first of --help and --version wins", {"--help", "--version"}, StartAction::help, "", ""},
    {"--version with a file opens nothing", {"a.lto", "--version"}, StartAction::version, "", ""},
    {"after -- --version is a file", {"--", "--version"}, StartAction::run, "--version", ""},
    {"an unknown option", {"--bogus"}, StartAction::refuse, "", "unknown option --bogus"},
    {"an unknown short option", {"a.lto", "-x"}, StartAction::refuse, "", "unknown option -x"},
    {"two files", {"a.lto", "b.lto"}, StartAction::refuse, "", "only one record file"},
    {"an empty name", {""}, StartAction::refuse, "", "empty file name"},
};

TEST(ViewerCommandLine, AcceptsOneFileAndTheTwoOptionsOnly) {
    for (const ParseCase& c : PARSE_CASES) {
        const StartOptions o = parse_command_line(c.args);
        EXPECT_EQ(o.action, c.action) << c.what;
        EXPECT_EQ(o.file, c.file) << c.what;
        if (*c.error == '\0') {
            EXPECT_EQ(o.error, "") << c.what;
        } else {
            EXPECT_NE(o.error.find(c.error), std::string::npos) << c.what << ": " << o.error;
        }
    }
}

struct EarlyCase {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
};

TEST(ViewerCommandLine, VersionHelpAndRefusalsEndBeforeAnyWindow) {
    const std::string usage = VIEWER_USAGE;
    const EarlyCase cases[] = {
        {"--version", {"--version"}, 0, std::string("quorbel ") + QUORBEL_VERSION + "\n", ""},
        {"--help", {"--help"}, 0, usage, ""},
        {"a refusal", {"--bogus"}, 2, "", "quorbel: unknown option --bogus\n" + usage},
    };
    for (const EarlyCase& c : cases) {
        test::reset_program();
        headless::set_command_line(c.args);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int code = win_main();
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_TRUE(headless::calls().empty()) << c.what << ": the window system was used";
        EXPECT_EQ(ws_main_window(), nullptr) << c.what;
    }
}

struct PreToolkitCase {
    const char* what;
    std::vector<std::string> args;
    bool ends;
    std::string out;
};

TEST(ViewerCommandLine, VersionAndHelpNeedNoWindowSystem) {
    // Called with the raw arguments before the toolkit starts: only what
    // needs no window ends there; a refusal waits until the toolkit has
    // taken its own options (such as --display) out.
    const PreToolkitCase cases[] = {
        {"--version", {"--version"}, true, std::string("quorbel ") + QUORBEL_VERSION + "\n"},
        {"--help beside a toolkit option", {"--display=:5", "--help"}, true, VIEWER_USAGE},
        {"a toolkit option alone is left to the toolkit", {"--display=:5"}, false, ""},
        {"a file", {"a.lto"}, false, ""},
        {"nothing", {}, false, ""},
    };
    for (const PreToolkitCase& c : cases) {
        test::reset_program();
        int code = -1;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const bool ends = win_early_exit(c.args, code);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ends, c.ends) << c.what;
        EXPECT_EQ(code, c.ends ? 0 : -1) << c.what << ": the code is set only when it ends";
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(err, "") << c.what;
        EXPECT_TRUE(headless::calls().empty()) << c.what;
    }
}

// What a load left behind: the boxes shown, the store and the tally.
struct LoadOutcome {
    std::vector<std::string> boxes; // "caption: text"
    std::uint32_t records;
    std::uint32_t state_total;
    std::string dialog_directory;
};

LoadOutcome outcome() {
    LoadOutcome o{{}, record_store.record_count, state_total, file_dialog_state.dialog_directory};
    for (const auto& b : message_boxes()) o.boxes.push_back(b.caption + ": " + b.text);
    return o;
}

// The store before each load: one record, so a failed load is seen to keep it.
void hold_one_record() {
    record_store.records[0] = test::record_in(3, 1);
    record_store.record_count = 1;
}

LoadOutcome load_from_menu(const std::string& path) {
    test::start_program();
    hold_one_record();
    build_scene(); // counted, as it is when held before start-up
    headless::clear_message_boxes();
    headless::script_file_choice(path);
    headless::menu_command(CMD_LOAD_DATA);
    return outcome();
}

LoadOutcome load_from_command_line(const std::string& arg) {
    test::reset_program();
    headless::set_command_line({arg});
    // The store the program starts with, as the menu case has it.
    hold_one_record();
    LoadOutcome o{};
    headless::queue([&] { o = outcome(); });
    headless::queue([] { headless::menu_command(CMD_QUIT); });
    EXPECT_EQ(win_main(), 0) << arg;
    return o;
}

// What ends a folder's name in a full path, as the system writes one (a
// chooser's answer, a resolved command-line name).
constexpr char SEPARATOR = static_cast<char>(std::filesystem::path::preferred_separator);

struct FileCase {
    const char* what;
    const char* name;
    std::size_t count;    // records in the file written (0: no file)
    bool extra_byte;      // a cut record at the end
    const char* caption;  // of the one box shown
    std::uint32_t stored; // records in the store afterwards
};

TEST(ViewerCommandLine, ANamedFileLoadsAsTheLoadCommandLoadsIt) {
    const FileCase cases[] = {
        {"three records", "three.lto", 3, false, "Info", 3},
        {"a cut last record: no record file", "cut.lto", 2, true, "ERROR!", 1},
        {"a file that is not there", "missing.lto", 0, false, "ERROR!", 1},
        {"more records than the store holds", "big.lto", MAX_RECORDS + 1, false, "ERROR!", 1},
    };
    for (const FileCase& c : cases) {
        const std::string dir = test::temp_folder();
        const std::string path = dir + SEPARATOR + c.name;
        if (c.count > 0) {
            std::vector<RespondentRecord> records(c.count, test::record_in(2, 1));
            test::write_record_file(path, records);
            if (c.extra_byte) {
                test::write_file(path, test::read_file(path) + std::string(40, '\1'));
            }
        }
        const LoadOutcome menu = load_from_menu(path);
        const LoadOutcome named = load_from_command_line(path);
        ASSERT_EQ(named.boxes.size(), 1u) << c.what;
        EXPECT_EQ(named.boxes, menu.boxes) << c.what;
        EXPECT_EQ(named.boxes[0].rfind(std::string(c.caption) + ": ", 0), 0u)
            << c.what << ": " << named.boxes[0];
        EXPECT_EQ(named.records, c.stored) << c.what;
        EXPECT_EQ(named.records, menu.records) << c.what;
        EXPECT_EQ(named.state_total, menu.state_total) << c.what << ": the same rebuild";
        EXPECT_EQ(named.dialog_directory, dir + SEPARATOR) << c.what;
        EXPECT_EQ(named.dialog_directory, menu.dialog_directory) << c.what;
    }
}

TEST(ViewerCommandLine, ARelativeNameIsTakenFromTheStartFolder) {
    // The program starts in the repository root, as `make run` starts it.
    const LoadOutcome o = load_from_command_line("data/samples/survey.lto");
    ASSERT_EQ(o.boxes.size(), 1u);
    const std::uint32_t records = test::records_in_file("data/samples/survey.lto");
    const std::string shown = "Info: Load complete\n" + test::start_folder() + SEPARATOR + "data" +
                              SEPARATOR + "samples" + SEPARATOR +
                              "survey.lto: " + std::to_string(records) + " records read";
    EXPECT_EQ(o.boxes[0].rfind(shown, 0), 0u) << o.boxes[0];
    EXPECT_EQ(o.records, records);
    EXPECT_GT(o.state_total, 0u) << "the columns were recounted";
    EXPECT_EQ(o.dialog_directory,
              test::start_folder() + SEPARATOR + "data" + SEPARATOR + "samples" + SEPARATOR);

    const LoadOutcome missing = load_from_command_line("no/such.lto");
    ASSERT_EQ(missing.boxes.size(), 1u);
    EXPECT_EQ(missing.boxes[0],
              "ERROR!: read_records() - can't open record file: " + test::start_folder() +
                  SEPARATOR + "no" + SEPARATOR + "such.lto!\n" + os_error_text(ENOENT));
    EXPECT_EQ(missing.records, 1u) << "the store is kept";
}

} // namespace
} // namespace quorbel
