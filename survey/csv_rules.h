// The recoding rules of the CSV import: for each column of the survey's file
// that reaches the record, the field it fills and the rule that turns its
// value into the stored code, and the ladders of class bounds the rules
// climb. This is the one place that says how a survey answer becomes a
// code; the scanners and the import's driver (survey/csv_scan.h,
// survey/csv_import.cpp) only apply it.
//
// Owns only read-only tables.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "survey/limits.h"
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
// The same, and whether the text gave a value at all: false for a text
// that is neither "VOID" nor has digits where atoi looks for them (an
// empty field, a word), which the rules then take as 0.
std::int32_t csv_value(std::string_view text, bool& given);

// The value to store for `value` under `rule`, before it is cut to the
// field's width.
std::uint32_t recode_value(RecodeRule rule, std::int32_t value);

inline constexpr RecodeRule COPY{RecodeKind::copy, 0};
inline constexpr RecodeRule CHILDREN{RecodeKind::children, 7};
inline constexpr RecodeRule BIRTH_YEAR{RecodeKind::birth_year, 6};
constexpr RecodeRule count_98(std::uint8_t n) {
    return {RecodeKind::count_98, n};
}
constexpr RecodeRule count_998(std::uint8_t n) {
    return {RecodeKind::count_998, n};
}

// Every column of the survey's file that reaches the record, in column
// order. Columns 1, 3 to 16, 83 and 91 are not stored; column 2 (the county)
// is looked up by name and so is not a rule of this table.
// clang-format off
inline constexpr std::array<CsvColumn, 74> CSV_COLUMNS{{
    {17, Field::Q1, COPY},          {18, Field::Q2, COPY},
    // game 1
    {19, Field::Q3, COPY},          {20, Field::Q4, count_98(4)},   {21, Field::Q5, count_98(6)},
    {22, Field::Q6, count_98(7)},   {23, Field::Q7, count_998(7)},  {24, Field::Q8, count_998(7)},
    {25, Field::Q9, COPY},
    // game 2
    {26, Field::Q10, COPY},         {27, Field::Q11, count_98(4)},  {28, Field::Q12, count_98(6)},
    {29, Field::Q13, count_98(8)},  {30, Field::Q14, count_998(7)}, {31, Field::Q15, count_998(8)},
    {32, Field::Q16, COPY},
    // game 3
    {33, Field::Q17, COPY},         {34, Field::Q18, count_98(4)},  {35, Field::Q19, count_98(6)},
    {36, Field::Q20, count_98(7)},  {37, Field::Q21, count_998(6)}, {38, Field::Q22, count_998(7)},
    {39, Field::Q23, COPY},
    // game 4
    {40, Field::Q24, COPY},         {41, Field::Q25, count_98(5)},  {42, Field::Q26, count_98(6)},
    {43, Field::Q27, count_98(7)},  {44, Field::Q28, count_998(7)}, {45, Field::Q29, count_998(7)},
    {46, Field::Q30, COPY},
    // game 5
    {47, Field::Q31, COPY},         {48, Field::Q32, count_98(5)},  {49, Field::Q33, count_98(6)},
    {50, Field::Q34, count_98(8)},  {51, Field::Q35, count_998(7)}, {52, Field::Q36, count_998(8)},
    {53, Field::Q37, COPY},
    // game 6
    {54, Field::Q38, COPY},         {55, Field::Q39, count_98(5)},  {56, Field::Q40, count_98(6)},
    {57, Field::Q41, count_98(7)},  {58, Field::Q42, count_998(6)}, {59, Field::Q43, count_998(7)},
    {60, Field::Q44, COPY},
    // game 7
    {61, Field::Q45, COPY},         {62, Field::Q46, count_98(4)},  {63, Field::Q47, count_98(5)},
    {64, Field::Q48, count_998(7)}, {65, Field::Q49, count_998(7)}, {66, Field::Q50, count_998(6)},
    {67, Field::Q51, COPY},
    // game 8
    {68, Field::Q52, COPY},         {69, Field::Q53, count_98(5)},  {70, Field::Q54, count_98(6)},
    {71, Field::Q55, count_98(7)},  {72, Field::Q56, count_998(6)}, {73, Field::Q57, count_998(7)},
    {74, Field::Q58, COPY},
    // demographics
    {75, Field::Q59, COPY},         {76, Field::Q60, COPY},         {77, Field::Q61, COPY},
    {78, Field::Q62, COPY},         {79, Field::Q63, COPY},         {80, Field::Q64, COPY},
    {81, Field::Q65, COPY},         {82, Field::Q66, COPY},
    {84, Field::Q68, COPY},         {85, Field::Q69, CHILDREN},     {86, Field::Q70, COPY},
    {87, Field::Q71, COPY},         {88, Field::Q72, BIRTH_YEAR},   {89, Field::Q73, COPY},
    {90, Field::Q74, COPY},         {92, Field::GEND, COPY},
}};
// clang-format on

