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

int run_import(std::span<const std::string_view> args) {
    if (args.size() != 2) return fail("import needs SURVEY.csv and OUT.lto");
    const std::string in(args[0]);
    const std::string out(args[1]);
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
    if (args.size() != 2) return fail("export needs IN.lto and OUT.csv");
    const std::string in(args[0]);
    const std::string out(args[1]);
    if (!check_distinct_or_fail(in, out) || !load_records_or_fail(in)) return EXIT_FAILED;
    FileStatus status;
    if (!export_csv_file(out, &status)) return fail(describe_file_error(status, out));
    return 0;
}

const Registrar import_command({"import", "SURVEY.csv OUT.lto",
                                "import a survey CSV file (or the program's own CSV export) and "
                                "save it as a record file",
                                run_import});
const Registrar export_command({"export", "IN.lto OUT.csv",
                                "load a record file and export it as CSV", run_export});

} // namespace
} // namespace quorbel::cli
