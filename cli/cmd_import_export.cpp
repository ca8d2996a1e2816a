// quorbel-cli import, export: a survey CSV file into a record file, and a
// record file out as the program's CSV export, with the same code the
// viewer's file commands use.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "survey/csv_export.h"
#include "survey/csv_import.h"
#include "survey/store.h"

namespace quorbel::cli {

namespace {

// Both commands read one file and write another.
struct FilePair {
    std::string in;
    std::string out;
};

constexpr FileRow<FilePair> IMPORT_FILES[] = {{"SURVEY.csv", &FilePair::in},
                                              {"OUT.lto", &FilePair::out}};
constexpr CommandSyntax<FilePair> IMPORT_SYNTAX{
    "import", IMPORT_FILES, "SURVEY.csv and OUT.lto", {}, nullptr};

constexpr FileRow<FilePair> EXPORT_FILES[] = {{"IN.lto", &FilePair::in},
                                              {"OUT.csv", &FilePair::out}};
constexpr CommandSyntax<FilePair> EXPORT_SYNTAX{
    "export", EXPORT_FILES, "IN.lto and OUT.csv", {}, nullptr};

int run_import(std::span<const std::string_view> args) {
    FilePair files;
    if (auto error = parse_arguments(IMPORT_SYNTAX, args, files)) return fail(*error);
    const std::string& in = files.in;
    const std::string& out = files.out;
    if (!check_distinct_or_fail(in, out)) return EXIT_FAILED;
    FileStatus status;
    // Each county name not found and each line without the survey's 92
    // fields goes to standard error as its line is read: diagnostics, not
    // output.
    ImportReport report;
    report.diagnostics = stderr;
    if (!import_csv_file(in, &status, &report)) return fail(describe_file_error(status, in));
    if (report.diagnostics_failed) return EXIT_FAILED; // stderr itself cannot be written
    if (!save_record_file(out, &status)) return fail(describe_file_error(status, out));
    return 0;
}

int run_export(std::span<const std::string_view> args) {
    FilePair files;
    if (auto error = parse_arguments(EXPORT_SYNTAX, args, files)) return fail(*error);
    const std::string& in = files.in;
    const std::string& out = files.out;
    if (!check_distinct_or_fail(in, out) || !load_records_or_fail(in)) return EXIT_FAILED;
    FileStatus status;
    if (!export_csv_file(out, &status)) return fail(describe_file_error(status, out));
    return 0;
}

const Registrar import_command(command_of(IMPORT_SYNTAX,
                                          "import a survey CSV file (or the program's own CSV "
                                          "export) and save it as a record file",
                                          run_import));
const Registrar export_command(command_of(EXPORT_SYNTAX, "load a record file and export it as CSV",
                                          run_export));

} // namespace
} // namespace quorbel::cli