inline constexpr std::size_t COUNTY_COLUMN = 2;

// The table and the county column together write every field exactly once,
// in rising column order, and no column past the last one read.
constexpr bool column_table_is_sound() {
    std::array<int, FIELD_COUNT> writes{};
    writes[static_cast<std::size_t>(Field::Q67)] = 1;
    for (std::size_t i = 0; i < CSV_COLUMNS.size(); ++i) {
        const CsvColumn& c = CSV_COLUMNS[i];
        if (c.column <= COUNTY_COLUMN || c.column > CSV_COLUMNS_READ) return false;
        if (i > 0 && c.column <= CSV_COLUMNS[i - 1].column) return false;
        ++writes[static_cast<std::size_t>(c.field)];
        const bool counted =
            c.rule.kind == RecodeKind::count_98 || c.rule.kind == RecodeKind::count_998;
        if (counted && (c.rule.classes < 4 || c.rule.classes > 8)) return false;
    }
    for (int w : writes)
        if (w != 1) return false;
    return true;
}
static_assert(column_table_is_sound(), "every field written once, columns rising within 3 to 92");

// The class bounds of each ladder: class i + 1 takes values up to bounds[i].
// The count ladder is aligned as the vectorizer aligns it in some files, so
// every file that uses it emits the same copy (the Windows linker warns of
// copies of different sizes).
alignas(32) inline constexpr std::array<std::uint32_t, 7> COUNT_BOUNDS{0, 4, 9, 19, 49, 99, 499};
inline constexpr std::array<std::uint32_t, 6> CHILDREN_BOUNDS{0, 1, 2, 3, 5, 7};
inline constexpr std::array<std::uint32_t, 5> BIRTH_YEAR_BOUNDS{1900, 1919, 1939, 1959, 1979};

template <std::size_t N> constexpr bool bounds_rise(const std::array<std::uint32_t, N>& bounds) {
    for (std::size_t i = 1; i < N; ++i)
        if (bounds[i] <= bounds[i - 1]) return false;
    return true;
}
static_assert(bounds_rise(COUNT_BOUNDS) && bounds_rise(CHILDREN_BOUNDS) &&
              bounds_rise(BIRTH_YEAR_BOUNDS));

// The class of v: 1 plus the number of the first classes - 1 bounds that v
// exceeds. With rising bounds this is the first class whose bound v does
// not exceed, and it needs no branch per bound.
template <std::size_t N>
constexpr std::uint32_t ladder_class(const std::array<std::uint32_t, N>& bounds,
                                     std::uint32_t classes, std::uint32_t v) {
    std::uint32_t c = 1;
    for (std::uint32_t i = 0; i + 1 < classes && i < N; ++i) c += v > bounds[i] ? 1u : 0u;
    return c;
}

// What recode_value returns, worked out at compile time where the rule is
// known then.
constexpr std::uint32_t recode_rule(RecodeRule rule, std::int32_t value) {
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    // The kept values are tested with | rather than ||, so the common case
    // costs no branch.
    switch (rule.kind) {
    case RecodeKind::copy:
        return v;
    case RecodeKind::count_98:
        return ((value == -1) | (value == 98) | (value == 99))
                   ? v
                   : ladder_class(COUNT_BOUNDS, rule.classes, v);
    case RecodeKind::count_998:
        return ((value == -1) | (value == 998) | (value == 999))
                   ? v
                   : ladder_class(COUNT_BOUNDS, rule.classes, v);
    case RecodeKind::children:
        return ((value == -1) | (value == 99)) ? v : ladder_class(CHILDREN_BOUNDS, 7, v);
    case RecodeKind::birth_year:
        return ((value == -1) | (value == 1999)) ? v : ladder_class(BIRTH_YEAR_BOUNDS, 6, v);
    }
    return v;
}

// The codes a recoding rule stores, kept ones and classes alike, fit the
// width of every field it fills, so only a copied column ever has a value
// cut to its field's width.
constexpr bool recoded_codes_fit() {
    for (const CsvColumn& c : CSV_COLUMNS) {
        std::uint32_t widest = 0;
        switch (c.rule.kind) {
        case RecodeKind::copy:
            continue;
        case RecodeKind::count_98:
            widest = 99;
            break;
        case RecodeKind::count_998:
            widest = 999;
            break;
        case RecodeKind::children:
            widest = 99;
            break;
        case RecodeKind::birth_year:
            widest = 1999;
            break;
        }
        if (widest > field_mask(c.field) || c.rule.classes > field_mask(c.field)) return false;
    }
    return true;
}
static_assert(recoded_codes_fit(), "no recoded code is cut");

} // namespace quorbel
