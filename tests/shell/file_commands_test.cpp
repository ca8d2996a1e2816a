// The four file commands with scripted choosers: cancel, success, failure,
// the completed extension, the overwrite question and the record limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
    std::string line = std::string("1,") + county;
    for (int column = 3; column <= 92; ++column) line += column >= 17 ? ",1" : ",";
    return line + "\n";
}

class ShellFile : public ::testing::Test {
  protected:
    void SetUp() override {
        test::start_program();
        dir = test::temp_folder();
        ASSERT_FALSE(dir.empty());
    }

    void expect_one_box(const std::string& text, const std::string& caption) {
        ASSERT_EQ(message_boxes().size(), 1u);
        EXPECT_EQ(message_boxes()[0].text, text);
        EXPECT_EQ(message_boxes()[0].caption, caption);
    }
    // One error box that names the file and the record limit.
    static void expect_limit_refused(const std::string& path) {
        ASSERT_EQ(message_boxes().size(), 1u);
        EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
        EXPECT_NE(message_boxes()[0].text.find(path), std::string::npos);
        EXPECT_NE(message_boxes()[0].text.find("5000"), std::string::npos);
    }

    // The store holds `record` alone.
    static void hold_one_record(const RespondentRecord& record) {
        record_store.records[0] = record;
        record_store.record_count = 1;
    }
    // The store still holds one record, of county `row`.
    static void expect_one_record_of(unsigned row) {
        EXPECT_EQ(record_store.record_count, 1u);
        EXPECT_EQ(read_field(record_store.records[0], Field::Q67), row);
    }

    std::string dir;
};

TEST_F(ShellFile, CancellingAnyChooserShowsNothingAndChangesNothing) {
    hold_one_record(test::record_in(1, 1));
    for (unsigned id : {CMD_LOAD_DATA, CMD_IMPORT_CSV, CMD_EXPORT_CSV, CMD_SAVE_DATA}) {
        script_file_choice(std::nullopt);
        const int before = headless::frames_presented();
        headless::menu_command(id);
        EXPECT_TRUE(message_boxes().empty()) << id;
        EXPECT_EQ(record_store.record_count, 1u) << id;
        EXPECT_EQ(headless::frames_presented(), before + 1) << "the dispatcher redraws " << id;
    }
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(file_dialog_state.dialog_directory, test::start_folder());
}

TEST_F(ShellFile, LoadReplacesTheStoreRecountsAndConfirms) {
    const std::string path = dir + "/three.lto";
    test::write_record_file(path,
                            {test::record_in(1, 1), test::record_in(1, 2), test::record_in(2, 1)});
    script_file_choice(path);
    headless::menu_command(CMD_LOAD_DATA);
    expect_one_box("Load complete\n" + path + ": 3 records", "Info");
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

TEST_F(ShellFile, LoadOfAMissingFileNamesItAndKeepsTheStore) {
    hold_one_record(test::record_in(5, 1));
    const std::string path = dir + "/missing.lto";
    script_file_choice(path);
    headless::menu_command(CMD_LOAD_DATA);
    expect_one_box("read_records() - can't open record file: " + path + "!\n", "ERROR!");
    expect_one_record_of(5);
}

TEST_F(ShellFile, RecordFileOverTheLimitIsRefusedWithTheFileAndTheLimitNamed) {
    const std::string path = dir + "/big.lto";
    test::write_record_file(path,
                            std::vector<RespondentRecord>(MAX_RECORDS + 1, test::record_in(1, 1)));
    hold_one_record(test::record_in(7, 2));
    script_file_choice(path);
    headless::menu_command(CMD_LOAD_DATA);
    expect_limit_refused(path);
    expect_one_record_of(7);
}

TEST_F(ShellFile, ExactlyTheLimitLoads) {
    const std::string path = dir + "/full.lto";
    test::write_record_file(path,
                            std::vector<RespondentRecord>(MAX_RECORDS, test::record_in(1, 1)));
    script_file_choice(path);
    headless::menu_command(CMD_LOAD_DATA);
    expect_one_box("Load complete\n" + path + ": 5000 records", "Info");
    EXPECT_EQ(record_store.record_count, MAX_RECORDS);
}

TEST_F(ShellFile, ImportReplacesTheStoreWithoutARebuild) {
    const std::string path = dir + "/survey.csv";
    test::write_file(path, "header\n" + survey_line(county_table[1].name) +
                               survey_line(county_table[2].name));
    const std::uint32_t total_before = state_total;
    script_file_choice(path);
    headless::menu_command(CMD_IMPORT_CSV);
    expect_one_box("Import complete\n" + path + ": 2 records", "Info");
    EXPECT_EQ(record_store.record_count, 2u);
    EXPECT_EQ(state_total, total_before) << "the columns keep the last tally";
    EXPECT_EQ(headless::file_dialogs().back().request.filter_pattern, "*.csv");
}

TEST_F(ShellFile, ImportFailuresNameTheFileAndKeepTheStore) {
    hold_one_record(test::record_in(9, 1));
    const std::string missing = dir + "/missing.csv";
    script_file_choice(missing);
    headless::menu_command(CMD_IMPORT_CSV);
    expect_one_box("read_csv_records() - can't open record file: " + missing + "!\n", "ERROR!");

    headless::clear_message_boxes();
    const std::string big = dir + "/big.csv";
    std::string text = "header\n";
    for (std::size_t i = 0; i <= MAX_RECORDS; ++i) text += survey_line(county_table[1].name);
    test::write_file(big, text);
    script_file_choice(big);
    headless::menu_command(CMD_IMPORT_CSV);
    expect_limit_refused(big);
    expect_one_record_of(9);
}

// One row per typed name: the file the command must write.
struct NameCase {
    const char* typed;
    const char* written;
};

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
        expect_one_box("Save complete\n" + dir + "/" + c.written + ": 1 record", "Info");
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
        expect_one_box("Export complete\n" + dir + "/" + c.written + ": 1 record", "Info");
        EXPECT_EQ(test::read_file(dir + "/" + c.written).rfind(CSV_EXPORT_HEADER, 0), 0u)
            << c.typed;
    }
    EXPECT_TRUE(headless::file_dialogs().back().request.overwrite_prompt);
    EXPECT_FALSE(fs::exists(dir + "/survey")) << "nothing under the name as typed";
}

