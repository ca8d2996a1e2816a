// The answer groups offered for each question and demographic field: what
// each holds, and the rules every one keeps.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "survey/answer_groups.h"
#include "survey/catalogue.h"
#include "survey/demographics.h"

namespace quorbel {
namespace {

using Groups = std::vector<std::pair<std::string, std::vector<std::uint16_t>>>;

// Copies the groups into plain (label, codes) pairs, so that gtest can compare a whole list with a
// literal one. Order counts for groups and codes alike, so a group out of place fails the test.
Groups as_list(std::span<const OfferedGroup> groups) {
    Groups out;
    for (const OfferedGroup& g : groups) out.emplace_back(g.label, g.codes);
    return out;
}

// The answers of a field, as (label, code).
std::vector<std::pair<std::string, std::uint16_t>> answers_of(Field field) {
    std::vector<std::pair<std::string, std::uint16_t>> out;
    const auto index = static_cast<std::size_t>(field);
    // A field's number below QUESTION_COUNT is also its row in question_table. A larger number is
    // looked up among the demographic answers, and a field found in neither place gives an empty
    // list.
    if (index < QUESTION_COUNT) {
        const QuestionEntry& q = question_table[index];
        for (std::size_t s = 0; s < q.answer_count; ++s)
            out.emplace_back(q.answers[s].label, q.answers[s].code);
    } else if (const DemographicAnswers* a = find_demographic_answers(field)) {
        for (const DemographicItem& item : a->items) out.emplace_back(item.label, item.code);
    }
    return out;
}

// Holds each offered group against its own field's answers, so a group added to the tables is
// checked without a change here.
TEST(AnswerGroups, EveryGroupHoldsSeveralAnswersOfItsFieldAndIsNamedApart) {
    std::vector<Field> fields;
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) fields.push_back(question_field(row));
    for (Field f : DEMOGRAPHIC_FIELDS) fields.push_back(f);
    for (Field f : fields) {
        const std::string name(field_layout(f).name);
        std::set<std::uint16_t> codes;
        std::set<std::string> labels;
        for (const auto& [label, code] : answers_of(f)) {
            codes.insert(code);
            labels.insert(label);
        }
        // Birth-year class 1 has no item but is a class of the field.
        if (f == Field::Q72) codes.insert(BORN_UP_TO_1900.code);
        for (const OfferedGroup& g : offered_groups(f)) {
            EXPECT_GE(g.codes.size(), 2u) << name << " " << g.label << ": a group of one";
            // is_sorted lets equal neighbours pass, so adjacent_find looks for those: {2, 1} fails
            // the first half and {1, 2, 2} the second.
            EXPECT_TRUE(std::is_sorted(g.codes.begin(), g.codes.end()) &&
                        std::adjacent_find(g.codes.begin(), g.codes.end()) == g.codes.end())
                << name << " " << g.label << ": codes rising, none twice";
            for (std::uint16_t c : g.codes)
                EXPECT_TRUE(codes.count(c)) << name << " " << g.label << ": " << c << " no answer";
            // The set starts with the answers' labels and takes in each group's label in turn, so
            // insert fails on a clash with an answer and also on one with an earlier group of the
            // same field.
            EXPECT_TRUE(labels.insert(g.label).second)
                << name << " " << g.label << ": a label the combo already shows";
            // The way back: the codes alone must lead to this label. Two groups of one field with
            // the same codes but different labels would fail here.
            EXPECT_EQ(offered_group_label(f, g.codes), g.label) << name;
        }
    }
}

TEST(AnswerGroups, EachKindOfQuestionOffersItsOwnGroups) {
    const Groups how_often{{"At least monthly (weekly or monthly)", {1, 2}},
                           {"At least yearly (weekly, monthly or a few times)", {1, 2, 3}},
                           {"Don't know or Refused", {8, 9}}};
    struct Case {
        std::size_t row;
        Groups groups;
        const char* what;
    };
    // Rows count from 0, so row 3 is Q4. A range group runs from its starting code up to the top
    // range, and the starts stop one short of the top: with ranges 1 to 4, Q4 gives {2, 3, 4} and
    // {3, 4}, as {4} alone would be a group of one. Don't know and Refused make a last group where
    // they are two answers; Q9 has one answer for both and so no such group.
    const Case cases[] = {
        {0, {}, "Q1, yes or no: none"},
        {1, {}, "Q2, yes or no: none"},
        {2, how_often, "Q3, how often"},
        {51, how_often, "Q52, how often, the last game"},
        {3,
         {{"1 or more", {2, 3, 4}}, {"5 or more", {3, 4}}, {"Don't know or Refused", {98, 99}}},
         "Q4, times a week, four ranges"},
        {12,
         {{"1 or more", {2, 3, 4, 5, 6, 7, 8}},
          {"5 or more", {3, 4, 5, 6, 7, 8}},
          {"10 or more", {4, 5, 6, 7, 8}},
          {"20 or more", {5, 6, 7, 8}},
          {"50 or more", {6, 7, 8}},
          {"100 or more", {7, 8}},
          {"Don't know or Refused", {98, 99}}},
         "Q13, times a year, eight ranges"},
        {47,
         {{"1 or more", {2, 3, 4, 5, 6, 7}},
          {"5 or more", {3, 4, 5, 6, 7}},
          {"10 or more", {4, 5, 6, 7}},
          {"20 or more", {5, 6, 7}},
          {"50 or more", {6, 7}},
          {"Don't know or Refused", {998, 999}}},
         "Q48, the times-a-year question with 998 and 999"},
        {6,
         {{"$1 or more", {2, 3, 4, 5, 6, 7}},
          {"$5 or more", {3, 4, 5, 6, 7}},
          {"$10 or more", {4, 5, 6, 7}},
          {"$20 or more", {5, 6, 7}},
          {"$50 or more", {6, 7}},
          {"Don't know or Refused", {998, 999}}},
         "Q7, dollars each time"},
        {8,
         {{"1 year or more", {2, 3, 4, 5}},
          {"2 years or more", {3, 4, 5}},
          {"3 years or more", {4, 5}}},
         "Q9, years playing: Don't know/Refused is one answer"},
        {57,
         {{"1 year or more", {2, 3, 4, 5}},
          {"2 years or more", {3, 4, 5}},
          {"3 years or more", {4, 5}},
          {"Don't know or Refused", {8, 9}}},
         "Q58, years playing with Don't know and Refused apart"},
    };
    for (const Case& c : cases) EXPECT_EQ(as_list(question_groups(c.row)), c.groups) << c.what;
    // QUESTION_COUNT is one more than the last valid row, and must give no groups.
    EXPECT_TRUE(question_groups(QUESTION_COUNT).empty()) << "past the catalogue";
}

TEST(AnswerGroups, BirthYearAndIncomeOfferRangesTheOtherFieldsNone) {
    // The groups overlap: code 4 ends at 1959 and code 5 starts at 1960, so {4, 5} reads 1940 -
    // 1979 while {1, 2, 3, 4} stops at 1959.
    EXPECT_EQ(as_list(demographic_groups(Field::Q72)), (Groups{{"Up to 1939", {1, 2, 3}},
                                                               {"Up to 1959", {1, 2, 3, 4}},
                                                               {"1940 - 1979", {4, 5}},
                                                               {"1940 - present", {4, 5, 6}},
                                                               {"1960 - present", {5, 6}}}));
    EXPECT_EQ(demographic_groups(Field::Q74).back().codes, (std::vector<std::uint16_t>{89, 99}));
    EXPECT_EQ(demographic_groups(Field::Q74).size(), 8u);
    for (Field f : DEMOGRAPHIC_FIELDS) {
        if (f != Field::Q72 && f != Field::Q74) {
            EXPECT_TRUE(demographic_groups(f).empty()) << field_layout(f).name;
        }
    }
    EXPECT_TRUE(demographic_groups(Field::Q3).empty()) << "a question is no demographic field";
    // Codes mean something only together with their field: {4, 5} is a span of birth years for
    // Q72, an income range for Q74 and, for GEND, which offers no groups, an empty label.
    const std::uint16_t codes[] = {4, 5};
    EXPECT_EQ(offered_group_label(Field::Q72, codes), "1940 - 1979");
    EXPECT_EQ(offered_group_label(Field::Q74, codes), "$30,000 - $49,999");
    EXPECT_EQ(offered_group_label(Field::GEND, codes), "");
}

TEST(AnswerGroups, ACriterionReadsAsItsAnswerItsGroupOrItsAnswersJoined) {
    struct Case {
        Field field;
        std::vector<std::uint16_t> codes;
        const char* text;
    };
    // One code reads as its answer's label, codes that equal an offered group as the group's
    // label, and other sets as their labels joined with "or". So {1, 2} is a group's name for Q3
    // but "Male or Female" for GEND. A code that is no answer is shown by its number.
    const Case cases[] = {
        {Field::Q3, {2}, "At least once a month"},
        {Field::Q3, {1, 2}, "At least monthly (weekly or monthly)"},
        {Field::Q3, {1, 4}, "At least once a week or Has not played Kelvo Day in the past year"},
        {Field::Q3, {7}, "code 7"},
        {Field::GEND, {1, 2}, "Male or Female"},
        {Field::Q72, {1}, "Up to 1900"},
        {Field::Q72, {4, 5}, "1940 - 1979"},
        {Field::Q74, {89, 99}, "Don't know or Refused"},
        {Field::Q74, {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(criterion_text(c.field, c.codes), c.text) << c.text;
}

} // namespace
} // namespace quorbel
