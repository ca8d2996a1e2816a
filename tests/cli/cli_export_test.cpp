// quorbel-cli export with its labels: the syntax file naming the CSV by its
// absolute path, the system file where the build writes one (and the
// refusal, pointing to --syntax, where it does not), and the refusals that
// leave every file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "os/os_file.h"
#include "survey/csv_export.h"
#include "survey/record.h"
#include "tests/support/test_files.h"

namespace quorbel {
namespace {

using test::command_in;
using test::read_file;
using test::run_command;
using test::TempDir;
using test::write_file;

class CliExport : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<RespondentRecord> records(2);
        // Sound records, so the tool warns of nothing.
        for (RespondentRecord& r : records) store_field(r, Field::Q67, 12);
        store_field(records[1], Field::Q1, 15);
        test::write_record_file(dir.path("in.lto"), records);
    }
    // quorbel-cli in the test's folder, so the names are relative.
    test::CommandResult cli(const std::string& args) {
        return run_command(command_in(dir.path(), QUORBEL_CLI, args));
    }
    TempDir dir;
};

TEST_F(CliExport, SyntaxNamesTheCsvByItsAbsolutePath) {
    const auto r = cli("export in.lto out.csv --syntax out.sps");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.path("out.csv")).rfind(CSV_EXPORT_HEADER, 0), 0u);
    const std::string syntax = read_file(dir.path("out.sps"));
    EXPECT_NE(syntax.find("/FILE='" + os_resolve_path(dir.path("out.csv")) + "'"),
              std::string::npos)
        << syntax.substr(0, 600);
    EXPECT_NE(syntax.find("VALUE LABELS"), std::string::npos);
}

TEST_F(CliExport, SystemFileWhereTheBuildWritesOne) {
    const auto r = cli("export in.lto out.csv --sav out.sav");
#ifdef _WIN32
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--syntax OUT.sps"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.csv"))) << "nothing written";
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.sav")));
#else
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.path("out.sav")).substr(0, 4), "$FL2") << "an SPSS system file";
    EXPECT_EQ(read_file(dir.path("out.csv")).rfind(CSV_EXPORT_HEADER, 0), 0u);
#endif
}

// Each refusal is one line naming what is wrong, and leaves every file as
// it was.
TEST_F(CliExport, RefusalsLeaveEveryFileAsItWas) {
    write_file(dir.path("old.csv"), "old data");
    std::filesystem::create_directory(dir.path("taken.sps"));
    const struct {
        const char* args;
        const char* mentions;
        const char* fault;
    } cases[] = {
        {"export in.lto old.csv --syntax old.csv", "name the same file", "the CSV as syntax"},
        {"export in.lto old.csv --syntax in.lto", "the file being read", "the input as syntax"},
        {"export in.lto old.csv --syntax taken.sps", "taken.sps", "a folder as syntax"},
        {"export in.lto old.csv --syntax", "--syntax needs a value", "no syntax file named"},
        {"export in.lto old.csv --syntax a.sps --syntax b.sps", "given twice", "two syntax files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto r = cli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(test::split_lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir.path("old.csv")), "old data");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("a.sps")));
}

} // namespace
} // namespace quorbel
