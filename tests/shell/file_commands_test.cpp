// The four file commands with scripted choosers: cancel, success, failure,
// the completed extension, the overwrite question and the record limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <vector>

#include "os/os_file.h"
#include "scene/scene.h"
#include "scene/view_state.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "shell/menu.h"
#include "survey/csv_export.h"
#include "survey/geography.h"
#include "survey/limits.h"
#include "survey/store.h"
#include "tally/tally.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;
using headless::message_boxes;
using headless::script_file_choice;

// One survey line the import accepts: county name in column 2, answers in
// columns 17 to 92.
std::string survey_line(const char* county) {
    // The first operand is turned into a std::string so that + joins text; two plain char pointers
    // can't be added.
    std::string line = std::string("1,") + county;
    // The comma goes in front of each field, so the line has 91 commas for 92 fields and none
    // trailing. Columns 3 to 16 come out empty (14 fields) and columns 17 to 92 hold "1" (76
    // answers). Change the bounds and the import reports the line as one without 92 fields.
    for (int column = 3; column <= 92; ++column) line += column >= 17 ? ",1" : ",";
    return line + "\n";
}

// Each test runs on a new fixture with its own `dir`, whose paths are built as dir + "/" + name.
// The helpers lean on one pattern: fill the store, script the chooser, send the menu command, then
// look at the recorded message boxes. The choice must be scripted before the command, because the
// chooser is answered while the command runs.
class ShellFile : public ::testing::Test {
  protected:
    // The program is started before each test body. A fatal failure here keeps the body from
    // running, which matters for an empty `dir`: the paths would then start with "/" and point at
    // the root of the file system.
    void SetUp() override {
        test::start_program();
        dir = test::temp_folder();
        ASSERT_FALSE(dir.empty());
    }

    void expect_one_box(const std::string& text, const std::string& caption) {
        // A fatal check ends only this helper, not the calling test. It still has to come first,
        // since reading element 0 of an empty list would be undefined.
        ASSERT_EQ(message_boxes().size(), 1u);
        EXPECT_EQ(message_boxes()[0].text, text);
        EXPECT_EQ(message_boxes()[0].caption, caption);
    }
    // One error box that names the file and the record limit.
    static void expect_limit_refused(const std::string& path) {
        ASSERT_EQ(message_boxes().size(), 1u);
        EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
        EXPECT_NE(message_boxes()[0].text.find(path), std::string::npos);
        // The number is written out, so it must move together with MAX_RECORDS;
        // ExactlyTheLimitLoads also spells it out as 5000.
        EXPECT_NE(message_boxes()[0].text.find("5000"), std::string::npos);
    }

    // The store holds `record` alone.
    static void hold_one_record(const RespondentRecord& record) {
        // Only slot 0 and the count are written. Slots from 1 up keep their earlier bytes, and no
        // recount happens, so the tallies still belong to whatever was counted before.
        record_store.records[0] = record;
        record_store.record_count = 1;
    }
    // Chooses `path` for the command and runs it, with no message box left
    // from before.
    static void run_file_command(unsigned command, const std::string& path) {
        // The list of boxes grows from command to command. Without clearing it, a check for
        // exactly one box would also count the boxes of an earlier run in the same test.
        headless::clear_message_boxes();
        script_file_choice(path);
        headless::menu_command(command);
    }
    // The store still holds one record, of county `row`.
    static void expect_one_record_of(unsigned row) {
        EXPECT_EQ(record_store.record_count, 1u);
        // The county code given as first argument to record_in is read back from field Q67. Tests
        // hold a county that differs from those in the file, so a refused file that still
        // overwrote slot 0 shows up here.
        EXPECT_EQ(read_field(record_store.records[0], Field::Q67), row);
    }

    std::string dir;
};

// An empty optional stands for Cancel. The same loop body runs for load, import, export and save,
// and the checks are non-fatal, so one command that misbehaves doesn't hide the others; the
// printed id tells which it was.
TEST_F(ShellFile, CancellingAnyChooserShowsNothingAndChangesNothing) {
    hold_one_record(test::record_in(1, 1));
    for (unsigned id : {CMD_LOAD_DATA, CMD_IMPORT_CSV, CMD_EXPORT_CSV, CMD_SAVE_DATA}) {
        script_file_choice(std::nullopt);
        // Taken right before the command, so the difference of 1 counts only the redraw that
        // follows the command, even though nothing was chosen.
        const int before = headless::frames_presented();
        headless::menu_command(id);
        EXPECT_TRUE(message_boxes().empty()) << id;
        EXPECT_EQ(record_store.record_count, 1u) << id;
        EXPECT_EQ(headless::frames_presented(), before + 1) << "the dispatcher redraws " << id;
    }
    // Checked once after the loop: neither export nor save left a file, and no cancelled chooser
    // moved the remembered folder.
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(file_dialog_state.dialog_directory, test::start_folder());
}

TEST_F(ShellFile, LoadReplacesTheStoreRecountsAndConfirms) {
    const std::string path = dir + "/three.lto";
    test::write_record_file(path,
                            {test::record_in(1, 1), test::record_in(1, 2), test::record_in(2, 1)});
    script_file_choice(path);
    const int frames = headless::frames_presented();
    headless::menu_command(CMD_LOAD_DATA);
    expect_one_box("Load complete\n" + path + ": 3 records read", "Info");
    EXPECT_EQ(headless::frames_presented(), frames + 1) << "the rebuild's frame, and no second";
    EXPECT_EQ(record_store.record_count, 3u);
    EXPECT_EQ(state_total, 2u) << "the scene was rebuilt with Q1 = Yes";
    EXPECT_EQ(county_table[1].count, 1u);
    EXPECT_EQ(county_table[2].count, 1u);
    // The chooser listed record files and opened in the start folder.
    const auto& call = headless::file_dialogs().back();
    EXPECT_FALSE(call.save);
    EXPECT_EQ(call.request.filter_label, ".lto");
    EXPECT_EQ(call.request.filter_pattern, "*.lto");
    EXPECT_EQ(call.request.initial_dir, test::start_folder());
    EXPECT_EQ(call.request.owner, ws_main_window());
}

