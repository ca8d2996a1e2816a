// CSV import: the survey's own comma-separated export turned into the record
// store, one respondent record per data line, the county looked up by name
// and every raw count, dollar amount and year recoded into the class codes
// the catalogue and the Demographics panel offer. A file whose header is
// that of the program's own CSV export is read as such an export instead:
// its codes go back into the fields they came from, so an export imported
// again gives the same records.
//
// Owns no state that other modules see; inside csv_import.cpp it keeps,
// between imports, the scratch copy of the store an import is built in, its
// read buffer and a hash index of the county table's names (built anew by
// each import). import_csv_file is the only writer of `record_store` besides
// the record-file load, and replaces it whole and only on success. Each
// county name the table lacks and each line without the survey's 92 fields
// is reported as its line is read, so a file refused later has printed the
// lines read before the refusal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "survey/file_io.h"
#include "survey/record.h"

namespace quorbel {

// How a column's value becomes the stored value. Every kind keeps -1 (the
// value of "VOID") and its own "Don't know"/"Refused" codes unchanged and
// puts every other value, compared as unsigned, into a class 1 to n.
enum class RecodeKind : std::uint8_t {
    copy,       // the value itself
    count_98,   // counts of times: 98 and 99 kept, ladder 0/4/9/19/49/99/499
    count_998,  // dollars and game 7's times a year: 998 and 999 kept, same ladder
    children,   // minor children: 99 kept, ladder 0/1/2/3/5/7, 7 classes
    birth_year, // 1999 ("Refused") kept, ladder 1900/1919/1939/1959/1979, 6 classes
};

struct RecodeRule {
    RecodeKind kind;
    std::uint8_t classes; // n of a count rule (4 to 8); unused by the others
};

// One stored column of the survey's file: its 1-based column number, the
// record field it fills and the rule that turns its value into the code.
struct CsvColumn {
    std::uint8_t column;
    Field field;
    RecodeRule rule;
};

// The value of a field's text: -1 for exactly "VOID"; otherwise its leading
// decimal integer as atoi reads it (white space skipped, optional sign,
// digits up to the first non-digit), 0 when there is none. A number beyond
// the range of a 32-bit int gives INT32_MAX (or INT32_MIN), as the Windows
// C library's atoi does.
std::int32_t csv_value(std::string_view text);

// The value to store for `value` under `rule`, before it is cut to the
// field's width.
std::uint32_t recode_value(RecodeRule rule, std::int32_t value);

// Fills every field of `record` from the texts of columns 1 to
// fields.size() (a column past the end, any column of an empty span too,
// counts as an empty text): the county of column 2 by find_county, the
// answers of columns 17 to 92 by the column table. Spare bits are left as
// they were. A county name the table lacks gets code 255 and the line
// "Error: didn't find county: NAME!" on stdout.
void recode_line(std::span<const std::string_view> fields, RespondentRecord& record);

// What an import found besides its records. `diagnostics` is set by the
// caller; the import fills in the rest.
struct ImportReport {
    // Where each finding goes as its line is read: "Error: didn't find
    // county: NAME! (line N)" and "Warning: line N has F fields, not 92".
    // Null: nowhere.
    std::FILE* diagnostics = stdout;

    std::uint32_t records = 0;            // records imported
    bool export_file = false;             // read as the program's own CSV export
    std::uint32_t counties_not_found = 0; // lines whose county name the table lacks (code 255)
    std::uint64_t first_county_line = 0;  // the first of them, 0 when none
    std::uint32_t lines_off_width = 0;    // data lines without the survey's 92 fields
    std::uint64_t first_line_off_width = 0;
    bool diagnostics_failed = false; // a finding could not be written to `diagnostics`
};

// Replaces the store with the data lines of the survey file at `path`: the
// first line is skipped, each further line that holds more than its line
// end becomes one record. Returns false, with the store exactly as it was
// (spare bits of unused slots too), when the file cannot be opened or read,
// is no regular file or is not survey text: empty, holding NUL bytes, with
// lines ending in CR alone, a line longer than CSV_LINE_MAX, a field that
// starts with a double quote, more than MAX_RECORDS data lines, or (read as
// an export) a line that is not 75 codes that fit their fields. `status`
// says which, with the line. `report`, when given, says where findings go
// and receives what the import found.
bool import_csv_file(const std::string& path, FileStatus* status = nullptr,
                     ImportReport* report = nullptr);

// The same for a file's bytes in memory, read `piece` bytes at a time (0:
// as many as fit), as the reads of a file may come.
bool import_csv_bytes(std::string_view bytes, FileStatus* status = nullptr,
                      ImportReport* report = nullptr, std::size_t piece = 0);

} // namespace quorbel
