/*
 * Builds the demographic filter panel at compile time and turns combo selections into criteria of
 * the filter being edited. The control list comes from the group and combo tables, and a
 * compile-time check rejects tables whose ids, order or geometry the later lookups and layout
 * could not rely on. At run time a selection change goes from the dialog procedure through the id
 * lookup and the item-to-codes mapping into the filter, after which the scene is rebuilt. The
 * reverse mapping sets the combos from the filter. Both directions depend on the item order in
 * which the combos were filled.
 */
#include "panels/demographics_panel.h"

#include <algorithm>
#include <cstddef>

#include "scene/scene.h"
#include "survey/answer_groups.h"
#include "tally/compare.h"
#include "tally/groups.h"
#include "tally/tally.h"

namespace quorbel {

namespace {

// DS_SETFONT makes the template's font name and size count; the dialog units of the layout are
// measured in that font.
constexpr std::uint32_t PANEL_STYLE =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// A drop-down list takes no typed text, so a selection is one of the listed items or none, and an
// index is enough to identify it.
constexpr std::uint32_t COMBO_STYLE = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

constexpr std::int16_t CAPTION_HEIGHT = 8;

// One control per group and two per criterion: 4 + 2 * 15 = 34.
constexpr std::size_t CONTROL_COUNT = DEMOGRAPHIC_GROUPS.size() + 2 * DEMOGRAPHIC_COMBOS.size();

// The template's controls, made from the two tables: the group boxes, then
// each criterion's caption followed by its combo, so the combos take the
// focus in table order.
constexpr std::array<ControlTemplate, CONTROL_COUNT> make_controls() {
    std::array<ControlTemplate, CONTROL_COUNT> out{};
    std::size_t n = 0;
    for (const DemographicGroup& g : DEMOGRAPHIC_GROUPS) {
        out[n++] = {ControlKind::group_box, static_cast<std::uint16_t>(g.id), g.caption, g.rect,
                    BS_GROUPBOX};
    }
    for (const DemographicCombo& c : DEMOGRAPHIC_COMBOS) {
        // The caption's top is the row's top plus caption_drop: with a drop of 4, row 9 puts an
        // 8-unit caption at 13 to 21, the middle of a 16-unit combo; with -1, row 21 puts it at
        // 20.
        out[n++] = {ControlKind::static_text,
                    static_cast<std::uint16_t>(c.caption_id),
                    c.caption,
                    {DEMOGRAPHIC_LAYOUT.caption_x,
                     static_cast<std::int16_t>(c.row_y + DEMOGRAPHIC_LAYOUT.caption_drop),
                     DEMOGRAPHIC_LAYOUT.caption_width, CAPTION_HEIGHT},
                    SS_CENTER};
        out[n++] = {
            ControlKind::combo_box,
            static_cast<std::uint16_t>(c.combo_id),
            "",
            {DEMOGRAPHIC_LAYOUT.combo_x, c.row_y, DEMOGRAPHIC_LAYOUT.combo_width, c.drop_height},
            COMBO_STYLE};
    }
    return out;
}

constexpr std::array<ControlTemplate, CONTROL_COUNT> DEMOGRAPHIC_CONTROLS = make_controls();

constexpr bool combos_are_sound() {
    for (std::size_t i = 0; i < DEMOGRAPHIC_COMBOS.size(); ++i) {
        const DemographicCombo& c = DEMOGRAPHIC_COMBOS[i];
        // find_demographic_combo turns an id into a table index by subtraction, so the ids must
        // run without gaps in table order.
        if (c.combo_id != FIRST_DEMOGRAPHIC_COMBO + static_cast<int>(i)) return false;
        if (c.field != DEMOGRAPHIC_FIELDS[i]) return false;
        if (i > 0 && c.row_y < DEMOGRAPHIC_COMBOS[i - 1].row_y + DEMOGRAPHIC_LAYOUT.row_pitch)
            return false; // would cover the row above
        bool in_group = false;
        for (const DemographicGroup& g : DEMOGRAPHIC_GROUPS) {
            // The row must fit whole inside a single group. In the layout with pitch 16, row 89
            // just fits the first group: 89 + 16 + 2 = 107, and the group ends at 1 + 106 = 107.
            in_group = in_group || (c.row_y >= g.rect.y + GROUP_CAPTION_SPACE &&
                                    c.row_y + DEMOGRAPHIC_LAYOUT.row_pitch + GROUP_BOTTOM_SPACE <=
                                        g.rect.y + g.rect.cy);
        }
        if (!in_group) return false;
        // The first group can stand for the others because they share its x and width in both
        // layouts.
        if (DEMOGRAPHIC_LAYOUT.combo_x + DEMOGRAPHIC_LAYOUT.combo_width >
            DEMOGRAPHIC_GROUPS[0].rect.x + DEMOGRAPHIC_GROUPS[0].rect.cx)
            return false; // past the groups' right edge
        // Code 0 is what demographic_item_code returns for "All", so an answer with that code
        // could not be told from a free field.
        for (const DemographicItem& item : c.items) {
            // Every item names a value its field can hold, and none is "All".
            if (item.code == 0 || item.code > field_mask(c.field)) return false;
        }
    }
    for (const DemographicGroup& g : DEMOGRAPHIC_GROUPS) {
        if (g.rect.x + g.rect.cx > DEMOGRAPHIC_LAYOUT.width ||
            g.rect.y + g.rect.cy > DEMOGRAPHIC_LAYOUT.height)
            return false; // outside the panel
    }
    return true;
}
static_assert(combos_are_sound(),
              "combos in id and record order, each inside a group below its caption and the groups "
              "inside the panel, every code fits its field");

} // namespace

const DialogTemplate DEMOGRAPHICS_PANEL_TEMPLATE{
    DEMOGRAPHICS_PANEL_ID,
    "Demographics Panel",
    {10, 10, DEMOGRAPHIC_LAYOUT.width, DEMOGRAPHIC_LAYOUT.height},
    PANEL_STYLE,
    WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW,
    "MS Sans Serif",
    8,
    DialogPlacement::dock_left,
    DEMOGRAPHIC_CONTROLS,
};

// The range check comes before the subtraction, so ids of other controls never index the table. Id
// 1025 gives row 6, and 1033 gives row 14, the last.
const DemographicCombo* find_demographic_combo(int combo_id) {
    if (combo_id < FIRST_DEMOGRAPHIC_COMBO || combo_id > LAST_DEMOGRAPHIC_COMBO) return nullptr;
    return &DEMOGRAPHIC_COMBOS[static_cast<std::size_t>(combo_id - FIRST_DEMOGRAPHIC_COMBO)];
}

// Item 0 is "All", so answer k of the table is item k + 1. Item 0 returns early, which keeps index
// - 1 from going below zero.
int demographic_item_code(const DemographicCombo& combo, int index) {
    if (index == 0) return 0;
    if (index < 0 || static_cast<std::size_t>(index) > combo.items.size()) return -1;
    return combo.items[static_cast<std::size_t>(index - 1)].code;
}

// An empty list and nullopt mean different things: the first is "All", a valid choice that frees
// the field, the second is no item at all. Callers must test the optional and not the list's
// emptiness.
std::optional<std::vector<std::uint16_t>> demographic_item_codes(const DemographicCombo& combo,
                                                                 int index) {
    if (index == 0) return std::vector<std::uint16_t>{};
    if (index < 0) return std::nullopt;
    const auto i = static_cast<std::size_t>(index);
    if (i <= combo.items.size()) return std::vector<std::uint16_t>{combo.items[i - 1].code};
    const std::span<const OfferedGroup> groups = demographic_groups(combo.field);
    // Groups follow "All" and the answers: with 5 answers, item 5 is the last answer and item 6 is
    // group 0, as 6 - 1 - 5 = 0.
    const std::size_t g = i - 1 - combo.items.size();
    if (g >= groups.size()) return std::nullopt;
    return groups[g].codes;
}

// Tries each item in turn through demographic_item_codes, so the two mappings cannot drift apart.
// The codes must match in number and order; the same codes in another order are not found. If two
// items stand for equal codes, the lower index wins.
int demographic_item_of(const DemographicCombo& combo, std::span<const std::uint16_t> codes) {
    const int items =
        1 + static_cast<int>(combo.items.size() + demographic_groups(combo.field).size());
    for (int i = 0; i < items; ++i) {
        const auto held = demographic_item_codes(combo, i);
        if (held && std::equal(held->begin(), held->end(), codes.begin(), codes.end())) return i;
    }
    return -1;
}

bool demographics_panel_proc(Window panel, unsigned message, WParam wparam, LParam) {
    if (message == WM_INITDIALOG) {
        fill_demographic_combos(panel);
        return true;
    }
    if (message != WM_COMMAND) return false;
    if (wparam == IDCANCEL) {
        ws_show_window(panel, SW_HIDE);
        return true;
    }
    return demographic_combo_changed(panel, wparam);
}

// The order of adding is the item numbering that demographic_item_codes decodes: "All", answers,
// groups. Changing one without the other would make a selection set the wrong criterion. The lists
// are only appended to, not emptied first, so this belongs to the panel's creation.
void fill_demographic_combos(Window panel) {
    for (const DemographicCombo& c : DEMOGRAPHIC_COMBOS) {
        ws_combo_add(panel, c.combo_id, ALL_ITEM);
        for (const DemographicItem& item : c.items) ws_combo_add(panel, c.combo_id, item.label);
        for (const OfferedGroup& g : demographic_groups(c.field))
            ws_combo_add(panel, c.combo_id, g.label.c_str());
        ws_combo_set_selection(panel, c.combo_id, 0);
    }
    ws_set_focus(ws_get_dlg_item(panel, FIRST_DEMOGRAPHIC_COMBO));
}

// The low word of wparam is the control id and the high word the notification code.
bool demographic_combo_changed(Window panel, WParam wparam) {
    const DemographicCombo* c = find_demographic_combo(static_cast<int>(lo_word(wparam)));
    if (c == nullptr) return false;
    if (hi_word(wparam) != CBN_SELCHANGE) return true;
    const auto codes = demographic_item_codes(*c, ws_combo_get_selection(panel, c->combo_id));
    if (!codes) return true; // no item selected: the criterion stays as it is
    // "All" arrives here as an empty list, so it too reaches set_criterion and releases the field.
    // The criterion must be set before build_scene, which otherwise would run with the old one.
    set_criterion(edited_filter(), edited_groups(), c->field, *codes);
    build_scene();
    return true;
}

// Goes from filter to combos, the opposite way to demographic_combo_changed, and leaves the filter
// untouched. Call it after the edited filter has changed by other means than these combos.
void show_demographic_filter(Window panel) {
    for (const DemographicCombo& c : DEMOGRAPHIC_COMBOS) {
        const std::vector<std::uint16_t> codes =
            criterion_codes(edited_filter(), edited_groups(), c.field);
        // A criterion no item offers shows as "All"; after a reset every
        // field is free.
        const int index = demographic_item_of(c, codes);
        ws_combo_set_selection(panel, c.combo_id, index < 0 ? 0 : index);
    }
}

} // namespace quorbel
