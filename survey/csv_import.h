// CSV import: the survey's own comma-separated export turned into the record
// store, one respondent record per data line, the county looked up by name
// and every raw count, dollar amount and year recoded into the class codes
// the catalogue and the Demographics panel offer. A file whose header is
// that of the program's own CSV export is read as such an export instead:
// its codes go back into the fields they came from, so an export imported
// again gives the same records.
//
// The import is three layers: the rules table (survey/csv_rules.h), the
// scanners that split and recode lines (survey/csv_scan.h: portable, SSE2,
// AVX2) and the driver here, which reads the file, finds what is wrong with
// it and fills the store.
//
// Owns no state that other modules see; inside csv_import.cpp it keeps,
// between imports, the scratch copy of the store an import is built in and
// its read buffer, and each import rebuilds the scanners' county index.
// import_csv_file is the only writer of `record_store` besides the
// record-file load, and replaces it whole and only on success. What it
// found in the lines is written only once the whole file is imported, so a
// file refused for what a later line holds has printed nothing.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "survey/csv_rules.h"
#include "survey/file_io.h"
#include "survey/record.h"

namespace quorbel {

// Fills every field of `record` from the texts of columns 1 to
// fields.size() (a column past the end, any column of an empty span too,
// counts as an empty text): the county of column 2 by find_county, the
// answers of columns 17 to 92 by the column table. Spare bits are left as
// they were. A county name the table lacks gets code 255 and the line
// "Error: didn't find county: NAME!" on stdout.
void recode_line(std::span<const std::string_view> fields, RespondentRecord& record);

// What the recoding rules did to one stored column over an import.
struct ColumnFindings {
    Field field = Field::Q1;
    std::uint32_t defaulted = 0; // empty or non-numeric values, stored as class 1 or as 0
    std::uint32_t cut = 0;       // numbers too wide for a copied field, cut to its width
    std::int32_t first_cut = 0;  // the first of them, as csv_value read it
};

// What an import found besides its records. `diagnostics` is set by the
// caller; the import fills in the rest.
struct ImportReport {
    // Where the findings go once the file is imported, in line order: for
    // each county name the table lacks "Error: didn't find county: NAME!
    // (line N)", for each line with fewer than 92 fields "Warning: line N
    // has F fields, not 92", then one line for all lines with more than 92
    // and one per column whose values the rules stored as a default or cut
    // (describe_column_findings). A refused file writes none. Null: nowhere.
    std::FILE* diagnostics = stdout;

    std::uint32_t records = 0;            // records imported
    bool export_file = false;             // read as the program's own CSV export
    std::uint32_t counties_not_found = 0; // lines whose county name the table lacks (code 255)
    std::uint64_t first_county_line = 0;  // the first of them, 0 when none
    std::uint32_t short_lines = 0;        // data lines with fewer than the survey's 92 fields
    std::uint64_t first_short_line = 0;
    std::uint32_t wide_lines = 0; // data lines with more than 92: the fields after are ignored
    std::uint64_t first_wide_line = 0;
    std::uint32_t blank_lines = 0; // lines of blanks only, taken as empty lines
    std::array<ColumnFindings, CSV_COLUMNS.size()> columns{}; // in CSV_COLUMNS order
    bool diagnostics_failed = false; // a finding could not be written to `diagnostics`
};

// One line for each column of `report` whose values the rules stored as a
// default or cut, in column order: "Q72: 301 empty or non-numeric values
// were stored as class 1 (Up to 1900)", "GEND: 80 values did not fit 3
// bits and were cut (9 became 1)", both parts on one line where a column
// has both.
std::vector<std::string> describe_column_findings(const ImportReport& report);
// The line of column `index` (in CSV_COLUMNS order), empty when the rules
// stored no default and cut nothing there.
std::string describe_column_finding(const ImportReport& report, std::size_t index);

// Replaces the store with the data lines of the survey file at `path`
// (standard input for STANDARD_STREAM, read to its end): the
// first line is skipped, each further line that holds more than its line
// end and blanks becomes one record. A UTF-8 byte-order mark before the
// first line is no part of it. The first line is the header of the
// program's own CSV export when its fields are the export's names in order,
// whatever their letter case and the blanks around them; the file is then
// read as an export.
//
// Returns false, with the store exactly as it was (spare bits of unused
// slots too), when the file cannot be opened or read, is no regular file,
// is larger than CSV_FILE_MAX or is not survey text: empty, holding NUL
// bytes, with lines ending in CR alone, a line longer than CSV_LINE_MAX, a
// field that starts with a double quote, more than MAX_RECORDS data lines,
// data lines none of which has the survey's 92 fields or names a county of
// the table, a header naming the export's fields but not all of them in
// their order, or (read as an export) a line that is not 75 codes that fit
// their fields. `status` says which, with the line. `report`, when given,
// says where findings go and receives what the import found.
bool import_csv_file(const std::string& path, FileStatus* status = nullptr,
                     ImportReport* report = nullptr);

// The same for a file's bytes in memory, read `piece` bytes at a time (0:
// as many as fit), as the reads of a file may come.
bool import_csv_bytes(std::string_view bytes, FileStatus* status = nullptr,
                      ImportReport* report = nullptr, std::size_t piece = 0);

// The same with the scanner the caller names (survey/csv_scan.h) instead of
// the fastest, so that the tests and the fuzz target can hold each scanner
// to the others.
struct CsvScanner;
bool import_csv_bytes_with(const CsvScanner& scanner, std::string_view bytes,
                           FileStatus* status = nullptr, ImportReport* report = nullptr,
                           std::size_t piece = 0);

} // namespace quorbel
