// quorbel-cli import and export, run as the built program: exit status,
// standard output and error, and the files they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "survey/csv_import.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tests/survey/csv_test_support.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;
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
    // A survey of `lines` respondents in real counties, every answer given;
    // line 3 (the second respondent) names `missing_county` when one is
    // given.
    std::string survey(int lines, const char* missing_county = nullptr) {
        std::string text = "header\r\n";
        for (int i = 0; i < lines; ++i) {
            SurveyLine line;
            line.set(2, county_table[1 + i % LAST_COUNTY].name);
            for (int c = 17; c <= 92; ++c) line.set(c, "1");
            line.set(20, std::to_string(i % 30)).set(84, std::to_string(i));
            if (missing_county != nullptr && i == 1) line.set(2, missing_county);
            text += line.text() + "\r\n";
        }
        return text;
    }

    TempDir dir;
};

TEST_F(CliImport, ImportSavesTheRecordsAndReportsMissingCountiesOnStderr) {
    write_file(dir.path("in.csv"), survey(25, "Atlantis"));
    const CommandResult r = cli("import in.csv out.lto");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: didn't find county: Atlantis! (line 3)\n");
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
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0].substr(0, 9), "Q1,Q2,Q3,");
    EXPECT_EQ(split(lines[12], ',')[67], "11") << "Q68 of the last record";
}

// Export, then import of the export, gives the same record file: the
// import knows the export by its header. On the committed sample.
TEST_F(CliImport, ExportImportedAgainGivesTheSameRecords) {
    const std::string sample = std::string(QUORBEL_SOURCE_DIR) + "/data/samples/survey.lto";
    CommandResult r = cli("export '" + sample + "' sample.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    r = cli("import sample.csv again.lto");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no county lines for an export";
    EXPECT_EQ(read_file(dir.path("again.lto")), read_file(sample));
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
    write_file(dir.path("empty.csv"), "");
    write_file(dir.path("cr.csv"), "RESPID,COUNTY\r1,UNKNOWN\r2,UNKNOWN\r");
    write_file(dir.path("nul.csv"), std::string("header\n1,UNK\0NOWN\n", 18));
    write_file(dir.path("quoted.csv"), "header\n" + SurveyLine().text() + "\n\"A, B\",x\n");
    write_file(dir.path("text.lto"), "not a record file\n");
    write_file(dir.path("readme.csv"), "# Quorbel\n\nA viewer, with a map.\nmake run\n");
    std::string junk;
    while (junk.size() < 20 * RECORD_BYTES) junk += "A README renamed, whole records long.\n";
    junk.resize(20 * RECORD_BYTES);
    write_file(dir.path("junk.lto"), junk);
    write_file(dir.path("changed.csv"), "Q1,Q2,Q3\n1,2,3\n");
    write_file(dir.path("protected.lto"), "protected");
    ASSERT_EQ(::chmod(dir.path("protected.lto").c_str(), 0444), 0);
    ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("ok.csv", dir.path("ok-link.csv").c_str()), 0);
    const std::string ok_csv = read_file(dir.path("ok.csv"));
    const std::string ok_lto = read_file(dir.path("ok.lto"));

    const struct {
        std::string args;
        std::string before; // shell commands run first
        std::string mentions;
        const char* fault;
    } cases[] = {
        {"import missing.csv new.lto", "", "missing.csv: No such file", "a missing input"},
        {"import big.csv old.lto", "", "5000", "more records than the store holds"},
        {"import ok.csv no-folder/x.lto", "", "no-folder/x.lto", "a folder not there"},
        {"import . new.lto", "", "a folder", "a folder as input"},
        {"import fifo new.lto", "", "FIFO", "a FIFO as input, which would hang"},
        {"import /dev/zero new.lto", "", "character device", "an endless device as input"},
        {"import empty.csv old.lto", "", "empty", "a 0-byte file replacing the target"},
        {"import cr.csv new.lto", "", "CR alone", "CR-only line ends giving no records"},
        {"import nul.csv new.lto", "", "NUL", "a binary file read as text"},
        {"import quoted.csv new.lto", "", "line 3", "a quoted field shifting the answers"},
        {"import ok.csv ok.csv", "", "the file being read", "the input overwritten"},
        {"import ok-link.csv ok.csv", "", "the file being read", "the input through a link"},
        {"import ok.csv fifo", "", "FIFO", "a FIFO as target, which would hang"},
        {"import ok.csv protected.lto", "", "write-protected", "a write-protected target"},
        {"export missing.lto new.csv", "", "missing.lto", "a missing record file"},
        {"export text.lto new.csv", "", "18 bytes", "a text file taken for records"},
        {"import readme.csv new.lto", "", "readme.csv is not a survey export",
         "a text file imported as junk records"},
        {"import /proc/self/status new.lto", "", "is not a survey export",
         "a system file of size 0 imported as junk"},
        {"import changed.csv new.lto", "", "lacks Q4", "a changed export read as a survey"},
        {"export junk.lto new.csv", "", "junk.lto is no record file",
         "a text file of whole records taken for 20 respondents"},
        {"tally junk.lto", "", "is no record file", "a tally of junk records"},
        {"export ok.lto ok.lto", "", "the file being read", "the record file overwritten"},
        {"export ok.lto no-folder/x.csv", "", "no-folder/x.csv", "a folder not there"},
        {"export ok.lto old.csv", "trap '' XFSZ; ulimit -f 8;", "old.csv",
         "a disk that fills up midway"},
        {"export ok.lto old.csv", "ulimit -f 8;", "File too large; the old file is unchanged",
         "a file size limit ending the process by SIGXFSZ"},
        {"import ok.csv", "", "import", "one file"},
        {"import '' new.lto", "", "import needs non-empty file names",
         "an empty name taken for a folder"},
        {"export ok.lto ''", "", "export needs non-empty file names",
         "an empty target name taken for a folder"},
        {"import big-by-size.csv new.lto", "truncate -s 268435457 big-by-size.csv;",
         "268435457 bytes long, more than the 256 MiB",
         "a CSV file of hundreds of megabytes read to its end"},
        {"export a b c", "", "unexpected argument 'c'", "three files"},
        {"export ok.lto - --syntax x.sps", "", "--syntax and --sav go with a CSV file of a name",
         "a syntax file naming standard output as its data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        expect_one_error_line(cli(c.args, c.before), c.mentions);
    }
    EXPECT_EQ(read_file(dir.path("old.lto")), "old record file");
    EXPECT_EQ(read_file(dir.path("old.csv")), "old export");
    EXPECT_EQ(read_file(dir.path("ok.csv")), ok_csv);
    EXPECT_EQ(read_file(dir.path("ok.lto")), ok_lto);
    EXPECT_EQ(read_file(dir.path("protected.lto")), "protected");
    EXPECT_TRUE(fs::is_fifo(dir.path("fifo")));
    EXPECT_TRUE(fs::is_symlink(dir.path("ok-link.csv")));

    std::vector<std::string> names = dir.entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "big-by-size.csv", "big.csv", "changed.csv", "cr.csv", "empty.csv", "fifo",
                         "junk.lto", "nul.csv", "ok-link.csv", "ok.csv", "ok.lto", "old.csv",
                         "old.lto", "protected.lto", "quoted.csv", "readme.csv", "text.lto"}))
        << "a temporary or half-written file was left";
}

