// The survey's demographic answers: for each of the fifteen demographic
// fields of the record, its name and the answers it offers, each a label and
// the code the field holds for it. The Demographics panel lists these as its
// combo items, the charts break counts down by them and the command-line
// tool names its breakdowns with them, so every place names a code alike.
//
// Owns only read-only tables.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <span>

#include "survey/record.h"

namespace quorbel {

// One answer of a demographic field.
struct DemographicItem {
    const char* label;
    std::uint16_t code; // what the field holds for this answer
};

// clang-format off
inline constexpr DemographicItem BIRTH_YEAR_ITEMS[] = {
    // Code 1 (born up to 1900) is stored by the import but offered here by no
    // item: such a record is counted only while Birth year is "All".
    {"1900 - 1919", 2}, {"1920 - 1939", 3}, {"1940 - 1959", 4}, {"1960 - 1979", 5},
    {"1980 - present", 6}, {"Refused", 1999}};
inline constexpr DemographicItem GENDER_ITEMS[] = {{"Male", 1}, {"Female", 2}};
inline constexpr DemographicItem MARITAL_ITEMS[] = {
    {"Married", 1}, {"Widowed", 2}, {"Divorced", 3}, {"Separated", 4}, {"Never married", 5},
    {"Don't know", 8}, {"Refused", 9}};
inline constexpr DemographicItem CHILDREN_ITEMS[] = {
    {"0", 1}, {"1", 2}, {"2", 3}, {"3", 4}, {"4 - 5", 5}, {"6 - 7", 6}, {"8 or more", 7},
    {"Refused", 99}};
inline constexpr DemographicItem RESIDENCY_ITEMS[] = {
    {"Less than 5 years", 1}, {"5 - 10 years", 2}, {"11 - 15 years", 3}, {"16 - 25 years", 4},
    {"More than 25 years", 5}, {"Don't know/Refused", 9}};
inline constexpr DemographicItem HOME_ITEMS[] = {
    {"Own", 1}, {"Rent", 2}, {"Occupied w/o payment", 3}, {"Don't know", 8}, {"Refused", 9}};
inline constexpr DemographicItem RACE_ITEMS[] = {
    {"White/Anglo", 1}, {"Black/African American", 2}, {"Asian/Pacific islander", 3},
    {"Native American", 4}, {"Other", 5}, {"Don't know", 8}, {"Refused", 9}};
inline constexpr DemographicItem HISPANIC_ITEMS[] = {
    {"Yes", 1}, {"No", 2}, {"Don't know", 8}, {"Refused", 9}};
inline constexpr DemographicItem LANGUAGE_ITEMS[] = {
    {"English", 1}, {"Spanish", 2}, {"Other", 3}, {"Refused", 9}};
inline constexpr DemographicItem STUDENT_ITEMS[] = {
    {"High school", 1}, {"College (Community)", 2}, {"University", 3}, {"Not in school", 4},
    {"Don't know", 8}, {"Refused", 9}};
// The enrollment field is 3 bits wide: its "Don't know" and "Refused" are 3
// and 4, not 8 and 9.
inline constexpr DemographicItem ENROLLMENT_ITEMS[] = {
    {"Full-Time", 1}, {"Part-Time", 2}, {"Don't know", 3}, {"Refused", 4}};
inline constexpr DemographicItem LEVEL_ITEMS[] = {
    {"Less than High school", 1}, {"High school diploma", 2}, {"Some college", 3},
    {"College degree", 4}, {"Graduate degree", 5}, {"Don't know", 8}, {"Refused", 9}};
inline constexpr DemographicItem STATUS_ITEMS[] = {
    {"Employed full-time", 1}, {"Employed part-time", 2}, {"Unemployed (seeking)", 3},
    {"Not in labor force", 4}, {"Retired", 5}, {"Don't know", 8}, {"Refused", 9}};
inline constexpr DemographicItem OCCUPATION_ITEMS[] = {
    {"Executive, admin. & mgr.", 1}, {"Professional specialty", 2},
    {"Technicians & support", 3}, {"Sales", 4}, {"Admin. support, clerical", 5},
    {"Private household", 6}, {"Protective service", 7}, {"Service", 8},
    {"Precision craft & repair", 9}, {"Machinists, inspectors, etc.", 10},
    {"Transportation & moving", 11}, {"Cleaners, help & laborers", 12},
    {"Farming, forestry & fishing", 13}, {"Armed forces", 14}, {"Don't know/Refused", 15}};
// The survey's income "Don't know" is 89, not 98.
inline constexpr DemographicItem INCOME_ITEMS[] = {
    {"Under $12,000", 1}, {"$12,000 - $19,999", 2}, {"$20,000 - $29,999", 3},
    {"$30,000 - $39,999", 4}, {"$40,000 - $49,999", 5}, {"$50,000 - $59,999", 6},
    {"$60,000 - $74,999", 7}, {"$75,000 - $100,000", 8}, {"Over $100,000", 9},
    {"Don't know", 89}, {"Refused", 99}};

// clang-format on

// The birth-year classes a respondent can be counted in: code 1 (born up to
// 1900), which the import stores but no item offers, first, then the
// items. A record holding any other value (a missing answer) is in none.
inline constexpr DemographicItem BORN_UP_TO_1900{"Up to 1900", 1};
inline constexpr auto BIRTH_YEAR_CLASSES = [] {
    std::array<DemographicItem, std::size(BIRTH_YEAR_ITEMS) + 1> all{};
    all[0] = BORN_UP_TO_1900;
    for (std::size_t i = 0; i < std::size(BIRTH_YEAR_ITEMS); ++i) all[i + 1] = BIRTH_YEAR_ITEMS[i];
    return all;
}();

// One demographic field with its answers, in DEMOGRAPHIC_FIELDS order.
struct DemographicAnswers {
    const char* name; // as the Demographics panel captions it
    Field field;
    std::span<const DemographicItem> items;
};

// clang-format off
inline constexpr std::array<DemographicAnswers, 15> DEMOGRAPHIC_ANSWERS{{
    {"Birth year",     Field::Q72,  BIRTH_YEAR_ITEMS},
    {"Gender",         Field::GEND, GENDER_ITEMS},
    {"Marital status", Field::Q64,  MARITAL_ITEMS},
    {"Minor children", Field::Q69,  CHILDREN_ITEMS},
    {"Residency",      Field::Q65,  RESIDENCY_ITEMS},
    {"Homeownership",  Field::Q66,  HOME_ITEMS},
    {"Race",           Field::Q70,  RACE_ITEMS},
    {"Hispanic",       Field::Q71,  HISPANIC_ITEMS},
    {"Language",       Field::Q73,  LANGUAGE_ITEMS},
    {"Student",        Field::Q59,  STUDENT_ITEMS},
    {"Enrollment",     Field::Q60,  ENROLLMENT_ITEMS},
    {"Level",          Field::Q61,  LEVEL_ITEMS},
    {"Status",         Field::Q62,  STATUS_ITEMS},
    {"Occupation",     Field::Q63,  OCCUPATION_ITEMS},
    {"Income",         Field::Q74,  INCOME_ITEMS},
}};
// clang-format on

static_assert(
    [] {
        for (std::size_t i = 0; i < DEMOGRAPHIC_ANSWERS.size(); ++i) {
            const DemographicAnswers& a = DEMOGRAPHIC_ANSWERS[i];
            if (a.field != DEMOGRAPHIC_FIELDS[i]) return false;
            for (const DemographicItem& item : a.items) {
                // Every item names a value its field can hold, and none is 0,
                // which the filter reads as "any answer".
                if (item.code == 0 || item.code > field_mask(a.field)) return false;
            }
        }
        return true;
    }(),
    "demographic answers in record order, every code an answer that fits its field");

// The answers of a demographic field, or null for a field that is not one.
constexpr const DemographicAnswers* find_demographic_answers(Field field) {
    for (const DemographicAnswers& a : DEMOGRAPHIC_ANSWERS) {
        if (a.field == field) return &a;
    }
    return nullptr;
}

// The classes a respondent is counted in by a demographic field, as the
// charts, the crosstabs and the labelled export name them: the field's
// answers, and for the birth year the class born up to 1900 first. Empty
// for a field that is no demographic one.
constexpr std::span<const DemographicItem> demographic_classes(Field field) {
    if (field == Field::Q72) return BIRTH_YEAR_CLASSES;
    const DemographicAnswers* a = find_demographic_answers(field);
    return a != nullptr ? a->items : std::span<const DemographicItem>();
}

} // namespace quorbel
