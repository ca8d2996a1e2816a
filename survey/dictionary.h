// The data dictionary of the CSV export: for each of its columns the
// variable a statistics package makes of it, with a label (the question's
// text, the demographic's name), the labels of its codes and which codes
// stand for "not answered", and the lottery district computed from the
// county code. The syntax file for PSPP and SPSS (survey/spss_syntax.h) and
// the SPSS system file (survey/sav_file.h) are both written from it, so the
// two describe the data alike.
//
// Owns no state: export_dictionary builds the dictionary anew from the
// catalogue, the demographic answers and the county and district tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorbel {

// What SPSS and PSPP take, in bytes of UTF-8: a variable label of up to 255
// bytes (longer ones are cut on reading), a value label of up to 120 (the
// limit SPSS has had since version 14), a variable name of up to 64.
inline constexpr std::size_t VARIABLE_LABEL_MAX = 255;
inline constexpr std::size_t VALUE_LABEL_MAX = 120;
inline constexpr std::size_t VARIABLE_NAME_MAX = 64;

struct ValueLabel {
    std::uint32_t value;
    std::string label;
};

// How a package is to treat a variable's values: as categories, or as a
// number to compute with.
enum class Measure : std::uint8_t { nominal, scale };

struct DictionaryVariable {
    std::string name;  // the export column's name; the computed district "district"
    std::string label; // the variable label
    unsigned digits;   // the width of its F format: the digits of its widest value
    Measure measure;
    std::vector<ValueLabel> values; // rising values, each once
    // The user-missing values, as SPSS allows them: at most three single
    // values, or one value and one range (missing_low to missing_high).
    std::vector<std::uint32_t> missing;
    std::optional<std::uint32_t> missing_low;
    std::optional<std::uint32_t> missing_high;
    // Codes that stand for no answer but that those few missing values
    // cannot all hold (runs of codes, first and last): a package counts
    // them as valid answers, so they are named in the syntax file instead.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> unmarked;
};

// A variable computed from a column by a table of its values: each value v
// of the column below `value_of.size()` gives `value_of[v]`, every other one
// `otherwise`.
struct RecodedVariable {
    DictionaryVariable variable;
    std::size_t source; // the column it is computed from
    std::vector<std::uint32_t> value_of;
    std::uint32_t otherwise;
};

struct DataDictionary {
    std::vector<DictionaryVariable> columns; // the CSV export's columns, in its order
    std::vector<RecodedVariable> computed;   // after the columns, in this order
};

// The computed variable's value for a value of its source column.
constexpr std::uint32_t recoded_value(const RecodedVariable& v, std::uint32_t source_value) {
    return source_value < v.value_of.size() ? v.value_of[source_value] : v.otherwise;
}

// The labels of the "not answered" codes every answer field has: 0, which
// the import stores for an empty or non-numeric value of a copied column,
// and the field's all-ones value, which it stores for "VOID".
inline constexpr const char* NO_CODE_LABEL = "Not answered (no code)";
inline constexpr const char* VOID_LABEL = "Not answered (missing)";

// The dictionary of the program's CSV export: Q1 to Q58 labelled with the
// catalogue's question texts and answers, the fifteen demographic fields
// with their names and answers, Q67 with the county names, Q68 as a number;
// then the lottery district of the county code, 0 "No district" for every
// code that is no county.
//
// User-missing are the codes that stand for no answer, as the program's
// base rule has it (tally/figures.h): of a question or demographic field
// every code that is none of its answers. Where SPSS's few missing values
// cannot hold them all (answer_missing_values), 0 and the all-ones value
// always are, with as many of the others as fit, the rest `unmarked`. Q67:
// 0 "UNKNOWN" and 255, the code of a county name not found, up to its
// all-ones value; Q68: its all-ones value only, since 0 is one of its
// numbers.
DataDictionary export_dictionary();

// The missing values of a field that can hold 0 to `mask` and whose
// answers are `answers` (rising, none 0 or `mask`): every other code, when
// SPSS's three values or one range and one value can hold them; otherwise
// 0, `mask` and, of the other codes, as many as such a form holds, the rest
// in `unmarked`. Only `missing`, `missing_low`, `missing_high` and
// `unmarked` of the result are set.
DictionaryVariable answer_missing_values(std::uint32_t mask,
                                         const std::vector<std::uint32_t>& answers);

// Whether the packages can take the dictionary as it is: valid, distinct
// variable names, labels within the limits above and of valid UTF-8
// without control characters, value labels in rising order, missing values
// as SPSS allows them, a computed variable's source a column. An error text
// naming the variable, or nothing.
std::optional<std::string> check_dictionary(const DataDictionary& d);

} // namespace quorbel
