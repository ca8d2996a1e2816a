// quorbel-cli import, export: a survey CSV file into a record file, and a
// record file out as the program's CSV export, with the same code the
// viewer's file commands use; the export with its labels for PSPP and SPSS
// too, as a syntax file and (on Linux) an SPSS system file.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "survey/csv_export.h"
#include "survey/csv_import.h"
#include "survey/dictionary.h"
#include "survey/spss_syntax.h"
#include "survey/store.h"
#ifdef QUORBEL_HAVE_SAV
#include "survey/sav_file.h"
#endif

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

struct ExportOptions {
    std::string in;
    std::string out;
    std::optional<std::string> syntax; // the syntax file for PSPP and SPSS
    std::optional<std::string> sav;    // the SPSS system file
};

constexpr FileRow<ExportOptions> EXPORT_FILES[] = {{"IN.lto", &ExportOptions::in},
                                                   {"OUT.csv", &ExportOptions::out}};

// An output file named by an option: not empty.
std::optional<std::string> read_output(std::string_view name, std::string_view value,
                                       std::optional<std::string>& target) {
    if (value.empty()) return std::string(name) + " needs a file name";
    target = std::string(value);
    return std::nullopt;
}

constexpr OptionRow<ExportOptions> EXPORT_OPTIONS[] = {
    {"--syntax", "OUT.sps", Need::optional, Repeat::once,
     [](std::string_view v, ExportOptions& o) { return read_output("--syntax", v, o.syntax); }},
    {"--sav", "OUT.sav", Need::optional, Repeat::once,
     [](std::string_view v, ExportOptions& o) { return read_output("--sav", v, o.sav); }},
};

constexpr CommandSyntax<ExportOptions> EXPORT_SYNTAX{"export", EXPORT_FILES, "IN.lto and OUT.csv",
                                                     EXPORT_OPTIONS, nullptr};

int run_import(std::span<const std::string_view> args) {
    FilePair files;
    if (auto error = parse_arguments(IMPORT_SYNTAX, args, files)) return fail(*error);
    const std::string& in = files.in;
    const std::string& out = files.out;
    if (!check_distinct_or_fail(in, out)) return EXIT_FAILED;
    FileStatus status;
    // What the import found goes to standard error once the file is in:
    // diagnostics, not output (which may be standard output).
    ImportReport report;
    report.diagnostics = stderr;
    if (!import_csv_file(in, &status, &report))
        return fail(describe_file_error(status, input_name(in)));
    if (report.diagnostics_failed) return EXIT_FAILED; // stderr itself cannot be written
    save_record_file(out, &status);
    return written_or_fail(status, out);
}

int run_export(std::span<const std::string_view> args) {
    ExportOptions o;
    if (auto error = parse_arguments(EXPORT_SYNTAX, args, o)) return fail(*error);
#ifndef QUORBEL_HAVE_SAV
    if (o.sav) {
        return fail("--sav: this build writes no SPSS system file (ReadStat is not to be had for "
                    "Windows); --syntax OUT.sps gives PSPP and SPSS the same labels for the CSV");
    }
#endif
    for (const auto& out : {std::optional<std::string>(o.out), o.syntax, o.sav}) {
        if (out && !check_distinct_or_fail(o.in, *out)) return EXIT_FAILED;
    }
    if (!load_records_or_fail(o.in)) return EXIT_FAILED;
    if (!o.syntax && !o.sav) {
        FileStatus status;
        export_csv_file(o.out, &status);
        return written_or_fail(status, o.out);
    }
    // The syntax file names the CSV file by its path.
    if (is_stream_target(o.out))
        return fail("--syntax and --sav go with a CSV file of a name, not " + output_name(o.out));
    std::vector<FileToWrite> more;
    // Why the system file could not be made, when that is what failed.
    std::string sav_error;
#ifdef QUORBEL_HAVE_SAV
    const DataDictionary dictionary = export_dictionary();
    if (o.sav) {
        more.push_back({*o.sav, [&dictionary, &sav_error](std::FILE* f) {
                            const std::span records(record_store.records,
                                                    record_store.record_count);
                            return write_sav(f, dictionary, records, &sav_error);
                        }});
    }
#endif
    if (auto error = export_with_labels(o.out, o.syntax.value_or(""), more))
        return fail(sav_error.empty() ? *error : *o.sav + ": " + sav_error);
    return 0;
}

const Registrar import_command(command_of(IMPORT_SYNTAX,
                                          "import a survey CSV file (or the program's own CSV "
                                          "export) and save it as a record file",
                                          run_import));
const Registrar export_command(command_of(EXPORT_SYNTAX,
                                          "load a record file and export it as CSV; with "
                                          "--syntax a syntax file that PSPP and SPSS run to read "
                                          "it with every label, with --sav (Linux) the same as "
                                          "an SPSS system file; all files or none are written",
                                          run_export));

} // namespace
} // namespace quorbel::cli