// Two folders are kept apart: the working directory, which the command puts back to the start
// folder, and the chooser's folder, which moves to that of the chosen file and is kept with its
// trailing slash. The second command is an export, which shows that the remembered folder is
// shared between commands and not kept for each one.
TEST_F(ShellFile, NextChooserOpensInTheLastFolderWhileTheWorkingDirectoryGoesBack) {
    const std::string path = dir + "/one.lto";
    test::write_record_file(path, {test::record_in(1, 1)});
    script_file_choice(path);
    fs::current_path(dir); // a chooser may leave the process anywhere
    headless::menu_command(CMD_LOAD_DATA);
    EXPECT_EQ(fs::current_path().string(), test::start_folder());
    EXPECT_EQ(file_dialog_state.dialog_directory, dir + "/");
    script_file_choice(std::nullopt);
    headless::menu_command(CMD_EXPORT_CSV);
    EXPECT_EQ(headless::file_dialogs().back().request.initial_dir, dir + "/");
    EXPECT_EQ(headless::file_dialogs().back().request.filter_label, ".csv");
}

// The store is filled with county 5 first, so the test can tell a store left alone from one
// emptied before the file was opened. The box has the set text on its first line and the system's
// cause on the second.
TEST_F(ShellFile, LoadOfAMissingFileNamesItAndKeepsTheStore) {
    hold_one_record(test::record_in(5, 1));
    const std::string path = dir + "/missing.lto";
    script_file_choice(path);
    headless::menu_command(CMD_LOAD_DATA);
    expect_one_box("read_records() - can't open record file: " + path + "!\n" +
                       os_error_text(ENOENT),
                   "ERROR!");
    expect_one_record_of(5);
}

TEST_F(ShellFile, RecordFileOverTheLimitIsRefusedWithTheFileAndTheLimitNamed) {
    const std::string path = dir + "/big.lto";
    // 5001 records, one above the limit. The file is refused whole and not cut to its first 5000:
    // the held record of county 7 would otherwise give way to records of county 1.
    test::write_record_file(path,
                            std::vector<RespondentRecord>(MAX_RECORDS + 1, test::record_in(1, 1)));
    hold_one_record(test::record_in(7, 2));
    script_file_choice(path);
    headless::menu_command(CMD_LOAD_DATA);
    expect_limit_refused(path);
    expect_one_record_of(7);
}

// The other side of the boundary: 5000 records must pass, so the limit test has to refuse counts
// above MAX_RECORDS and not the count equal to it.
TEST_F(ShellFile, ExactlyTheLimitLoads) {
    const std::string path = dir + "/full.lto";
    test::write_record_file(path,
                            std::vector<RespondentRecord>(MAX_RECORDS, test::record_in(1, 1)));
    script_file_choice(path);
    headless::menu_command(CMD_LOAD_DATA);
    expect_one_box("Load complete\n" + path + ": 5000 records read", "Info");
    EXPECT_EQ(record_store.record_count, MAX_RECORDS);
}

// The import rebuilds the scene as a load does, before its confirmation, so
// the figures behind the box are those of the imported records.
TEST_F(ShellFile, ImportReplacesTheStoreAndRebuilds) {
    const std::string path = dir + "/survey.csv";
    test::write_file(path, "header\n" + survey_line(county_table[1].name) +
                               survey_line(county_table[2].name));
    std::vector<RespondentRecord> many(40, test::record_in(5, 1));
    std::copy(many.begin(), many.end(), record_store.records);
    record_store.record_count = 40;
    build_scene();
    ASSERT_EQ(state_total, 40u);
    script_file_choice(path);
    std::uint32_t total_in_box = 0;
    headless::while_next_box_open([&total_in_box] { total_in_box = state_total; });
    headless::menu_command(CMD_IMPORT_CSV);
    expect_one_box("Import complete\n" + path + ": 2 records read", "Info");
    EXPECT_EQ(record_store.record_count, 2u);
    EXPECT_EQ(total_in_box, 2u) << "the box shown over the figures of the records replaced";
    EXPECT_EQ(county_table[5].count, 0u);
    EXPECT_EQ(county_table[1].count, 1u);
    EXPECT_EQ(headless::file_dialogs().back().request.filter_pattern, "*.csv");
}

TEST_F(ShellFile, ImportFailuresNameTheFileAndKeepTheStore) {
    hold_one_record(test::record_in(9, 1));
    const std::string missing = dir + "/missing.csv";
    script_file_choice(missing);
    headless::menu_command(CMD_IMPORT_CSV);
    expect_one_box("read_csv_records() - can't open record file: " + missing + "!\n" +
                       os_error_text(ENOENT),
                   "ERROR!");

    // The box of the missing file is still in the list, and expect_limit_refused wants exactly
    // one.
    headless::clear_message_boxes();
    const std::string big = dir + "/big.csv";
    std::string text = "header\n";
    // The bound is inclusive, so the loop adds MAX_RECORDS + 1 lines, one record too many once the
    // header is set aside.
    for (std::size_t i = 0; i <= MAX_RECORDS; ++i) text += survey_line(county_table[1].name);
    test::write_file(big, text);
    script_file_choice(big);
    headless::menu_command(CMD_IMPORT_CSV);
    expect_limit_refused(big);
    // The store was filled once at the top, so this single check covers both failed imports.
    expect_one_record_of(9);
}

