// The Demographics panel: fifteen drop-down lists, one per demographic field
// of the respondent record, in four groups. "All" leaves a field free; any
// other item makes the field a criterion of the selection, and the map is
// recounted at once. The criteria combine with each other and with the
// Question panel's answer.
//
// Owns the combo and item tables and DEMOGRAPHICS_PANEL_TEMPLATE (all
// read-only data) and no other state. It writes only the demographic fields
// of selection_filter (tally/tally.h); the combos' selections always show
// the criteria in force.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "shell/winsys.h"
#include "survey/record.h"

namespace quorbel {

inline constexpr int DEMOGRAPHICS_PANEL_ID = 101;
inline constexpr int FIRST_DEMOGRAPHIC_COMBO = 1019;
inline constexpr int LAST_DEMOGRAPHIC_COMBO = 1033;

// One item of a combo after "All" (which is item 0, code 0: any value).
struct DemographicItem {
    const char* label;
    std::uint16_t code; // what choosing the item stores in the field
};

struct DemographicGroup {
    int id;
    const char* caption;
    DialogRect rect;
};

// One criterion: its caption, its combo and the record field it sets.
struct DemographicCombo {
    const char* caption;
    int caption_id;
    std::int16_t row_y; // top of the combo; the caption is centred beside it
    int combo_id;
    std::int16_t drop_height;
    Field field;
    std::span<const DemographicItem> items;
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

// The layout, in dialog units. A closed combo is as high as the toolkit
// makes it: on GTK 34 pixels, 16 units of the dialog font. The rows are that
// far apart so no combo covers the next, and the groups are only as tall as
// their rows and caption, so the whole panel fits the left of a 1024 x 768
// main window under the Question panel.
inline constexpr std::int16_t DEMOGRAPHIC_ROW_PITCH = 16;
inline constexpr std::int16_t GROUP_CAPTION_SPACE = 8; // group top to its first row
inline constexpr std::int16_t GROUP_BOTTOM_SPACE = 2;  // last row to the group's bottom

inline constexpr std::array<DemographicGroup, 4> DEMOGRAPHIC_GROUPS{{
    {1001, "Personal",   {4, 1, 180, 106}},
    {1002, "Ethnicity",  {4, 107, 180, 58}},
    {1000, "Education",  {4, 165, 180, 58}},
    {1003, "Employment", {4, 223, 180, 58}},
}};

// In combo id order, which is also the panel's top-to-bottom order.
inline constexpr std::array<DemographicCombo, 15> DEMOGRAPHIC_COMBOS{{
    {"Birth year",     1004, 9,   1019, 77,  Field::Q72,  BIRTH_YEAR_ITEMS},
    {"Gender",         1005, 25,  1020, 45,  Field::GEND, GENDER_ITEMS},
    {"Marital status", 1006, 41,  1021, 88,  Field::Q64,  MARITAL_ITEMS},
    {"Minor children", 1007, 57,  1022, 88,  Field::Q69,  CHILDREN_ITEMS},
    {"Residency",      1008, 73,  1023, 81,  Field::Q65,  RESIDENCY_ITEMS},
    {"Homeownership",  1009, 89,  1024, 68,  Field::Q66,  HOME_ITEMS},
    {"Race",           1010, 115, 1025, 83,  Field::Q70,  RACE_ITEMS},
    {"Hispanic",       1011, 131, 1026, 56,  Field::Q71,  HISPANIC_ITEMS},
    {"Language",       1012, 147, 1027, 57,  Field::Q73,  LANGUAGE_ITEMS},
    {"Student",        1013, 173, 1028, 76,  Field::Q59,  STUDENT_ITEMS},
    {"Enrollment",     1014, 189, 1029, 56,  Field::Q60,  ENROLLMENT_ITEMS},
    {"Level",          1015, 205, 1030, 84,  Field::Q61,  LEVEL_ITEMS},
    {"Status",         1016, 231, 1031, 81,  Field::Q62,  STATUS_ITEMS},
    {"Occupation",     1017, 247, 1032, 156, Field::Q63,  OCCUPATION_ITEMS},
    {"Income",         1018, 263, 1033, 117, Field::Q74,  INCOME_ITEMS},
}};
// clang-format on

inline constexpr const char* ALL_ITEM = "All";

extern const DialogTemplate DEMOGRAPHICS_PANEL_TEMPLATE;

// The row of DEMOGRAPHIC_COMBOS for a combo id, or null.
const DemographicCombo* find_demographic_combo(int combo_id);

// The code item `index` of a combo stands for: 0 for "All" (item 0), else the
// item's code; -1 for an index the combo does not have.
int demographic_item_code(const DemographicCombo& combo, int index);

// Dialog procedure: WM_INITDIALOG fills the combos; IDCANCEL (Esc, close box)
// hides the panel, the criteria staying in force; other commands go to
// demographic_combo_changed.
bool demographics_panel_proc(Window panel, unsigned message, WParam wparam, LParam lparam);

// Adds "All" and the items to every combo, selects "All" in each and puts
// the focus on Birth year. Recounts nothing.
void fill_demographic_combos(Window panel);

// A selection change of one of the fifteen combos stores its item's code in
// that combo's field of the filter and rebuilds the scene. Other
// notifications of these combos do nothing; true for their ids, false for
// any other id.
bool demographic_combo_changed(Window panel, WParam wparam);

// Selects in every combo the item of the code its field holds in the filter
// ("All" for 0), sending no notification and recounting nothing. Used after
// Default Demographics has zeroed the demographic fields; works on a hidden
// panel and does not show it.
void show_demographic_filter(Window panel);

} // namespace quorbel
