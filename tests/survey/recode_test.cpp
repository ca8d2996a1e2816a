// The value of a field's text and the recoding of every stored column.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "survey/csv_import.h"
#include "survey/geography.h"
#include "tests/survey/csv_test_support.h"

namespace quorbel {
namespace {

using test::SurveyLine;

// Recodes one line into a record whose every bit was set, so a field the
// line leaves unwritten would show as all ones.
RespondentRecord recode(const SurveyLine& line) {
    // The views borrow the strings in line.cells, so they hold only while the line lives. A
    // temporary SurveyLine passed by a caller lasts until the end of the full expression, which
    // covers this call, and the record is returned by value.
    std::vector<std::string_view> fields(line.cells.begin(), line.cells.end());
    RespondentRecord r;
    std::memset(&r, 0xFF, sizeof r);
    recode_line(fields, r);
    return r;
}

// Only the exact four capitals VOID give -1. Other texts are read as a leading number: white
// space, one optional sign, then digits up to the first character that is none, with 0 when no
// digit is found. Numbers outside the int range stop at INT_MAX or INT_MIN instead of wrapping.
TEST(CsvValue, ReadsTextsAsAtoiDoesWithVoidAsMinusOne) {
    const struct {
        const char* text;
        std::int32_t value;
        // Names the mistake that the row would expose, and is printed when the row fails, so it
        // describes wrong behaviour and not the expected one.
        const char* catches;
    } cases[] = {
        {"VOID", -1, "the missing-answer mark"},
        {"void", 0, "VOID compared without case"},
        {" VOID", 0, "VOID found after trimming"},
        {"VOID ", 0, "VOID found as a prefix"},
        {"VOIDX", 0, "VOID found as a prefix"},
        {"", 0, "an empty text"},
        {"abc", 0, "a word"},
        {"12", 12, "plain digits"},
        {"007", 7, "leading zeros"},
        {"  7", 7, "leading spaces not skipped"},
        {"\t\v\f\r 9", 9, "other white space not skipped"},
        {"+5", 5, "a plus sign"},
        {"-5", -5, "a minus sign"},
        {"- 5", 0, "a space after the sign accepted"},
        {"--5", 0, "two signs accepted"},
        {"12abc", 12, "digits not stopping at a letter"},
        {"1.9", 1, "a decimal point read as a fraction"},
        {"3 4", 3, "digits read past a space"},
        {"2147483647", INT_MAX, "the largest int"},
        {"-2147483648", INT_MIN, "the smallest int"},
        {"4294967297", INT_MAX, "an overlong number wrapping to its low 32 bits"},
        {"4294967295", INT_MAX, "all ones of 32 bits read as -1, the missing answer"},
        {"2147483648", INT_MAX, "a wrap past the largest int"},
        {"99999999999999999999999", INT_MAX, "many digits overflowing the reader"},
        {"-2147483649", INT_MIN, "a wrap past the smallest int"},
        {"-99999999999999999999999", INT_MIN, "many digits of a negative number"},
        {"+2147483648", INT_MAX, "a plus sign before an overlong number"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csv_value(c.text), c.value) << '"' << c.text << "\": " << c.catches;
    }
}

// The rules of the survey's columns as the survey's documentation gives
// them, and an independent reading of each rule.
enum class Kind { copy, count, children, birth_year };
struct ColumnRule {
    // Counted from 1, as SurveyLine::set takes it; column 2 is therefore index 1 of the field list
    // given to recode_line.
    int column;
    Field field;
    Kind kind;
    // The number of classes, one more than the number of bounds used. Kinds other than count do
    // not read it and carry 0.
    int classes;   // of a count rule
    // Both this code and the one after it are kept, so 98 also keeps 99, and 998 also keeps 999.
    // Under 998 a value of 98 is an ordinary count and is classed.
    int keep = 98; // 98 or 998: the "Don't know" code a count rule keeps
};

// clang-format off
const ColumnRule COLUMN_RULES[] = {
    {17, Field::Q1, Kind::copy, 0}, {18, Field::Q2, Kind::copy, 0},
    {19, Field::Q3, Kind::copy, 0}, {20, Field::Q4, Kind::count, 4}, {21, Field::Q5, Kind::count, 6},
    {22, Field::Q6, Kind::count, 7}, {23, Field::Q7, Kind::count, 7, 998}, {24, Field::Q8, Kind::count, 7, 998},
    {25, Field::Q9, Kind::copy, 0},
    {26, Field::Q10, Kind::copy, 0}, {27, Field::Q11, Kind::count, 4}, {28, Field::Q12, Kind::count, 6},
    {29, Field::Q13, Kind::count, 8}, {30, Field::Q14, Kind::count, 7, 998}, {31, Field::Q15, Kind::count, 8, 998},
    {32, Field::Q16, Kind::copy, 0},
    {33, Field::Q17, Kind::copy, 0}, {34, Field::Q18, Kind::count, 4}, {35, Field::Q19, Kind::count, 6},
    {36, Field::Q20, Kind::count, 7}, {37, Field::Q21, Kind::count, 6, 998}, {38, Field::Q22, Kind::count, 7, 998},
    {39, Field::Q23, Kind::copy, 0},
    {40, Field::Q24, Kind::copy, 0}, {41, Field::Q25, Kind::count, 5}, {42, Field::Q26, Kind::count, 6},
    {43, Field::Q27, Kind::count, 7}, {44, Field::Q28, Kind::count, 7, 998}, {45, Field::Q29, Kind::count, 7, 998},
    {46, Field::Q30, Kind::copy, 0},
    {47, Field::Q31, Kind::copy, 0}, {48, Field::Q32, Kind::count, 5}, {49, Field::Q33, Kind::count, 6},
    {50, Field::Q34, Kind::count, 8}, {51, Field::Q35, Kind::count, 7, 998}, {52, Field::Q36, Kind::count, 8, 998},
    {53, Field::Q37, Kind::copy, 0},
    {54, Field::Q38, Kind::copy, 0}, {55, Field::Q39, Kind::count, 5}, {56, Field::Q40, Kind::count, 6},
    {57, Field::Q41, Kind::count, 7}, {58, Field::Q42, Kind::count, 6, 998}, {59, Field::Q43, Kind::count, 7, 998},
    {60, Field::Q44, Kind::copy, 0},
    {61, Field::Q45, Kind::copy, 0}, {62, Field::Q46, Kind::count, 4}, {63, Field::Q47, Kind::count, 5},
    {64, Field::Q48, Kind::count, 7, 998}, {65, Field::Q49, Kind::count, 7, 998}, {66, Field::Q50, Kind::count, 6, 998},
    {67, Field::Q51, Kind::copy, 0},
    {68, Field::Q52, Kind::copy, 0}, {69, Field::Q53, Kind::count, 5}, {70, Field::Q54, Kind::count, 6},
    {71, Field::Q55, Kind::count, 7}, {72, Field::Q56, Kind::count, 6, 998}, {73, Field::Q57, Kind::count, 7, 998},
    {74, Field::Q58, Kind::copy, 0},
    {75, Field::Q59, Kind::copy, 0}, {76, Field::Q60, Kind::copy, 0}, {77, Field::Q61, Kind::copy, 0},
    {78, Field::Q62, Kind::copy, 0}, {79, Field::Q63, Kind::copy, 0}, {80, Field::Q64, Kind::copy, 0},
    {81, Field::Q65, Kind::copy, 0}, {82, Field::Q66, Kind::copy, 0}, {84, Field::Q68, Kind::copy, 0},
    {85, Field::Q69, Kind::children, 0}, {86, Field::Q70, Kind::copy, 0}, {87, Field::Q71, Kind::copy, 0},
    {88, Field::Q72, Kind::birth_year, 0}, {89, Field::Q73, Kind::copy, 0}, {90, Field::Q74, Kind::copy, 0},
    {92, Field::GEND, Kind::copy, 0},
};
// clang-format on

std::uint32_t classify(std::uint32_t v, const std::vector<std::uint32_t>& bounds) {
    // Bounds must ascend, since the first one not below v decides. Each bound belongs to its own
    // class and classes count from 1: with bounds 0, 4, 9 the value 4 gives 2 and 5 gives 3.
    for (std::size_t i = 0; i < bounds.size(); ++i)
        if (v <= bounds[i]) return static_cast<std::uint32_t>(i + 1);
    // A value above the last bound falls in one further, open-ended class; with no bounds at all
    // every value would be class 1.
    return static_cast<std::uint32_t>(bounds.size() + 1);
}

// Works out the expected stored value without calling csv_value or the recoding under test,
// sharing only field_mask with the code being checked. The text must fit an int, because atoi
// defines no result beyond that; overlong numbers are therefore tested through literal tables
// instead of through this function.
std::uint32_t reference_recode(const ColumnRule& rule, const std::string& text) {
    const int v = text == "VOID" ? -1 : std::atoi(text.c_str());
    // Classing is done on the unsigned value, so a negative number other than -1 lands in the top
    // class: -5 becomes 4294967291, which is above every bound.
    const auto u = static_cast<std::uint32_t>(v);
    std::uint32_t out = u;
    switch (rule.kind) {
    case Kind::copy:
        break;
    case Kind::count:
        // Missing answers and the two kept codes bypass the classes. The -1 stays all ones and is
        // cut to the field's width at the end, which makes it 127 in a 7-bit field and 1023 in a
        // 10-bit one.
        if (v != -1 && v != rule.keep && v != rule.keep + 1) {
            const std::vector<std::uint32_t> all{0, 4, 9, 19, 49, 99, 499};
            // Count rules share one ladder of bounds and differ only in how much of it they use.
            // Four classes take 0, 4, 9, so 10 and 97 both give 4; eight classes take all seven
            // bounds, so classes must lie between 1 and 8.
            out = classify(u, {all.begin(), all.begin() + (rule.classes - 1)});
        }
        break;
    case Kind::children:
        // Only 99 is kept here, so 98 is classed like any large number and gives 7. The last two
        // steps span two values each: 4 and 5 give 5, 6 and 7 give 6.
        if (v != -1 && v != 99) out = classify(u, {0, 1, 2, 3, 5, 7});
        break;
    case Kind::birth_year:
        // The kept code 1999 lies inside the open top class, so it has to be tested before
        // classing: 1998 would give 6, while 1999 stays 1999. A text without digits reads as 0 and
        // gives class 1.
        if (v != -1 && v != 1999) out = classify(u, {1900, 1919, 1939, 1959, 1979});
        break;
    }
    // The cut comes last and applies to copied values too, so a value wider than its field keeps
    // only its low bits: 131072 in a 17-bit field is stored as 0.
    return out & field_mask(rule.field);
}

// Every stored column against the rule its documentation gives, over probe
// values that sit on every bound and every kept code. Catches a column fed
// to the wrong field, a wrong class count or kept set, a bound off by one,
// a signed comparison, or a missing cut to the field's width.
TEST(CsvRecode, EveryColumnFollowsItsRule) {
    // Bounds appear with their neighbours, such as 9 and 10 or 1919 and 1920, and powers of two
    // straddle field widths, such as 127 and 128. The text -1 must store the same as VOID, while
    // -2 and -5 must take the unsigned path.
    const char* probes[] = {"VOID",   "",       "x",    "0",    "1",    "3",    "4",    "5",
                            "8",      "9",      "10",   "15",   "16",   "17",   "19",   "20",
                            "49",     "50",     "97",   "98",   "99",   "100",  "127",  "128",
                            "499",    "500",    "997",  "998",  "999",  "1000", "1023", "1024",
                            "1899",   "1900",   "1901", "1919", "1920", "1939", "1940", "1959",
                            "1960",   "1979",   "1980", "1999", "2005", "2047", "2048", "131071",
                            "131072", "131073", "-1",   "-2",   "-5"};
    for (const ColumnRule& rule : COLUMN_RULES) {
        for (const char* probe : probes) {
            // Each probe gets a fresh line and a fresh record, so a failure points to one column
            // and one text.
            const RespondentRecord r = recode(SurveyLine().set(rule.column, probe));
            EXPECT_EQ(read_field(r, rule.field), reference_recode(rule, probe))
                << "column " << rule.column << " (" << field_layout(rule.field).name << "), text \""
                << probe << '"';
        }
    }
}

// The cases the rules are known by, each stored value spelled out.
TEST(CsvRecode, KnownCasesStoreTheirCodes) {
    // The stored values are literals, so these rows still catch an error that reference_recode or
    // field_mask might share with the recoding. For example, Q7 puts 98 in class 6 because it is
    // at most 99, yet keeps 998 as it stands.
    const struct {
        int column;
        Field field;
        const char* text;
        std::uint32_t stored;
    } cases[] = {
        {20, Field::Q4, "VOID", 127},
        {22, Field::Q6, "VOID", 1023},
        {88, Field::Q72, "VOID", 2047},
        {85, Field::Q69, "VOID", 127},
        {20, Field::Q4, "", 1},
        {29, Field::Q13, "n/a", 1},
        {85, Field::Q69, "", 1},
        {88, Field::Q72, "", 1},
        {17, Field::Q1, "", 0},
        {20, Field::Q4, "0", 1},
        {20, Field::Q4, "3", 2},
        {20, Field::Q4, "9", 3},
        {20, Field::Q4, "10", 4},
        {20, Field::Q4, "97", 4},
        {20, Field::Q4, "98", 98},
        {20, Field::Q4, "99", 99},
        {20, Field::Q4, "100", 4},
        {20, Field::Q4, "-5", 4},
        {23, Field::Q7, "98", 6},
        {23, Field::Q7, "99", 6},
        {23, Field::Q7, "100", 7},
        {23, Field::Q7, "997", 7},
        {23, Field::Q7, "998", 998},
        {23, Field::Q7, "999", 999},
        {23, Field::Q7, "1000", 7},
        {23, Field::Q7, "4294967295", 7}, // saturates: the largest class, not VOID's 1023
        {23, Field::Q7, "99999999999", 7},
        {29, Field::Q13, "499", 7},
        {29, Field::Q13, "500", 8},
        {55, Field::Q39, "19", 4},
        {55, Field::Q39, "20", 5},
        {64, Field::Q48, "998", 998},
        {62, Field::Q46, "98", 98},
        {63, Field::Q47, "50", 5},
        {66, Field::Q50, "50", 6},
        {85, Field::Q69, "0", 1},
        {85, Field::Q69, "3", 4},
        {85, Field::Q69, "4", 5},
        {85, Field::Q69, "5", 5},
        {85, Field::Q69, "6", 6},
        {85, Field::Q69, "7", 6},
        {85, Field::Q69, "8", 7},
        {85, Field::Q69, "98", 7},
        {85, Field::Q69, "99", 99},
        {88, Field::Q72, "1900", 1},
        {88, Field::Q72, "1901", 2},
        {88, Field::Q72, "1919", 2},
        {88, Field::Q72, "1920", 3},
        {88, Field::Q72, "1979", 5},
        {88, Field::Q72, "1980", 6},
        {88, Field::Q72, "1999", 1999},
        {88, Field::Q72, "2005", 6},
        {88, Field::Q72, "0", 1},
        {17, Field::Q1, "17", 1},
        {84, Field::Q68, "131071", 131071},
        {84, Field::Q68, "131072", 0},
        {90, Field::Q74, "89", 89},
        {90, Field::Q74, "99", 99},
        {76, Field::Q60, "VOID", 7},
        {79, Field::Q63, "VOID", 31},
        {92, Field::GEND, "2", 2},
        {92, Field::GEND, "VOID", 7},
    };
    for (const auto& c : cases) {
        const RespondentRecord r = recode(SurveyLine().set(c.column, c.text));
        EXPECT_EQ(read_field(r, c.field), c.stored)
            << "column " << c.column << ", text \"" << c.text << '"';
    }
}

// Columns that feed nothing: a value there must not reach any field.
TEST(CsvRecode, IgnoredColumnsChangeNothing) {
    // Every record here starts from the same all-ones fill, so comparing whole records also covers
    // the bits that belong to no field.
    const RespondentRecord base = recode(SurveyLine());
    // Columns 83 and 91 are the gaps inside the rule table; the others sample the columns before
    // 17, leaving out 2, which holds the county.
    for (int column : {1, 3, 10, 16, 83, 91}) {
        const RespondentRecord r = recode(SurveyLine().set(column, "VOID"));
        EXPECT_EQ(std::memcmp(&r, &base, sizeof r), 0) << "column " << column;
        const RespondentRecord n = recode(SurveyLine().set(column, "77"));
        EXPECT_EQ(std::memcmp(&n, &base, sizeof n), 0) << "column " << column;
    }
}

// Bits of no field keep what the record held; every field bit is written.
TEST(CsvRecode, WritesEveryFieldBitAndNoSpareBit) {
    // Gathers one mask per record word of the bits that some field owns; its complement is the
    // spare bits. The shift is done in 64 bits so that a field as wide as the word still gets a
    // full mask.
    std::uint32_t used[RECORD_WORDS]{};
    for (const FieldLayout& s : FIELD_TABLE)
        used[s.word] |=
            static_cast<std::uint32_t>(((std::uint64_t{1} << s.width) - 1) << s.first_bit);
    // All ones before, empty columns: copy fields become 0, so a field left
    // unwritten would still be all ones.
    const RespondentRecord ones = recode(SurveyLine());
    // The second run starts from zeros. A bit that the recoding skips keeps its starting value, so
    // it differs between the two records, whereas a written bit is the same in both.
    RespondentRecord zeros{};
    std::vector<std::string_view> empty(92);
    // The county cannot stay blank like the rest, because an empty name is reported as not found
    // and stored as 255. UNKNOWN is the name found at row 0.
    empty[1] = "UNKNOWN";
    recode_line(empty, zeros);
    for (std::size_t w = 0; w < RECORD_WORDS; ++w) {
        EXPECT_EQ(ones.words[w] & ~used[w], ~used[w]) << "spare bits of word " << w;
        EXPECT_EQ(zeros.words[w] & ~used[w], 0u) << "spare bits of word " << w;
        EXPECT_EQ(ones.words[w] & used[w], zeros.words[w] & used[w]) << "field bits of word " << w;
    }
    // Only copied columns turn an empty text into 0; the classed kinds store class 1 for it, so
    // they are left out of this check.
    for (const ColumnRule& rule : COLUMN_RULES) {
        if (rule.kind == Kind::copy) {
            EXPECT_EQ(read_field(ones, rule.field), 0u);
        }
    }
}

TEST(CsvRecode, CountyIsLookedUpExactlyAndReportedWhenMissing) {
    // Any named row below 255 would do, since 255 is the code stored for a county that is not
    // found.
    const unsigned row = 100;
    const std::string name = county_table[row].name;
    ASSERT_FALSE(name.empty()) << "the committed county table names every county row";
    std::string lower = name;
    // The cast matters because tolower is undefined for a negative char other than EOF.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string too_long = name + " County of the state";
    const struct {
        std::string text;
        std::uint32_t code;
        const char* message; // expected on stdout, or ""
        const char* catches;
    } cases[] = {
        {"UNKNOWN", 0, "", "row 0 not found"},
        {name, static_cast<std::uint32_t>(row), "",
         "a county not found, or found in the wrong row"},
        {"unknown", 255, "Error: didn't find county: unknown!\n", "letter case ignored"},
        {"UNKNOWN ", 255, "Error: didn't find county: UNKNOWN !\n", "trailing space trimmed"},
        {" " + name, 255, "", "leading space trimmed"},
        {lower, 255, "", "letter case ignored"},
        {"", 255, "Error: didn't find county: !\n", "the blank row 255 compared"},
        {too_long, 255, "", "a long name cut to the table's width before comparing"},
        {name + std::string(1, '\0') + "x", 255, "", "a name cut at a NUL byte"},
    };
    for (const auto& c : cases) {
        SurveyLine line;
        line.set(2, c.text);
        ::testing::internal::CaptureStdout();
        // Only the recoding runs between starting and ending the capture, so the text compared
        // below is its output alone.
        const RespondentRecord r = recode(line);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(read_field(r, Field::Q67), c.code) << '"' << c.text << "\": " << c.catches;
        // A county that is found must print nothing. The message is built with std::string, so a
        // name holding a NUL byte is expected to be printed in full, including what follows the
        // NUL.
        const std::string expected =
            c.code == 255 ? "Error: didn't find county: " + c.text + "!\n" : std::string();
        EXPECT_EQ(out, expected) << '"' << c.text << '"';
        // An empty message means that the row spells out no literal, not that silence is expected.
        // Where one is given, it checks the wording independently of the string assembled above.
        if (c.message[0] != '\0') {
            EXPECT_EQ(out, c.message);
        }
    }
}

} // namespace
} // namespace quorbel
