// CSV import: the survey's own comma-separated export turned into the record
// store, one respondent record per data line, the county looked up by name
// and every raw count, dollar amount and year recoded into the class codes
// the catalogue and the Demographics panel offer.
//
// Owns no state that other modules see; inside csv_import.cpp it keeps,
// between imports, the scratch copy of the store an import is built in, its
// read buffer and a hash index of the county table's names (built anew by
// each import). import_csv_file is the only writer of `record_store` besides
// the record-file load, and replaces it whole and only on success. Each
// county name the table lacks is reported on standard output as its line is
// read, so a file refused later has printed the lines for the names read
// before the refusal.
#pragma once

#include <cstdint>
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
// digits up to the first non-digit), 0 when there is none. Digits beyond
// 32 bits wrap, keeping the number's low 32 bits.
std::int32_t csv_value(std::string_view text);

// The value to store for `value` under `rule`, before it is cut to the
// field's width.
std::uint32_t recode_value(RecodeRule rule, std::int32_t value);

// Fills every field of `record` from the texts of columns 1 to
// fields.size() (a column past the end counts as an empty text): the county
// of column 2 by find_county, the answers of columns 17 to 92 by the column
// table. Spare bits are left as they were. A county name the table lacks
// gets code 255 and the line "Error: didn't find county: NAME!" on stdout.
void recode_line(std::span<const std::string_view> fields, RespondentRecord& record);

// Replaces the store with the data lines of the survey file at `path`: the
// first line is skipped, each further line that holds more than its line
// end becomes one record. Returns false, with the store exactly as it was
// (spare bits of unused slots too), when the file cannot be opened or read
// or holds more than MAX_RECORDS data lines; `error` says which. A line too
// long for the memory the program can have counts as a read failure.
bool import_csv_file(const std::string& path, FileError* error = nullptr);

} // namespace quorbel