// One row per typed name: the file the command must write.
struct NameCase {
    // Both names are relative to `dir`; the test puts the folder in front.
    const char* typed;
    const char* written;
};

// The extension is compared with its letter case: only a name that already ends in ".lto" or
// ".csv" is used as typed. "upper.LTO" does not match and becomes "upper.LTO.lto". The
// confirmation must name the completed file, not the typed one.
TEST_F(ShellFile, SaveAndExportCompleteTheExtensionWithLetterCase) {
    hold_one_record(test::record_in(1, 1));
    const NameCase save_cases[] = {
        {"survey", "survey.lto"},
        {"typed.lto", "typed.lto"},
        {"upper.LTO", "upper.LTO.lto"},
    };
    for (const NameCase& c : save_cases) {
        headless::clear_message_boxes();
        script_file_choice(dir + "/" + c.typed);
        headless::menu_command(CMD_SAVE_DATA);
        expect_one_box("Save complete\n" + dir + "/" + c.written + ": 1 record written", "Info");
        // One record makes a file of exactly RECORD_BYTES, so a record file has no header or
        // trailer around its records.
        EXPECT_EQ(test::read_file(dir + "/" + c.written).size(), RECORD_BYTES) << c.typed;
    }
    const NameCase export_cases[] = {
        {"survey", "survey.csv"},
        {"typed.csv", "typed.csv"},
        {"upper.CSV", "upper.CSV.csv"},
    };
    for (const NameCase& c : export_cases) {
        headless::clear_message_boxes();
        script_file_choice(dir + "/" + c.typed);
        headless::menu_command(CMD_EXPORT_CSV);
        expect_one_box("Export complete\n" + dir + "/" + c.written + ": 1 record written", "Info");
        // rfind with position 0 can match only at the start of the text, so a result of 0 means
        // that the file begins with the header. The data after it is not compared here.
        EXPECT_EQ(test::read_file(dir + "/" + c.written).rfind(CSV_EXPORT_HEADER, 0), 0u)
            << c.typed;
    }
    // The chooser is asked to put its own overwrite question, but it can do so only for the name
    // as typed. The command itself must ask about a name that exists only after completion.
    EXPECT_TRUE(headless::file_dialogs().back().request.overwrite_prompt);
    EXPECT_FALSE(fs::exists(dir + "/survey")) << "nothing under the name as typed";
}

