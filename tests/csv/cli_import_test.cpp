// quorbel-cli import and export, run as the built program: exit status,
// standard output and error, and the files they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "survey/csv_import.h"
#include "survey/store.h"
#include "tests/csv/csv_test_support.h"

namespace quorbel {
namespace {

using test::CommandResult;
using test::read_file;
using test::run_command;
using test::split;
using test::SurveyLine;
using test::TempDir;
using test::write_file;

class CliImport : public ::testing::Test {
  protected:
    // Runs quorbel-cli with `args` (already quoted for the shell) in the
    // test's folder, after the shell commands `before` (limits for this run
    // only).
    CommandResult cli(const std::string& args, const std::string& before = "") {
        return run_command("cd '" + dir.path().string() + "' && " + before + " '" + QUORBEL_CLI +
                           "' " + args);
    }
    static void expect_one_error_line(const CommandResult& r, const std::string& mentions) {
        test::expect_refusal(r, "quorbel-cli: ");
        EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
    }
    std::string survey(int lines, const char* missing_county = nullptr) {
        std::string text = "header\r\n";
        for (int i = 0; i < lines; ++i) {
            SurveyLine line;
            line.set(17, "1").set(20, std::to_string(i % 30)).set(84, std::to_string(i));
            if (missing_county != nullptr && i == 1) line.set(2, missing_county);
            text += line.text() + "\r\n";
        }
        return text;
    }

    TempDir dir;
};

TEST_F(CliImport, ImportSavesTheRecordsAndReportsMissingCounties) {
    write_file(dir.path("in.csv"), survey(25, "Atlantis"));
    const CommandResult r = cli("import in.csv out.lto");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Error: didn't find county: Atlantis!\n");
    EXPECT_EQ(r.err, "");
    // The same file imported here gives the same bytes.
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(import_csv_file(dir.path("in.csv")));
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(save_record_file(dir.path("here.lto")));
    EXPECT_EQ(read_file(dir.path("out.lto")).size(), 25u * RECORD_BYTES);
    EXPECT_EQ(read_file(dir.path("out.lto")), read_file(dir.path("here.lto")));
}

TEST_F(CliImport, ExportWritesTheRecordsOfAFile) {
    write_file(dir.path("in.csv"), survey(12));
    ASSERT_EQ(cli("import in.csv in.lto").status, 0);
    const CommandResult r = cli("export in.lto out.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const std::vector<std::string> lines = split(read_file(dir.path("out.csv")), '\n');
    // One heading, 12 records and the empty piece after the last line end make 14. The last record
    // is therefore lines[12], and index 67 is column 68, which holds the 11 that survey() set for
    // i = 11.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0].substr(0, 9), "Q1,Q2,Q3,");
    EXPECT_EQ(split(lines[12], ',')[67], "11") << "Q68 of the last record";
}

// Every failure: one line on stderr, status 2, and the output file either
// absent or as it was.
TEST_F(CliImport, FailuresAreOneLineAndLeaveNothingHalfWritten) {
    std::string too_many = survey(static_cast<int>(MAX_RECORDS) + 1);
    write_file(dir.path("big.csv"), too_many);
    write_file(dir.path("ok.csv"), survey(300));
    ASSERT_EQ(cli("import ok.csv ok.lto").status, 0);
    write_file(dir.path("old.lto"), "old record file");
    write_file(dir.path("old.csv"), "old export");

    expect_one_error_line(cli("import missing.csv new.lto"), "missing.csv");
    EXPECT_FALSE(std::filesystem::exists(dir.path("new.lto")));

    expect_one_error_line(cli("import big.csv old.lto"), "5000");
    EXPECT_EQ(read_file(dir.path("old.lto")), "old record file");

    expect_one_error_line(cli("import ok.csv no-folder/x.lto"), "no-folder/x.lto");

    expect_one_error_line(cli("export missing.lto new.csv"), "missing.lto");
    EXPECT_FALSE(std::filesystem::exists(dir.path("new.csv")));

    expect_one_error_line(cli("export ok.lto no-folder/x.csv"), "no-folder/x.csv");

    // A disk that fills up midway, by the file size limit of this run only.
    expect_one_error_line(cli("export ok.lto old.csv", "trap '' XFSZ; ulimit -f 8;"), "old.csv");
    EXPECT_EQ(read_file(dir.path("old.csv")), "old export");

    expect_one_error_line(cli("import ok.csv"), "import");
    expect_one_error_line(cli("export a b c"), "export");

    std::vector<std::string> names = dir.entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"big.csv", "ok.csv", "ok.lto", "old.csv", "old.lto"}))
        << "a temporary or half-written file was left";
}

} // namespace
} // namespace quorbel