// What the import tells on standard error once the file is in: the lines'
// findings, one note for every line with more than 92 fields, and a line
// per column whose values the rules stored as a default or cut.
TEST_F(CliImport, FindingsAreToldOnStandardErrorOnce) {
    std::string text = survey(4, "Atlantis");
    SurveyLine wide;
    for (int c = 17; c <= 92; ++c) wide.set(c, "1");
    wide.set(92, "9"); // a refusal code that does not fit the 3-bit gender
    for (int i = 0; i < 3; ++i) text += wide.text() + ",extra,fields\r\n";
    text += "1,UNKNOWN,x\n";
    write_file(dir.path("in.csv"), text);
    const CommandResult r = cli("import in.csv out.lto");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string told = "Error: didn't find county: Atlantis! (line 3)\n"
                             "Warning: line 9 has 3 fields, not 92\n"
                             "Note: 3 lines have more than 92 fields (first: line 6); the fields "
                             "after the 92nd are ignored\n"
                             "Q1: 1 empty or non-numeric value was stored as 0\n";
    EXPECT_EQ(r.err.substr(0, told.size()), told);
    EXPECT_NE(r.err.find("\nGEND: 1 empty or non-numeric value was stored as 0; 3 values did "
                         "not fit 3 bits and were cut (9 became 1)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3 + 74) << r.err;
}

// "-" is standard input or output, as Unix tools take it, and the paths of
// the process's own descriptors are written through them: a shell's ">>"
// file keeps what it held, a pipe gets the bytes. Each row a command line
// and what must come of it.
TEST_F(CliImport, StandardStreamsAndOpenDescriptorsAreWrittenThrough) {
    write_file(dir.path("in.csv"), survey(40, "Atlantis"));
    ASSERT_EQ(cli("import in.csv in.lto").status, 0);
    ASSERT_EQ(cli("export in.lto in-export.csv").status, 0);
    const std::string lto = read_file(dir.path("in.lto"));
    const std::string csv = read_file(dir.path("in-export.csv"));
    const CommandResult tally = cli("tally in.lto");
    ASSERT_EQ(tally.status, 0);
    write_file(dir.path("log"), "kept\n");
    const struct {
        const char* command; // run in the test's folder by sh, "CLI" the tool
        const char* file;    // the file it leaves
        std::string bytes;   // what that file must hold
        const char* fault;
    } cases[] = {
        {"CLI import - out.lto < in.csv", "out.lto", lto, "standard input not read as the survey"},
        {"cat in.csv | CLI import - out.lto", "out.lto", lto, "a pipe without a size refused"},
        {"CLI import in.csv - > out.lto", "out.lto", lto, "standard output not written"},
        {"CLI export in.lto - > out.csv", "out.csv", csv,
         "the export not written to standard output"},
        {"CLI export in.lto /dev/stdout >> log", "log", "kept\n" + csv,
         "a file a shell appends to replaced by the export"},
        {"CLI export in.lto /dev/stdout | cat > out.csv", "out.csv", csv,
         "a pipe behind /dev/stdout refused"},
        {"CLI export in.lto /proc/self/fd/3 3> out.csv", "out.csv", csv,
         "another open descriptor not written through"},
        {"CLI export - out.csv < in.lto", "out.csv", csv, "standard input not loaded as records"},
        {"CLI tally - < in.lto > out.txt", "out.txt", tally.out, "a tally of standard input"},
        {"cat in.lto | CLI tally - > out.txt", "out.txt", tally.out, "a tally of a pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        for (const char* old : {"out.lto", "out.csv", "out.txt"}) fs::remove(dir.path(old));
        write_file(dir.path("log"), "kept\n");
        std::string command = c.command;
        command.replace(command.find("CLI"), 3, "'" + std::string(QUORBEL_CLI) + "'");
        // In braces, so the command's own redirections are not the runner's.
        const CommandResult r =
            run_command("cd '" + dir.path().string() + "' && { " + command + "; }");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_file(dir.path(c.file)) == c.bytes) << c.command;
    }
    // Standard input that is no record file is refused as a file would be,
    // named as what it is.
    write_file(dir.path("short"), std::string(79, 'x'));
    const CommandResult r = cli("export - out.csv < short");
    expect_one_error_line(r, "standard input is 79 bytes long");
    EXPECT_FALSE(fs::exists(dir.path("out.csv")));
}

#ifndef _WIN32
// A save that is whole but whose folder cannot be committed to the disk (a
// folder the user may write but not read): a warning, status 0, the file
// there. Root reads every folder, so as root the tool runs as nobody, in a
// folder nobody may reach.
TEST_F(CliImport, AFolderThatCannotBeCommittedIsAWarning) {
    const bool root = ::geteuid() == 0;
    if (root && std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "running as root without setpriv to become another user";
    const fs::path base =
        fs::temp_directory_path() / ("quorbel-drop-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "drop");
    write_file((base / "in.csv").string(), survey(5));
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(base / "in.csv", fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::others_read);
    std::string as;
    if (root) {
        ASSERT_EQ(::chown((base / "drop").c_str(), 65534, 65534), 0);
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    fs::permissions(base / "drop", fs::perms::owner_write | fs::perms::owner_exec);
    const CommandResult r = run_command("cd '" + base.string() + "' && " + as + "'" + QUORBEL_CLI +
                                        "' import in.csv drop/out.lto");
    fs::permissions(base / "drop", fs::perms::owner_all);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("quorbel-cli: warning: drop/out.lto is written, but its folder could "
                          "not be committed to the disk (Permission denied)",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(fs::file_size(base / "drop/out.lto"), 5 * RECORD_BYTES);
    fs::remove_all(base);
}
#endif

// Diagnostics are output too: when standard error cannot take them, the
// import fails, and writes nothing.
TEST_F(CliImport, DiagnosticsThatCannotBeWrittenFailTheImport) {
    write_file(dir.path("in.csv"), survey(5, "Atlantis"));
    const CommandResult r = cli("import in.csv out.lto 2>/dev/full; echo status=$?", "");
    EXPECT_EQ(r.out, "status=2\n");
    EXPECT_FALSE(fs::exists(dir.path("out.lto")));
    // Without findings there is nothing to write, and the import succeeds.
    write_file(dir.path("clean.csv"), survey(5));
    EXPECT_EQ(cli("import clean.csv out.lto 2>/dev/full; echo status=$?").out, "status=0\n");
}

// A dangling link as target: the file it names is written, the link stays.
TEST_F(CliImport, DanglingLinkTargetIsWrittenThrough) {
    write_file(dir.path("in.csv"), survey(3));
    ASSERT_EQ(::symlink("made.lto", dir.path("link.lto").c_str()), 0);
    const CommandResult r = cli("import in.csv link.lto");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.path("link.lto")));
    EXPECT_EQ(read_file(dir.path("made.lto")).size(), 3 * RECORD_BYTES);
}

} // namespace
} // namespace quorbel
