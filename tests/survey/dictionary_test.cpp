// The export's data dictionary: what each column is labelled with, which
// codes are missing, the computed district, and the packages' rules that a
// dictionary must keep.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "survey/catalogue.h"
#include "survey/csv_export.h"
#include "survey/demographics.h"
#include "survey/dictionary.h"
#include "survey/geography.h"

namespace quorbel {
namespace {

// Checks the export's data dictionary against the tables it describes: the column list, the
// question and demographic answers, and the county and district tables. Expected labels and
// missing codes are worked out here from those tables and compared with what export_dictionary
// returns, with labels_of turning a variable's labels into a map so that one comparison covers the
// whole set. The splitting of codes into missing and unmarked is also tested alone, through
// answer_missing_values with small made-up answer lists. The last test breaks a new dictionary in
// one place per row and expects check_dictionary to say why. Tests that need a dictionary build
// their own, so their order does not matter.
std::map<std::uint32_t, std::string> labels_of(const DictionaryVariable& v) {
    std::map<std::uint32_t, std::string> out;
    for (const ValueLabel& l : v.values) out[l.value] = l.label;
    return out;
}

TEST(ExportDictionary, IsValidWithAVariableForEachExportColumnThenTheDistrict) {
    const DataDictionary d = export_dictionary();
    EXPECT_EQ(check_dictionary(d), std::nullopt);
    // Fatal on purpose: the loop below uses one index for both lists, and a longer dictionary
    // would read past the end of CSV_EXPORT_COLUMNS.
    ASSERT_EQ(d.columns.size(), CSV_EXPORT_COLUMNS.size());
    for (std::size_t i = 0; i < d.columns.size(); ++i) {
        const Field f = CSV_EXPORT_COLUMNS[i];
        EXPECT_EQ(d.columns[i].name, field_layout(f).name);
        // The width is the decimal length of the field's largest value: a mask of 15 needs 2
        // digits, 511 needs 3 and 131071 needs 6.
        EXPECT_EQ(d.columns[i].digits, std::to_string(field_mask(f)).size()) << d.columns[i].name;
    }
    ASSERT_EQ(d.computed.size(), 1u);
    EXPECT_EQ(d.computed[0].variable.name, "district");
    // The source is an index into the dictionary's columns, so inserting or moving a column must
    // move it too.
    EXPECT_EQ(d.columns[d.computed[0].source].name, "Q67");
}

// Every answer field: its text or name, every answer labelled, 0 and the
// all-ones value labelled, and every code that is no answer user-missing
// or named as one the missing values cannot hold.
TEST(ExportDictionary, AnswerFieldsCarryTheirAnswersAndTheirMissingCodes) {
    const DataDictionary d = export_dictionary();
    for (std::size_t i = 0; i < d.columns.size(); ++i) {
        const Field f = CSV_EXPORT_COLUMNS[i];
        const DictionaryVariable& v = d.columns[i];
        std::map<std::uint32_t, std::string> expected;
        std::string label;
        // Field values below QUESTION_COUNT double as indexes into question_table, so the enum and
        // that table must keep the same order.
        if (static_cast<std::size_t>(f) < QUESTION_COUNT) {
            const QuestionEntry& q = question_table[static_cast<std::size_t>(f)];
            label = q.text;
            for (std::size_t s = 0; s < q.answer_count; ++s)
                expected[q.answers[s].code] = q.answers[s].label;
        } else if (const DemographicAnswers* a = find_demographic_answers(f)) {
            label = a->name;
            for (const DemographicItem& item : a->items) expected[item.code] = item.label;
            // Stored by the import, offered by no item, labelled all the same.
            if (f == Field::Q72) expected[1] = "Up to 1900";
        } else {
            // A field found in neither table has no answer list to compare; the county and Q68 are
            // checked in a later test.
            continue;
        }
        SCOPED_TRACE(v.name);
        EXPECT_EQ(v.label, label);
        EXPECT_EQ(v.measure, Measure::nominal);
        // This has to come before the two assignments below, which would overwrite an answer
        // stored under 0 or the all-ones value and hide the clash.
        ASSERT_EQ(expected.count(0) + expected.count(field_mask(f)), 0u)
            << "an answer code is one of the missing codes";
        expected[0] = NO_CODE_LABEL;
        expected[field_mask(f)] = VOID_LABEL;
        // Comparing whole maps also catches a label the dictionary has but the tables do not.
        EXPECT_EQ(labels_of(v), expected);
        // Every code that is no answer is missing or named as unmarked,
        // never an answer; 0 and the all-ones value are always missing.
        std::set<std::uint32_t> missing(v.missing.begin(), v.missing.end());
        // The range includes both its ends, and the high end is read whenever the low one is set,
        // so the two must be set together.
        if (v.missing_low)
            for (std::uint32_t c = *v.missing_low; c <= *v.missing_high; ++c) missing.insert(c);
        std::set<std::uint32_t> unmarked;
        for (const auto& [first, last] : v.unmarked)
            for (std::uint32_t c = first; c <= last; ++c) unmarked.insert(c);
        // A set counts a code as 0 or 1, so a sum of 2 means that both codes are missing.
        EXPECT_EQ(missing.count(0) + missing.count(field_mask(f)), 2u);
        for (std::uint32_t c = 0; c <= field_mask(f); ++c) {
            // By now the expected labels also hold 0 and the all-ones value, so these are taken
            // out again to leave the real answers.
            const bool answer = expected.count(c) > 0 && c != 0 && c != field_mask(f);
            // A sum of 1 means the code is in exactly one of the two sets; a code in both would
            // give 2 and fail. With mask 7 and answers 1 and 2, codes 1 and 2 must give 0, while 0
            // and 3 to 7 must give 1.
            EXPECT_EQ(missing.count(c) + unmarked.count(c), answer ? 0u : 1u) << "code " << c;
        }
    }
    // Gender (1, 2 in three bits) can have them all: 3 to 7 and 0.
    const DictionaryVariable& gender = d.columns[74];
    // The index 74 is fixed by hand, so the name is checked first, lest a changed column order
    // test another variable.
    ASSERT_EQ(gender.name, "GEND");
    EXPECT_EQ(gender.missing_low, 3u);
    EXPECT_EQ(gender.missing_high, 7u);
    EXPECT_EQ(gender.missing, std::vector<std::uint32_t>{0});
    EXPECT_TRUE(gender.unmarked.empty());
}

// How a field's codes that are no answer become missing values: all of
// them where three values or a range and one value hold them, otherwise 0,
// the all-ones value and as many others as fit, the rest named.
TEST(ExportDictionary, MissingValuesHoldAsManyNoAnswerCodesAsSpssAllows) {
    using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    using Codes = std::vector<std::uint32_t>;
    // Empty low and high mean that no range may be set. In the ten-bit row the longest run without
    // answers is 8 to 997, yet the range is 1000 to 1023: beside a range there is room for one
    // value only, and both 0 and 1023 must be missing. In the row with answers 3 to 13, the range
    // 0 to 2 covers more codes than 14 to 15, so 15 becomes the single value and 14 is left
    // unmarked.
    const struct {
        std::uint32_t mask;
        Codes answers;
        std::optional<std::uint32_t> low, high;
        Codes values;
        Runs unmarked;
        const char* what;
    } cases[] = {
        {15, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, 15, {0}, {}, "answers 1 to 9: 0, 10 THRU 15"},
        {7, {1, 2}, 3, 7, {0}, {}, "gender's shape"},
        {3, {1}, {}, {}, {0, 2, 3}, {}, "three codes: three values"},
        {15,
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         {},
         {},
         {0, 1, 15},
         {},
         "0 and 1 below the answers, 15 above: three values"},
        {15, {1, 2, 8, 9}, 10, 15, {0}, {{3, 7}}, "Yes, No, Don't know, Refused: 3 to 7 left"},
        {15,
         {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         0,
         2,
         {15},
         {{14, 14}},
         "the run at 0 longer: it is the range"},
        {15, {1, 3, 5}, 6, 15, {0}, {{2, 2}, {4, 4}}, "codes between single answers left"},
        {15,
         {1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 13, 14},
         {},
         {},
         {0, 5, 15},
         {{7, 7}},
         "0 and 15 alone: three values"},
        {1023, {1, 2, 3, 4, 5, 6, 7, 998, 999}, 1000, 1023, {0}, {{8, 997}}, "ten bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The answers are passed in rising order, without 0 or the mask, in every row; other input
        // is not covered here.
        const DictionaryVariable v = answer_missing_values(c.mask, c.answers);
        EXPECT_EQ(v.missing_low, c.low);
        EXPECT_EQ(v.missing_high, c.high);
        EXPECT_EQ(v.missing, c.values);
        EXPECT_EQ(v.unmarked, c.unmarked);
    }
}

TEST(ExportDictionary, CountyAndDistrictNameEveryRowAndLeaveNoCountyMissing) {
    const DataDictionary d = export_dictionary();
    const DictionaryVariable& county = d.columns[66];
    ASSERT_EQ(county.name, "Q67");
    const auto labels = labels_of(county);
    // Rows 0 to 254 give 255 labels and code 255 adds one more, so codes 256 to 511 are missing
    // without having a label.
    ASSERT_EQ(labels.size(), 256u);
    for (unsigned row = 0; row < 255; ++row) EXPECT_EQ(labels.at(row), county_table[row].name);
    EXPECT_EQ(labels.at(255), "County not found");
    EXPECT_EQ(county.missing, std::vector<std::uint32_t>{0});
    EXPECT_EQ(county.missing_low, 255u);
    // 511 is the largest value of the nine-bit field. The range and the single 0 together use up
    // all the room for missing values.
    EXPECT_EQ(county.missing_high, 511u) << "codes past the table are no county either";

    const DictionaryVariable& q68 = d.columns[67];
    EXPECT_EQ(q68.measure, Measure::scale);
    // 131071 is the all-ones value of 17 bits. The comparison is exact, so adding 0 to the missing
    // values would fail here.
    EXPECT_EQ(q68.missing, std::vector<std::uint32_t>{131071}) << "0 is one of its numbers";

    const RecodedVariable& district = d.computed[0];
    const auto names = labels_of(district.variable);
    EXPECT_EQ(names.at(0), "No district");
    for (unsigned r = 1; r <= 10; ++r) EXPECT_EQ(names.at(r), district_table[r].name);
    EXPECT_EQ(district.variable.missing, std::vector<std::uint32_t>{0});
    // (county code, district): the table's for 1 to 254, none for the rest.
    const std::pair<std::uint32_t, std::uint32_t> codes[] = {{0, 0},
                                                             {1, county_table[1].district},
                                                             {101, county_table[101].district},
                                                             {254, county_table[254].district},
                                                             {255, 0},
                                                             {256, 0},
                                                             {511, 0}};
    for (const auto& [code, expected] : codes) {
        EXPECT_EQ(recoded_value(district, code), expected) << "county code " << code;
        // Without this, a table row with district 0 would pass the comparison above, since both
        // sides would be 0.
        if (code >= 1 && code <= 254) {
            EXPECT_GE(expected, 1u);
        }
    }
}

// One row per rule a dictionary must keep; each mutation of the export's
// own dictionary must be refused with a reason naming what is wrong, and
// the rows at a limit accepted.
TEST(ExportDictionary, CheckRefusesWhatThePackagesCannotTake) {
    using Change = std::function<void(DataDictionary&)>;
    // The reason is only a fragment looked for in the message, so the wording around it may change
    // freely.
    const struct {
        const char* what;
        Change change;
        const char* reason; // null: accepted
    } cases[] = {
        {"a variable label of 255 bytes",
         [](DataDictionary& d) { d.columns[0].label = std::string(255, 'x'); }, nullptr},
        {"a variable label of 256 bytes",
         [](DataDictionary& d) { d.columns[0].label = std::string(256, 'x'); }, "256 bytes"},
        {"a value label of 120 bytes",
         [](DataDictionary& d) { d.columns[0].values[1].label = std::string(120, 'y'); }, nullptr},
        {"a value label of 121 bytes",
         [](DataDictionary& d) { d.columns[0].values[1].label = std::string(121, 'y'); },
         "121 bytes"},
        {"letters outside ASCII",
         [](DataDictionary& d) { d.columns[0].label = "Zoë's café, Ñandú — “quoted”"; }, nullptr},
        {"a cut UTF-8 sequence", [](DataDictionary& d) { d.columns[0].label = "caf\xC3"; },
         "UTF-8"},
        {"an overlong UTF-8 form", [](DataDictionary& d) { d.columns[0].label = "\xC0\xAF"; },
         "UTF-8"},
        {"a UTF-16 surrogate", [](DataDictionary& d) { d.columns[0].label = "\xED\xA0\x80"; },
         "UTF-8"},
        {"a tab", [](DataDictionary& d) { d.columns[3].values[2].label = "a\tb"; }, "control"},
        {"a line break", [](DataDictionary& d) { d.columns[0].label = "a\nb"; }, "control"},
        {"a name starting with a digit", [](DataDictionary& d) { d.columns[0].name = "1Q"; },
         "no variable name"},
        {"a reserved word, any case", [](DataDictionary& d) { d.columns[0].name = "with"; },
         "no variable name"},
        {"a name given twice, in other letters",
         [](DataDictionary& d) { d.computed[0].variable.name = "q67"; }, "named twice"},
        {"value labels out of order",
         [](DataDictionary& d) { std::swap(d.columns[0].values[1], d.columns[0].values[2]); },
         "rising order"},
        {"a value wider than the format",
         [](DataDictionary& d) {
             // The first column is two digits wide and its last label is for 15, so appending 100
             // keeps the rising order and breaks the width rule alone.
             d.columns[0].values.push_back({100, "wide"});
         },
         "wider"},
        {"four missing values",
         [](DataDictionary& d) {
             // Four single values are too many whether or not the column also has a range.
             d.columns[0].missing = {0, 1, 2, 15};
         },
         "at most three"},
        {"a range and two values",
         [](DataDictionary& d) {
             // This column already has the range 255 to 511, which leaves room for one single
             // value, so two are refused although two alone would fit.
             d.columns[66].missing = {0, 1};
         },
         "at most three"},
        {"a range upside down", [](DataDictionary& d) { d.columns[66].missing_low = 600; },
         "in order"},
        {"a computed variable of no column", [](DataDictionary& d) { d.computed[0].source = 75; },
         "no column"},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so that one row's change cannot cause the next row's error.
        DataDictionary d = export_dictionary();
        c.change(d);
        const std::optional<std::string> error = check_dictionary(d);
        if (c.reason == nullptr) {
            EXPECT_EQ(error, std::nullopt) << c.what;
        } else {
            // Fatal because the next line reads the message; a failure here also ends the test
            // before the remaining rows.
            ASSERT_TRUE(error.has_value()) << c.what;
            EXPECT_NE(error->find(c.reason), std::string::npos) << c.what << ": " << *error;
        }
    }
}

} // namespace
} // namespace quorbel
