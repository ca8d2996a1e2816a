// File > Recent Files: which files go on the list and in what order, what
// choosing one does, the items' texts, and the list kept for the next run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/file_commands.h"
#include "shell/menu.h"
#include "shell/recent_files.h"
#include "shell/settings.h"
#include "survey/csv_export.h"
#include "survey/store.h"
#include "tally/tally.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;

// The Recent Files items as the menu shows them: (text, enabled).
std::vector<std::pair<std::string, bool>> recent_items() {
    std::vector<std::pair<std::string, bool>> out;
    for (const headless::MenuItemView& item : headless::menu_items()) {
        if (item.popup == "Recent Files") out.emplace_back(item.text, item.enabled);
    }
    return out;
}

void run(unsigned command, const std::string& chosen = {}) {
    headless::clear_message_boxes();
    if (!chosen.empty()) headless::script_file_choice(chosen);
    headless::menu_command(command);
}

class RecentFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        test::start_program();
        dir = test::temp_folder();
    }
    // A record file of `n` respondents answering Q1 with Yes.
    std::string record_file(const std::string& name, unsigned n = 1) {
        std::vector<RespondentRecord> records(n, test::record_in(1, 1));
        const std::string path = dir + "/" + name;
        test::write_record_file(path, records);
        return path;
    }
    // The program's own CSV export of `n` respondents, which the import reads back.
    std::string csv_file(const std::string& name, unsigned n) {
        for (unsigned i = 0; i < n; ++i) record_store.records[i] = test::record_in(2, 1);
        record_store.record_count = n;
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(export_csv_file(path));
        record_store.record_count = 0;
        return path;
    }
    std::string dir;
};

TEST_F(RecentFiles, LoadsImportsAndSavesPutTheirFileOnTopOfAListOfFive) {
    EXPECT_EQ(recent_items(),
              (std::vector<std::pair<std::string, bool>>{{"No recent files", false}}))
        << "an empty list shows one greyed item";
    const std::string a = record_file("a.lto");
    const std::string b = record_file("b.lto");
    const std::string c = csv_file("c.csv", 2);
    run(CMD_LOAD_DATA, a);
    run(CMD_LOAD_DATA, b);
    run(CMD_IMPORT_CSV, c);
    run(CMD_SAVE_DATA, dir + "/d"); // completed to d.lto
    run(CMD_LOAD_DATA, a);          // a second time: up from the bottom, not twice
    const std::string d = dir + "/d.lto";
    EXPECT_EQ(settings.recent_files, (std::vector<std::string>{a, d, c, b}));
    EXPECT_EQ(recent_items(), (std::vector<std::pair<std::string, bool>>{
                                  {menu_text_shown(recent_file_item_text(0, a)), true},
                                  {menu_text_shown(recent_file_item_text(1, d)), true},
                                  {menu_text_shown(recent_file_item_text(2, c)), true},
                                  {menu_text_shown(recent_file_item_text(3, b)), true}}));

    // Neither a file that fails nor an export goes on the list.
    run(CMD_LOAD_DATA, dir + "/missing.lto");
    run(CMD_EXPORT_CSV, dir + "/out.csv");
    EXPECT_EQ(settings.recent_files.size(), 4u);

    // Five at most: the oldest drops off.
    const std::string e = record_file("e.lto");
    const std::string f = record_file("f.lto");
    run(CMD_LOAD_DATA, e);
    run(CMD_LOAD_DATA, f);
    EXPECT_EQ(settings.recent_files, (std::vector<std::string>{f, e, a, d, c}));
    EXPECT_EQ(recent_items().size(), RECENT_FILES_KEPT);

    // The next run offers the same list.
    test::restart_program();
    EXPECT_EQ(settings.recent_files, (std::vector<std::string>{f, e, a, d, c}));
    EXPECT_EQ(recent_items().front().first, menu_text_shown(recent_file_item_text(0, f)));
}

TEST_F(RecentFiles, ChoosingOneOpensItAsItsChooserWouldAndAFileGoneLeavesTheList) {
    const std::string lto = record_file("three.lto", 3);
    const std::string csv = csv_file("two.csv", 2);
    run(CMD_IMPORT_CSV, csv);
    headless::script_answer(true); // the imported records may go
    run(CMD_LOAD_DATA, lto);
    ASSERT_EQ(settings.recent_files, (std::vector<std::string>{lto, csv}));

    // The second item imports the CSV file, asking first about nothing:
    // the loaded records came from a record file.
    run(CMD_RECENT_FILE_2);
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].text.rfind("Import complete\n" + csv, 0), 0u);
    EXPECT_EQ(record_store.record_count, 2u);
    EXPECT_TRUE(file_dialog_state.unsaved_import);
    EXPECT_EQ(settings.recent_files, (std::vector<std::string>{csv, lto}));
    EXPECT_EQ(file_dialog_state.dialog_directory, dir + "/") << "the next chooser opens there";

    // The record file replaces the imported records only when the user says so.
    headless::script_answer(true);
    run(CMD_RECENT_FILE_2);
    EXPECT_EQ(record_store.record_count, 3u);
    EXPECT_EQ(state_total, 3u) << "recounted";
    EXPECT_EQ(headless::message_boxes().back().text, "Load complete\n" + lto + ": 3 records read");

    // A file that has gone gives its error and leaves the list.
    fs::remove(csv);
    run(CMD_RECENT_FILE_2);
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].caption, "ERROR!");
    EXPECT_EQ(settings.recent_files, std::vector<std::string>{lto});
    EXPECT_EQ(recent_items().size(), 1u);
    EXPECT_EQ(record_store.record_count, 3u) << "the store is as it was";

    // An item past the list does nothing.
    run(CMD_RECENT_FILE_5);
    EXPECT_TRUE(headless::message_boxes().empty());
}

TEST(RecentFileText, LongPathsLoseTheirFrontAndKeepTheFilesName) {
    const std::string folder(70, 'f');
    struct Case {
        std::size_t index;
        std::string path;
        std::string text;
        const char* fault;
    };
    const Case cases[] = {
        {0, "/home/u/survey.lto", "&1 /home/u/survey.lto", "a short path as it is"},
        {4, "/data/Q&A.csv", "&5 /data/Q&&A.csv", "an & read as a mnemonic mark"},
        {1, "/" + folder + "/samples/survey.lto", "&2 .../samples/survey.lto",
         "the front cut at a folder"},
        {2, "/" + folder + "/" + folder + ".lto", "&3 .../" + folder + ".lto",
         "a name too long alone stays whole"},
        {3, folder + folder, "&4 " + folder + folder, "no folder to cut at"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recent_file_item_text(c.index, c.path), c.text) << c.fault;
    }
    const std::string shortened = recent_file_item_text(0, "/" + folder + "/samples/survey.lto");
    EXPECT_LE(shortened.size() - 3, RECENT_FILE_TEXT_MAX);
}

} // namespace
} // namespace quorbel