// Every command that writes a file, in a folder whose name has letters
// outside any one ANSI code page (an existence check that reads the UTF-8
// path in the system's code page finds nothing there and replaces the file
// without asking).
TEST_F(ShellFile, CompletedNameOfAnExistingFileIsReplacedOnlyAfterAsking) {
    hold_one_record(test::record_in(1, 1));
    const std::string folder = dir + "/Données Ωμέγα";
    const struct {
        unsigned command;
        const char* extension;
        const char* confirmation; // the first line of the box after Yes
    } cases[] = {
        {CMD_SAVE_DATA, ".lto", "Save complete"},
        {CMD_EXPORT_CSV, ".csv", "Export complete"},
        {CMD_SAVE_PICTURE, ".png", "Save complete"},
        {CMD_EXPORT_TABLE, ".csv", "Export complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string target = folder + "/survey" + c.extension;
        test::write_file(test::path_of_utf8(target), "old contents");

        headless::script_answer(false);
        run_file_command(c.command, folder + "/survey");
        ASSERT_EQ(message_boxes().size(), 1u);
        EXPECT_TRUE(message_boxes()[0].question);
        EXPECT_NE(message_boxes()[0].text.find(target), std::string::npos);
        EXPECT_EQ(test::read_file(test::path_of_utf8(target)), "old contents")
            << "No keeps the file";

        headless::script_answer(true);
        run_file_command(c.command, folder + "/survey");
        ASSERT_EQ(message_boxes().size(), 2u);
        EXPECT_TRUE(message_boxes()[0].question);
        EXPECT_EQ(message_boxes()[1].text.rfind(c.confirmation, 0), 0u) << message_boxes()[1].text;
        EXPECT_NE(test::read_file(test::path_of_utf8(target)), "old contents");

        // A name typed whole was the chooser's to ask about: no second question.
        run_file_command(c.command, target);
        ASSERT_EQ(message_boxes().size(), 1u);
        EXPECT_FALSE(message_boxes()[0].question);
    }
}

TEST_F(ShellFile, FailedSaveOrExportShowsAnErrorAndLeavesTheOldFile) {
    hold_one_record(test::record_in(1, 1));
    // Nowhere to create the file.
    const std::string no_folder = dir + "/no/such/folder/out";
    script_file_choice(no_folder);
    headless::menu_command(CMD_SAVE_DATA);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
    EXPECT_EQ(message_boxes()[0].text.rfind("save_records() - ", 0), 0u);
    // The error names the completed path, with ".lto" added, so the user sees which file could not
    // be created.
    EXPECT_NE(message_boxes()[0].text.find(no_folder + ".lto"), std::string::npos);

    // A target that cannot be replaced (a folder of that name) stays.
    headless::clear_message_boxes();
    // The folder holds a file so that its contents can be checked afterwards. As the name is typed
    // with its extension, no question is raised and the one box is the error.
    fs::create_directory(dir + "/taken.csv");
    test::write_file(dir + "/taken.csv/inside", "kept");
    script_file_choice(dir + "/taken.csv");
    headless::menu_command(CMD_EXPORT_CSV);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
    EXPECT_EQ(message_boxes()[0].text.rfind("export_records() - ", 0), 0u);
    EXPECT_EQ(test::read_file(dir + "/taken.csv/inside"), "kept");
}

// File > Export Table..: the selection's table as of the last count, the
// very text of quorbel-cli tally, under a name completed with ".csv"; a
// cancel writes nothing, a failure names the command and keeps the target.
TEST_F(ShellFile, ExportTableWritesTheSelectionsTable) {
    const std::uint32_t codes_and_answers[][2] = {{1, 1}, {1, 1}, {1, 2}, {0, 1}, {300, 1}};
    for (const auto& [code, q1] : codes_and_answers)
        record_store.records[record_store.record_count++] = test::record_in(code, q1);
    headless::menu_command(CMD_REBUILD_SCENE);

    script_file_choice(std::nullopt);
    headless::menu_command(CMD_EXPORT_TABLE);
    EXPECT_TRUE(message_boxes().empty());
    EXPECT_TRUE(fs::is_empty(dir)) << "a cancelled export wrote something";

    script_file_choice(dir + "/table");
    headless::menu_command(CMD_EXPORT_TABLE);
    expect_one_box("Export complete", "Info");
    const auto lines = test::split_lines(test::read_file(dir + "/table.csv"));
    ASSERT_EQ(lines.size(), 1u + 254 + 10 + 3);
    EXPECT_EQ(lines[0], "level,code,name,count,percent,base,base_percent,not_answered,ci_low,"
                        "ci_high,flag,p_value,vs_state");
    // 2 of 3: Wilson 20.77 to 93.85 %; against the rest's 2 of 2 both
    // tables with these margins are no likelier than this one, p = 1.
    EXPECT_EQ(lines[1], std::string("county,1,") + county_table[1].name +
                            ",2,50.00,3,66.67,0,20.77,93.85,too_small,1.000,");
    EXPECT_EQ(lines[2],
              std::string("county,2,") + county_table[2].name + ",0,0.00,0,,0,,,too_small,,")
        << "no share of a base of 0";
    EXPECT_EQ(lines[265], "unknown,0,UNKNOWN,1,25.00,1,100.00,0,20.65,100.00,too_small,,");
    EXPECT_EQ(lines[266], "not_found,255,,1,25.00,1,100.00,0,20.65,100.00,too_small,,")
        << "a code past the table with the names not found";
    EXPECT_EQ(lines[267], "state,0,,4,100.00,5,80.00,0,37.55,96.38,too_small,,");

    // Another selection, another table: the counts follow the rebuild.
    store_field(selection_filter, Field::GEND, 2);
    headless::menu_command(CMD_REBUILD_SCENE);
    headless::clear_message_boxes();
    script_file_choice(dir + "/women.csv");
    headless::menu_command(CMD_EXPORT_TABLE);
    expect_one_box("Export complete", "Info");
    EXPECT_EQ(test::split_lines(test::read_file(dir + "/women.csv")).back(),
              "state,0,,0,0.00,0,,0,,,too_small,,");

    headless::clear_message_boxes();
    fs::create_directory(dir + "/taken.csv");
    test::write_file(dir + "/taken.csv/inside", "kept");
    script_file_choice(dir + "/taken.csv");
    headless::menu_command(CMD_EXPORT_TABLE);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
    EXPECT_EQ(message_boxes()[0].text.rfind("export_table() - ", 0), 0u);
    EXPECT_EQ(test::read_file(dir + "/taken.csv/inside"), "kept");
}

// File > Export Chart Data..: the numbers of the chart on show (chart 1's
// with the map alone) for the current question under the demographic
// criteria as they are when the command is chosen, a row per answer and
// column; the unknown county's respondents get a No district column and
// those of no stated birth year a not-stated one only where there are any.
TEST_F(ShellFile, ExportChartDataWritesTheNumbersOfTheChartOnShow) {
    struct Person {
        unsigned county, q1, gend, q72;
    };
    // Q1 missing (15): not answered. County 0: in no district.
    const Person people[] = {{1, 1, 1, 4}, {1, 2, 2, 4}, {0, 1, 1, 0}, {2, 15, 1, 5}};
    for (const Person& p : people) {
        RespondentRecord& r = record_store.records[record_store.record_count++];
        r = test::record_in(p.county, p.q1);
        store_field(r, Field::GEND, p.gend);
        store_field(r, Field::Q72, p.q72);
    }
    current_question = 0;
    store_field(selection_filter, Field::GEND, 1);
    headless::menu_command(CMD_REBUILD_SCENE);

    script_file_choice(std::nullopt);
    headless::menu_command(CMD_EXPORT_CHART_DATA);
    EXPECT_TRUE(message_boxes().empty());
    EXPECT_TRUE(fs::is_empty(dir)) << "a cancelled export wrote something";

    const std::string header = "question,answer_code,answer,by,by_code,by_label,count,base,"
                               "percent,ci_low,ci_high,flag,not_answered";
    const struct {
        std::uint8_t display_mode;
        const char* name;
        const char* confirmed;          // after the path
        std::size_t rows;               // after the header
        std::vector<std::string> lines; // some of them
    } cases[] = {
        // Of the three men, two said Yes and one left Q1 missing.
        {0,
         "map",
         ": chart 1 (no chart is shown) of Q1, 4 rows",
         4,
         {"1,1,Yes,state,0,Statewide,2,2,100.00,34.24,100.00,too_small,1",
          "1,2,No,state,0,Statewide,0,2,0.00,0.00,65.76,too_small,1"}},
        {1,
         "chart1",
         ": chart 1 of Q1, 4 rows",
         4,
         {"1,1,Yes,state,0,Statewide,2,2,100.00,34.24,100.00,too_small,1"}},
        {2,
         "chart2",
         ": chart 2 of Q1, 48 rows",
         4 + 4 * 11, // the statewide row, then the districts
         {"1,1,Yes,state,0,Statewide,2,2,100.00,34.24,100.00,too_small,1",
          "1,1,Yes,district,0,No district,1,1,100.00,20.65,100.00,too_small,0",
          "1,9,Refused,district,0,No district,0,1,0.00,0.00,79.35,too_small,0"}},
        // The women's column is empty under the criterion; everyone's
        // gender is stated, so there is no not-stated column for it.
        {3,
         "chart3",
         ": chart 3 of Q1, 40 rows",
         4 * 2 + 4 * 8,
         {"1,1,Yes,GEND,1,Male,2,2,100.00,34.24,100.00,too_small,1",
          "1,1,Yes,GEND,2,Female,0,0,,,,too_small,0",
          "1,1,Yes,Q72,4,1940 - 1959,1,1,100.00,20.65,100.00,too_small,0",
          "1,1,Yes,Q72,5,1960 - 1979,0,0,,,,too_small,1",
          "1,1,Yes,Q72,0,not stated,1,1,100.00,20.65,100.00,too_small,0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view_state.display_mode = c.display_mode;
        const std::string path = dir + "/" + c.name + ".csv";
        run_file_command(CMD_EXPORT_CHART_DATA, dir + "/" + c.name);
        expect_one_box("Export complete\n" + path + c.confirmed, "Info");
        const auto lines = test::split_lines(test::read_file(path));
        ASSERT_EQ(lines.size(), 1 + c.rows);
        EXPECT_EQ(lines[0], header);
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    // Chart 2 counts the district of county 1's man apart from No district.
    const std::string district_row = std::string("1,1,Yes,district,") +
                                     std::to_string(county_table[1].district) + "," +
                                     district_table[county_table[1].district].name + ",1,";
    const auto chart2 = test::read_file(dir + "/chart2.csv");
    EXPECT_NE(chart2.find("\n" + district_row), std::string::npos);

    // Other criteria, other numbers, with no rebuild between: among the
    // women nobody is in an unknown county, so there is no No district
    // column.
    store_field(selection_filter, Field::GEND, 2);
    view_state.display_mode = 2;
    run_file_command(CMD_EXPORT_CHART_DATA, dir + "/women");
    expect_one_box("Export complete\n" + dir + "/women.csv: chart 2 of Q1, 44 rows", "Info");
    EXPECT_EQ(test::read_file(dir + "/women.csv").find("No district"), std::string::npos);

    // A completed name that exists is replaced only after asking.
    test::write_file(dir + "/old.csv", "old numbers");
    headless::clear_message_boxes();
    headless::script_answer(false);
    script_file_choice(dir + "/old");
    headless::menu_command(CMD_EXPORT_CHART_DATA);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_TRUE(message_boxes()[0].question);
    EXPECT_EQ(test::read_file(dir + "/old.csv"), "old numbers");

    // A target that cannot be replaced: an error naming the command, and
    // what was there stays.
    fs::create_directory(dir + "/taken.csv");
    test::write_file(dir + "/taken.csv/inside", "kept");
    run_file_command(CMD_EXPORT_CHART_DATA, dir + "/taken.csv");
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
    EXPECT_EQ(message_boxes()[0].text.rfind("export_chart_data() - ", 0), 0u);
    EXPECT_EQ(test::read_file(dir + "/taken.csv/inside"), "kept");
}

// File > Export for PSPP/SPSS..: the CSV export and its syntax file beside
// it, both or neither; an existing syntax file is replaced only after
// asking, and the plain Export CSV.. writes no syntax file.
TEST_F(ShellFile, ExportForPsppWritesTheCsvAndItsSyntaxBesideIt) {
    hold_one_record(test::record_in(1, 1));
    script_file_choice(std::nullopt);
    headless::menu_command(CMD_EXPORT_FOR_PSPP);
    EXPECT_TRUE(message_boxes().empty());
    EXPECT_TRUE(fs::is_empty(dir)) << "a cancelled export wrote something";

    const std::string csv = dir + "/survey.csv";
    const std::string sps = dir + "/survey.sps";
    run_file_command(CMD_EXPORT_FOR_PSPP, dir + "/survey");
    expect_one_box("Export complete\n" + csv + ": 1 record written\n" + sps +
                       ": opens them in PSPP or SPSS with their labels",
                   "Info");
    EXPECT_EQ(test::read_file(csv).rfind(CSV_EXPORT_HEADER, 0), 0u);
    EXPECT_NE(test::read_file(sps).find("/FILE='" + os_resolve_path(csv) + "'"), std::string::npos);

    // The syntax file is there: No keeps both files as they are.
    test::write_file(csv, "old data");
    test::write_file(sps, "old syntax");
    headless::clear_message_boxes();
    headless::script_answer(false);
    script_file_choice(csv);
    headless::menu_command(CMD_EXPORT_FOR_PSPP);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_TRUE(message_boxes()[0].question);
    EXPECT_NE(message_boxes()[0].text.find(sps), std::string::npos);
    EXPECT_EQ(test::read_file(csv), "old data");
    EXPECT_EQ(test::read_file(sps), "old syntax");

    // A syntax file that cannot be replaced: an error, and the CSV stays.
    fs::remove(sps);
    fs::create_directory(sps);
    headless::script_answer(true);
    run_file_command(CMD_EXPORT_FOR_PSPP, csv);
    ASSERT_EQ(message_boxes().size(), 2u);
    EXPECT_EQ(message_boxes()[1].caption, "ERROR!");
    EXPECT_EQ(message_boxes()[1].text.rfind("export_for_pspp() - ", 0), 0u);
    EXPECT_NE(message_boxes()[1].text.find(sps), std::string::npos);
    EXPECT_EQ(test::read_file(csv), "old data");

    // Export CSV.. is as it was: no syntax file.
    run_file_command(CMD_EXPORT_CSV, dir + "/plain");
    EXPECT_TRUE(fs::exists(dir + "/plain.csv"));
    EXPECT_FALSE(fs::exists(dir + "/plain.sps"));
}

TEST_F(ShellFile, PathsLongerThanTheOldFixedTextsWork) {
    std::string deep = dir;
    while (deep.size() < 600) deep += "/a-rather-long-folder-name-for-the-test";
    fs::create_directories(deep);
    hold_one_record(test::record_in(3, 1));
    script_file_choice(deep + "/records");
    headless::menu_command(CMD_SAVE_DATA);
    expect_one_box("Save complete\n" + deep + "/records.lto: 1 record written", "Info");
    record_store.record_count = 0;
    headless::clear_message_boxes();
    script_file_choice(deep + "/records.lto");
    headless::menu_command(CMD_LOAD_DATA);
    expect_one_box("Load complete\n" + deep + "/records.lto: 1 record read", "Info");
    EXPECT_EQ(record_store.record_count, 1u);
    EXPECT_EQ(file_dialog_state.dialog_directory, deep + "/");
}

#if !defined(_WIN32) // FIFOs, devices, modes, links and size limits are POSIX
// What Load does with files that are no record files, one row each: the
// error box (the set text where the file cannot be opened, the cause after
// it), no rebuild, and the store as it was.
TEST_F(ShellFile, LoadRefusesWhatIsNoRecordFile) {
    ASSERT_EQ(::mkfifo((dir + "/fifo.lto").c_str(), 0600), 0);
    std::string text = "A README, not records.\n";
    text.resize(38, '.');
    test::write_file(dir + "/text.lto", text);
    test::write_file(dir + "/81.lto", std::string(81, '\1'));
    std::string readme;
    while (readme.size() < 76 * RECORD_BYTES) readme += "Quorbel reads record files. A README.\n";
    readme.resize(76 * RECORD_BYTES);
    test::write_file(dir + "/README.lto", readme);
    const struct {
        std::string path;
        std::string box; // the whole text, "" for: starts with read_records() and names `mentions`
        std::string mentions;
        const char* fault;
    } cases[] = {
        {dir + "/fifo.lto",
         "read_records() - can't open record file: " + dir +
             "/fifo.lto!\nit is a FIFO (named pipe), not a regular file",
         "", "a FIFO hanging the viewer"},
        {dir,
         "read_records() - can't open record file: " + dir +
             "!\nit is a folder, not a regular file",
         "", "a folder"},
        {"/dev/zero",
         "read_records() - can't open record file: /dev/zero!\nit is a character device, not a "
         "regular file",
         "", "a device loaded as an empty store"},
        {dir + "/text.lto", "", "38 bytes", "a text file giving Load complete and no records"},
        {dir + "/81.lto", "", "81 bytes", "the byte after a record ignored"},
        {dir + "/README.lto", "", "is no record file",
         "a text file of whole records replacing the store with an Info box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        hold_one_record(test::record_in(4, 1));
        const std::uint32_t total = state_total;
        run_file_command(CMD_LOAD_DATA, c.path);
        ASSERT_EQ(message_boxes().size(), 1u);
        EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
        if (!c.box.empty()) {
            EXPECT_EQ(message_boxes()[0].text, c.box);
        } else {
            EXPECT_EQ(message_boxes()[0].text.rfind("read_records() - ", 0), 0u);
            EXPECT_NE(message_boxes()[0].text.find(c.path), std::string::npos);
            EXPECT_NE(message_boxes()[0].text.find(c.mentions), std::string::npos)
                << message_boxes()[0].text;
        }
        expect_one_record_of(4);
        EXPECT_EQ(state_total, total) << "no rebuild";
    }
}
#endif

// A record file most of whose records the program could not have written is
// likely no record file: Load asks first, No (the default) keeping the
// store and showing nothing more, Yes loading it with the facts.
TEST_F(ShellFile, LoadAsksBeforeAFileMostlyOfImpossibleRecords) {
    RespondentRecord impossible = test::record_in(2, 1);
    store_field(impossible, Field::Q1, 3);
    std::vector<RespondentRecord> records(7, impossible);
    for (int i = 0; i < 4; ++i) records.push_back(test::record_in(1, 1));
    const std::string path = dir + "/odd.lto";
    test::write_record_file(path, records);
    hold_one_record(test::record_in(8, 1));
    headless::script_answer(false);
    run_file_command(CMD_LOAD_DATA, path);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_TRUE(message_boxes()[0].question);
    EXPECT_EQ(message_boxes()[0].text,
              path + ": 7 of its 11 records could not have been written by the program, so it "
                     "may be no record file.\nLoad it anyway?");
    expect_one_record_of(8);
    headless::script_answer(true);
    run_file_command(CMD_LOAD_DATA, path);
    ASSERT_EQ(message_boxes().size(), 2u);
    EXPECT_EQ(
        message_boxes()[1].text.rfind("Load complete\n" + path +
                                          ": 11 records read; 7 with "
                                          "an answer code outside its question's answers; 7 of "
                                          "the 11 records could not have been written",
                                      0),
        0u)
        << message_boxes()[1].text;
    EXPECT_EQ(record_store.record_count, 11u);
}

// A record file that loads but holds codes no answer has says so in the
// second line of its confirmation.
TEST_F(ShellFile, LoadConfirmationTellsSuspectRecords) {
    RespondentRecord odd_answer = test::record_in(2, 1);
    store_field(odd_answer, Field::Q1, 3);
    const std::string path = dir + "/odd.lto";
    test::write_record_file(
        path, {test::record_in(1, 1), test::record_in(0, 1), odd_answer, test::record_in(300, 2)});
    script_file_choice(path);
    headless::menu_command(CMD_LOAD_DATA);
    expect_one_box("Load complete\n" + path +
                       ": 4 records read; 1 with a county code above 254 and 1 with "
                       "an answer code outside its question's answers",
                   "Info");
    EXPECT_EQ(record_store.record_count, 4u);
}

#if !defined(_WIN32) // FIFOs, devices, modes, links and size limits are POSIX
// What Import does with files that are no survey text, one row each.
TEST_F(ShellFile, ImportRefusesWhatIsNoSurveyText) {
    ASSERT_EQ(::mkfifo((dir + "/fifo.csv").c_str(), 0600), 0);
    const std::string line = survey_line(county_table[1].name);
    const struct {
        std::string name;
        std::string bytes; // written unless the file is the FIFO
        std::string mentions;
        const char* fault;
    } cases[] = {
        {"fifo.csv", "", "!\nit is a FIFO (named pipe), not a regular file",
         "a FIFO hanging the viewer"},
        {"empty.csv", "", "empty", "a 0-byte file giving an empty store"},
        {"utf16.csv", std::string("h\0e\0a\0d\0\n\0", 10), "NUL", "UTF-16 read as text"},
        {"mac.csv", "header\r" + line.substr(0, line.size() - 1) + "\r", "CR alone",
         "CR-only lines giving no records"},
        {"quoted.csv", "header\n" + line + "1,\"Anderson, TX\"," + line.substr(2), "line 3",
         "a quoted county shifting every answer"},
        {"long.csv", "header\n" + std::string(CSV_LINE_MAX + 1, '1') + "\n", "line 2",
         "a line without end filling the memory"},
        {"README.csv", "# Quorbel\n\nA viewer of a survey, with a map.\nmake run\n",
         "is not a survey export: none of its 2 data lines has the survey's 92 fields",
         "a text file giving Import complete and junk records"},
        {"counties.csv", "header\n" + survey_line("Atlantis") + survey_line("Nowhere"),
         "names a county", "lines naming no county imported as county 255"},
        {"changed.csv", std::string(CSV_EXPORT_HEADER).replace(0, 2, "Q2") + "\n1\n",
         "names Q2 more than once", "an export with a changed header read as a survey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string path = dir + "/" + c.name;
        if (c.name != "fifo.csv") test::write_file(path, c.bytes);
        hold_one_record(test::record_in(6, 1));
        run_file_command(CMD_IMPORT_CSV, path);
        ASSERT_EQ(message_boxes().size(), 1u);
        EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
        EXPECT_EQ(message_boxes()[0].text.rfind("read_csv_records() - ", 0), 0u);
        EXPECT_NE(message_boxes()[0].text.find(path), std::string::npos);
        EXPECT_NE(message_boxes()[0].text.find(c.mentions), std::string::npos)
            << message_boxes()[0].text;
        expect_one_record_of(6);
    }
}
#endif

// The import's findings in the second line of its confirmation, and an
// export of the program read back as one.
TEST_F(ShellFile, ImportConfirmationTellsWhatWasRead) {
    const std::string path = dir + "/survey.csv";
    test::write_file(path, "header\n" + survey_line(county_table[1].name) +
                               survey_line("Atlantis") + "1,UNKNOWN,3\n");
    script_file_choice(path);
    ::testing::internal::CaptureStdout();
    headless::menu_command(CMD_IMPORT_CSV);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The facts, then what the rules did to the columns: the short line's
    // empty columns, the most told first, ten at most.
    ASSERT_EQ(message_boxes().size(), 1u);
    const std::string box = message_boxes()[0].text;
    const std::string facts = "Import complete\n" + path +
                              ": 3 records read; 1 with a county name not in the county "
                              "table (first on line 3); 1 line with fewer than 92 fields (first: "
                              "line 4)\n";
    EXPECT_EQ(box.substr(0, facts.size()), facts);
    EXPECT_NE(box.find("\nQ4: 1 empty or non-numeric value was stored as class 1 (0)\n"),
              std::string::npos)
        << "a recoded column told before the copied ones: " << box;
    EXPECT_EQ(std::count(box.begin(), box.end(), '\n'), 1 + 10 + 1) << box;
    EXPECT_NE(box.find("\n... and 64 more columns (standard output lists them all)"),
              std::string::npos)
        << box;
    EXPECT_EQ(printed.rfind("Error: didn't find county: Atlantis! (line 3)\n"
                            "Warning: line 4 has 3 fields, not 92\n"
                            "Q1: 1 empty or non-numeric value was stored as 0\n",
                            0),
              0u)
        << printed;
    EXPECT_NE(printed.find("GEND: 1 empty"), std::string::npos) << "all columns on stdout";

    // Export, then import of the export: the same records.
    hold_one_record(test::record_in(1, 2));
    record_store.records[1] = test::record_in(254, 1);
    record_store.record_count = 2;
    const RecordStore exported = record_store;
    run_file_command(CMD_EXPORT_CSV, dir + "/out.csv");
    record_store.record_count = 0;
    run_file_command(CMD_IMPORT_CSV, dir + "/out.csv");
    expect_one_box("Import complete\n" + dir +
                       "/out.csv: 2 records read from the program's own CSV export",
                   "Info");
    ASSERT_EQ(record_store.record_count, 2u);
    EXPECT_EQ(std::memcmp(record_store.records, exported.records, 2 * sizeof(RespondentRecord)), 0);
}

#if !defined(_WIN32) // FIFOs, devices, modes, links and size limits are POSIX
// Save and Export refuse targets they must not replace, say why, and keep
// the old file; a disk that fills up midway fails the command, not the
// viewer.
TEST_F(ShellFile, SaveAndExportRefuseTargetsTheyMustNotReplace) {
    hold_one_record(test::record_in(1, 1));
    ASSERT_EQ(::mkfifo((dir + "/fifo.lto").c_str(), 0600), 0);
    test::write_file(dir + "/protected.csv", "kept");
    ASSERT_EQ(::chmod((dir + "/protected.csv").c_str(), 0444), 0);
    test::write_file(dir + "/full.lto", "old records");
    const struct {
        unsigned command;
        std::string name;
        std::function<void()> during; // around the command, or null
        std::string mentions;
        const char* fault;
    } cases[] = {
        {CMD_SAVE_DATA, "fifo.lto", nullptr, "a FIFO (named pipe), not a regular file",
         "a FIFO target hanging the viewer"},
        {CMD_EXPORT_CSV, "protected.csv", nullptr, "write-protected; the old file is unchanged",
         "a write-protected file replaced"},
        {CMD_SAVE_DATA, "full.lto", [] {},
         std::string(std::strerror(EFBIG)) + "; the old file is unchanged",
         "a full disk ending the viewer by SIGXFSZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        headless::clear_message_boxes();
        script_file_choice(dir + "/" + c.name);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        if (c.during) {
            record_store.record_count = MAX_RECORDS;
            rlimit small = saved;
            small.rlim_cur = 4096;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        headless::menu_command(c.command);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        record_store.record_count = 1;
        ASSERT_EQ(message_boxes().size(), 1u);
        EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
        EXPECT_NE(message_boxes()[0].text.find(dir + "/" + c.name), std::string::npos);
        EXPECT_NE(message_boxes()[0].text.find(c.mentions), std::string::npos)
            << message_boxes()[0].text;
    }
    EXPECT_TRUE(fs::is_fifo(dir + "/fifo.lto"));
    EXPECT_EQ(test::read_file(dir + "/protected.csv"), "kept");
    EXPECT_EQ(test::read_file(dir + "/full.lto"), "old records");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fifo.lto", "full.lto", "protected.csv"}));
}
#endif

#if !defined(_WIN32) // FIFOs, devices, modes, links and size limits are POSIX
// Names at the system's limit and links, through Save and Export: a name of
// 255 bytes (the extension completed) is saved, for the temporary file has
// a short name of its own; one byte more is told with its cause and no old
// file to speak of; a dangling link is written through and stays a link.
TEST_F(ShellFile, SaveAndExportTakeLongestNamesAndLinks) {
    hold_one_record(test::record_in(2, 1));
    ASSERT_EQ(::symlink("made.lto", (dir + "/link.lto").c_str()), 0);
    const struct {
        unsigned command;
        std::string typed;   // chosen in the chooser, below `dir`
        std::string written; // the file that must then hold the data, "" for none
        std::string box;     // the whole message
        const char* fault;
    } cases[] = {
        {CMD_SAVE_DATA, std::string(251, 's'), std::string(251, 's') + ".lto",
         "Save complete\n" + dir + "/" + std::string(251, 's') + ".lto: 1 record written",
         "a 255-byte name refused for its temporary name"},
        {CMD_EXPORT_CSV, std::string(251, 'e'), std::string(251, 'e') + ".csv",
         "Export complete\n" + dir + "/" + std::string(251, 'e') + ".csv: 1 record written",
         "a 255-byte export name refused"},
        {CMD_SAVE_DATA, std::string(252, 'l'), "",
         "save_records() - can't create " + dir + "/" + std::string(252, 'l') +
             ".lto: " + os_error_text(ENAMETOOLONG) + "!\n",
         "a name too long without its cause"},
        {CMD_SAVE_DATA, "link.lto", "made.lto",
         "Save complete\n" + dir + "/link.lto: 1 record written",
         "a dangling link replaced by a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        run_file_command(c.command, dir + "/" + c.typed);
        expect_one_box(c.box, c.command == CMD_SAVE_DATA && c.written.empty() ? "ERROR!" : "Info");
        if (!c.written.empty()) {
            EXPECT_GT(test::read_file(dir + "/" + c.written).size(), 0u);
        }
    }
    EXPECT_TRUE(fs::is_symlink(dir + "/link.lto"));
    EXPECT_EQ(test::read_file(dir + "/made.lto").size(), RECORD_BYTES);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    EXPECT_EQ(names.size(), 4u) << "two long names, the link and its file; no temporary file";
}
#endif

} // namespace
} // namespace quorbel
