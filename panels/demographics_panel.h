// The Demographics panel: fifteen drop-down lists, one per demographic field
// of the respondent record, in four groups. "All" leaves a field free; any
// other item makes the field a criterion of the selection, and the map is
// recounted at once. The criteria combine with each other and with the
// Question panel's answer.
//
// Owns the combo and group tables and DEMOGRAPHICS_PANEL_TEMPLATE (all
// read-only data; the items are the survey's, survey/demographics.h) and no
// other state. It writes only the demographic fields of selection_filter
// (tally/tally.h) and their groups, or while Map > Compare is on group B's
// (tally/compare.h: edited_criteria); the combos' selections always show
// the criteria they write.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "survey/demographics.h"
#include "survey/record.h"
#include "winsys/winsys.h"

namespace quorbel {

inline constexpr int DEMOGRAPHICS_PANEL_ID = 101;
inline constexpr int FIRST_DEMOGRAPHIC_COMBO = 1019;
inline constexpr int LAST_DEMOGRAPHIC_COMBO = 1033;

struct DemographicGroup {
    int id;
    const char* caption;
    DialogRect rect;
};

// One criterion: its caption, its combo and the record field it sets, with
// the field's answers (survey/demographics.h) as the combo's items.
struct DemographicCombo {
    const char* caption;
    int caption_id;
    std::int16_t row_y; // top of the combo; the caption is centred beside it
    int combo_id;
    std::int16_t drop_height;
    Field field;
    std::span<const DemographicItem> items;
};

// The combo of the `index`-th demographic field (DEMOGRAPHIC_ANSWERS order).
constexpr DemographicCombo demographic_combo(std::size_t index, int caption_id, std::int16_t row_y,
                                             int combo_id, std::int16_t drop_height) {
    const DemographicAnswers& a = DEMOGRAPHIC_ANSWERS[index];
    return {a.name, caption_id, row_y, combo_id, drop_height, a.field, a.items};
}

// The layout, in dialog units: the panel's size, where its captions and
// combos stand, the rows' pitch and the groups around them.
struct DemographicLayout {
    std::int16_t width, height; // the panel's client area
    std::int16_t caption_x, caption_width;
    std::int16_t caption_drop; // the caption's top below its combo's (negative: above)
    std::int16_t combo_x, combo_width;
    std::int16_t row_pitch;
};
inline constexpr std::int16_t GROUP_CAPTION_SPACE = 8; // group top to its first row
inline constexpr std::int16_t GROUP_BOTTOM_SPACE = 2;  // last row to the group's bottom

#if defined(_WIN32)
// On Windows the layout of the program's own template: a closed combo of
// the dialog font is 12 units high, so rows 13 apart hold it; each caption
// stands a unit above its combo.
inline constexpr DemographicLayout DEMOGRAPHIC_LAYOUT{162, 302, 12, 55, -1, 67, 82, 13};

// clang-format off
inline constexpr std::array<DemographicGroup, 4> DEMOGRAPHIC_GROUPS{{
    {1001, "Personal",   {7, 7, 148, 97}},
    {1002, "Ethnicity",  {7, 109, 148, 58}},
    {1000, "Education",  {7, 172, 148, 58}},
    {1003, "Employment", {7, 235, 148, 60}},
}};

// In combo id order, which is also the panel's top-to-bottom order and the
// order of DEMOGRAPHIC_ANSWERS. The row is the combo's top, a unit below its
// caption's.
inline constexpr std::array<DemographicCombo, 15> DEMOGRAPHIC_COMBOS{{
    demographic_combo(0 , 1004, 21 , 1019, 77 ),
    demographic_combo(1 , 1005, 34 , 1020, 45 ),
    demographic_combo(2 , 1006, 47 , 1021, 88 ),
    demographic_combo(3 , 1007, 60 , 1022, 88 ),
    demographic_combo(4 , 1008, 73 , 1023, 81 ),
    demographic_combo(5 , 1009, 86 , 1024, 68 ),
    demographic_combo(6 , 1010, 123, 1025, 83 ),
    demographic_combo(7 , 1011, 136, 1026, 56 ),
    demographic_combo(8 , 1012, 149, 1027, 57 ),
    demographic_combo(9 , 1013, 186, 1028, 76 ),
    demographic_combo(10, 1014, 199, 1029, 56 ),
    demographic_combo(11, 1015, 212, 1030, 84 ),
    demographic_combo(12, 1016, 249, 1031, 81 ),
    demographic_combo(13, 1017, 262, 1032, 156),
    demographic_combo(14, 1018, 275, 1033, 117),
}};
// clang-format on
#else
// On GTK a closed combo is 34 pixels high, 16 units of the dialog font: the
// rows are that far apart so no combo covers the next, the captions and
// combos wide enough for "Homeownership" and "Machinists, inspectors,
// etc." with the drop-down button in GTK's dialog font, and the groups only
// as tall as their rows and caption, so the whole panel fits the left of a
// 1024 x 768 main window under the Question panel.
inline constexpr DemographicLayout DEMOGRAPHIC_LAYOUT{188, 282, 8, 58, 4, 68, 112, 16};

// clang-format off
inline constexpr std::array<DemographicGroup, 4> DEMOGRAPHIC_GROUPS{{
    {1001, "Personal",   {4, 1, 180, 106}},
    {1002, "Ethnicity",  {4, 107, 180, 58}},
    {1000, "Education",  {4, 165, 180, 58}},
    {1003, "Employment", {4, 223, 180, 58}},
}};

// In combo id order, which is also the panel's top-to-bottom order and the
// order of DEMOGRAPHIC_ANSWERS.
inline constexpr std::array<DemographicCombo, 15> DEMOGRAPHIC_COMBOS{{
    demographic_combo(0 , 1004, 9  , 1019, 77 ),
    demographic_combo(1 , 1005, 25 , 1020, 45 ),
    demographic_combo(2 , 1006, 41 , 1021, 88 ),
    demographic_combo(3 , 1007, 57 , 1022, 88 ),
    demographic_combo(4 , 1008, 73 , 1023, 81 ),
    demographic_combo(5 , 1009, 89 , 1024, 68 ),
    demographic_combo(6 , 1010, 115, 1025, 83 ),
    demographic_combo(7 , 1011, 131, 1026, 56 ),
    demographic_combo(8 , 1012, 147, 1027, 57 ),
    demographic_combo(9 , 1013, 173, 1028, 76 ),
    demographic_combo(10, 1014, 189, 1029, 56 ),
    demographic_combo(11, 1015, 205, 1030, 84 ),
    demographic_combo(12, 1016, 231, 1031, 81 ),
    demographic_combo(13, 1017, 247, 1032, 156),
    demographic_combo(14, 1018, 263, 1033, 117),
}};
// clang-format on
#endif

inline constexpr const char* ALL_ITEM = "All";

extern const DialogTemplate DEMOGRAPHICS_PANEL_TEMPLATE;

// The row of DEMOGRAPHIC_COMBOS for a combo id, or null.
const DemographicCombo* find_demographic_combo(int combo_id);

// The code item `index` of a combo stands for: 0 for "All" (item 0), else the
// item's code; -1 for an index the combo does not have, or a group's.
int demographic_item_code(const DemographicCombo& combo, int index);

// A combo lists "All", the field's answers and then the answer groups
// offered for it (survey/answer_groups.h: Birth year and Income ranges).
// The codes item `index` stands for: none for "All", one for an answer,
// several for a group; nothing for an index the combo does not have.
std::optional<std::vector<std::uint16_t>> demographic_item_codes(const DemographicCombo& combo,
                                                                 int index);
// The item that stands for exactly `codes` (none: "All"), or -1.
int demographic_item_of(const DemographicCombo& combo, std::span<const std::uint16_t> codes);

// Dialog procedure: WM_INITDIALOG fills the combos; IDCANCEL (Esc, close box)
// hides the panel, the criteria staying in force; other commands go to
// demographic_combo_changed.
bool demographics_panel_proc(Window panel, unsigned message, WParam wparam, LParam lparam);

// Adds "All" and the items to every combo, selects "All" in each and puts
// the focus on Birth year. Recounts nothing.
void fill_demographic_combos(Window panel);

// A selection change of one of the fifteen combos makes its item's code
// (or group) that combo's field's criterion and rebuilds the scene. Other
// notifications of these combos do nothing; true for their ids, false for
// any other id.
bool demographic_combo_changed(Window panel, WParam wparam);

// Selects in every combo the item of the criterion its field holds in the
// filter and its groups ("All" for none), sending no notification and
// recounting nothing. Used after
// Default Demographics has zeroed the demographic fields; works on a hidden
// panel and does not show it.
void show_demographic_filter(Window panel);

} // namespace quorbel
