// quorbel-cli import, export: a survey CSV file into a record file, and a
// record file out as the program's CSV export, with the same code the
// viewer's file commands use.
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
    FileError error = FileError::none;
    if (!import_csv_file(in, &error)) return fail(describe_file_error(error, in));
    // The county lines of the import go out before any error of the save.
    std::fflush(stdout);
    if (!save_record_file(out, &error)) return fail(describe_file_error(error, out));
    return 0;
}

int run_export(std::span<const std::string_view> args) {
    if (args.size() != 2) return fail("export needs IN.lto and OUT.csv");
    const std::string in(args[0]);
    const std::string out(args[1]);
    FileError error = FileError::none;
    if (!load_record_file(in, &error)) return fail(describe_file_error(error, in));
    if (!export_csv_file(out, &error)) return fail(describe_file_error(error, out));
    return 0;
}

const Registrar import_command({"import", "SURVEY.csv OUT.lto",
                                "import a survey CSV file and save it as a record file",
                                run_import});
const Registrar export_command({"export", "IN.lto OUT.csv",
                                "load a record file and export it as CSV", run_export});

} // namespace
} // namespace quorbel::cli