TEST_F(ShellFile, CompletedNameOfAnExistingFileIsReplacedOnlyAfterAsking) {
    hold_one_record(test::record_in(1, 1));
    const std::string target = dir + "/survey.csv";
    test::write_file(target, "old contents");

    headless::script_answer(false);
    script_file_choice(dir + "/survey");
    headless::menu_command(CMD_EXPORT_CSV);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_TRUE(message_boxes()[0].question);
    EXPECT_NE(message_boxes()[0].text.find(target), std::string::npos);
    EXPECT_EQ(test::read_file(target), "old contents") << "No keeps the file";

    headless::clear_message_boxes();
    headless::script_answer(true);
    script_file_choice(dir + "/survey");
    headless::menu_command(CMD_EXPORT_CSV);
    ASSERT_EQ(message_boxes().size(), 2u);
    EXPECT_EQ(message_boxes()[1].text, "Export complete\n" + target + ": 1 record");
    EXPECT_EQ(test::read_file(target).rfind(CSV_EXPORT_HEADER, 0), 0u);

    // A name typed whole was the chooser's to ask about: no second question.
    headless::clear_message_boxes();
    script_file_choice(target);
    headless::menu_command(CMD_EXPORT_CSV);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_FALSE(message_boxes()[0].question);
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
    EXPECT_NE(message_boxes()[0].text.find(no_folder + ".lto"), std::string::npos);

    // A target that cannot be replaced (a folder of that name) stays.
    headless::clear_message_boxes();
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
    ASSERT_EQ(lines.size(), 1u + 254 + 10 + 1 + 1);
    EXPECT_EQ(lines[0], "level,code,name,count,percent,base,base_percent");
    EXPECT_EQ(lines[1], std::string("county,1,") + county_table[1].name + ",2,50.00,3,66.67");
    EXPECT_EQ(lines[2], std::string("county,2,") + county_table[2].name + ",0,0.00,0,")
        << "no share of a base of 0";
    EXPECT_EQ(lines[265], "unknown,0,UNKNOWN,2,50.00,2,100.00") << "rows 0 and 255 together";
    EXPECT_EQ(lines[266], "state,0,,4,100.00,5,80.00");

    // Another selection, another table: the counts follow the rebuild.
    store_field(selection_filter, Field::GEND, 2);
    headless::menu_command(CMD_REBUILD_SCENE);
    headless::clear_message_boxes();
    script_file_choice(dir + "/women.csv");
    headless::menu_command(CMD_EXPORT_TABLE);
    expect_one_box("Export complete", "Info");
    EXPECT_EQ(test::split_lines(test::read_file(dir + "/women.csv")).back(), "state,0,,0,0.00,0,");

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

TEST_F(ShellFile, PathsLongerThanTheOldFixedTextsWork) {
    std::string deep = dir;
    while (deep.size() < 600) deep += "/a-rather-long-folder-name-for-the-test";
    fs::create_directories(deep);
    hold_one_record(test::record_in(3, 1));
    script_file_choice(deep + "/records");
    headless::menu_command(CMD_SAVE_DATA);
    expect_one_box("Save complete\n" + deep + "/records.lto: 1 record", "Info");
    record_store.record_count = 0;
    headless::clear_message_boxes();
    script_file_choice(deep + "/records.lto");
    headless::menu_command(CMD_LOAD_DATA);
    expect_one_box("Load complete\n" + deep + "/records.lto: 1 record", "Info");
    EXPECT_EQ(record_store.record_count, 1u);
    EXPECT_EQ(file_dialog_state.dialog_directory, deep + "/");
}

} // namespace
} // namespace quorbel
