#include "shell/menu.h"

#include <array>
#include <string>
#include <vector>

#include "panels/find_question.h"
#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/scene.h"
#include "scene/shading.h"
#include "scene/view_state.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "shell/recent_files.h"
#include "shell/saved_views.h"
#include "survey/limits.h"
#include "tally/compare.h"
#include "tally/tally.h"
#include "view/camera.h"
#include "view/report.h"

namespace quorbel {

bool quit_after_file_command = false;
HeightMode heights_before_compare = HeightMode::count;
ShadeMode shades_before_compare = ShadeMode::districts;

namespace {

void show(Window panel) {
    if (panel != nullptr) ws_show_window(panel, SW_SHOW);
}

// Runs the panel's refresh hook; false when the panel does not exist.
bool refresh(const PanelEntry& entry, Window panel) {
    if (panel == nullptr || entry.refresh == nullptr) return false;
    entry.refresh(panel);
    return true;
}

// While comparing, the panel shows group B's criteria: those are what go.
void default_demographics() {
    if (compare_state.on) {
        compare_state.b_filter = {};
        compare_state.b_groups.clear();
    } else {
        clear_demographic_criteria();
    }
    refresh(panel_set.demographics, demographics_panel);
    build_scene();
}

// Ends the comparison: the Demographics panel is the selection's again, and
// the heights and the shading are what they were before it.
void end_comparison() {
    stop_comparing();
    height_mode = heights_before_compare;
    shade_mode = shades_before_compare;
    refresh(panel_set.demographics, demographics_panel);
}

// Map > Compare: on, the columns show the selection (A) against the
// criteria the Demographics panel now chooses (B, at first A's own), on
// the district map: a shading is one group's figure, so it is put away
// until the comparison ends; off, everything is as it was.
void compare_command() {
    if (compare_state.on) {
        end_comparison();
    } else {
        heights_before_compare = height_mode;
        shades_before_compare = shade_mode;
        start_comparing();
        height_mode = HeightMode::difference;
        shade_mode = ShadeMode::districts;
        refresh(panel_set.demographics, demographics_panel);
    }
    build_scene();
}

void default_question() {
    current_question = 0;
    // The panel shows question 1, selects its first answer, loads the
    // chart and rebuilds, which draws the one frame. Without the panel
    // there is nothing to show it, so at least the frame is drawn.
    if (!refresh(panel_set.question, question_panel)) {
        redraw_frame();
    }
}

void nothing() {}

// The Map menu's choice of what a column's height stands for; the legend
// and the status bar follow the rebuild.
void heights_by(HeightMode mode) {
    // A height of one group's own ends the comparison.
    if (compare_state.on) end_comparison();
    height_mode = mode;
    build_scene();
}

// The Map menu's choice of what the counties are shaded by. A shading that
// cannot be had (the county-id picture missing or not the map's) is told
// once, and the map stays the district map. A shading by one group's
// figure ends the comparison; the district map is the comparison's own.
void shade_by(ShadeMode mode) {
    std::string why;
    if (mode != ShadeMode::districts && !shading_ready(&why)) {
        ws_message_box(("Shade Counties - can't read the county map!\n" + why).c_str(), "ERROR!");
        mode = ShadeMode::districts;
    }
    if (compare_state.on && mode != ShadeMode::districts) end_comparison();
    shade_mode = mode;
    build_scene();
}

void quit_command() {
    if (file_command_running()) {
        quit_after_file_command = true;
        ws_close_message_boxes();
        return;
    }
    if (may_quit()) quit_program();
}

void step_question(int step) {
    const int n = static_cast<int>(QUESTION_COUNT);
    current_question = static_cast<std::uint8_t>((current_question + step + n) % n);
    // As the panel's own step buttons do; without the panel the frame is
    // at least drawn.
    if (!refresh(panel_set.question, question_panel)) redraw_frame();
}

// Question > Find Question..: the box opens empty, every question listed.
void find_question() {
    open_find_question(question_panel, "");
}

// The submenus of the bar as built, each with its row.
struct FilledMenu {
    Menu popup;
    void (*fill)(Menu popup);
};
std::vector<FilledMenu> filled_menus;

bool visible(Window panel) {
    return ws_is_window_visible(panel);
}

constexpr After REDRAW = After::redraw;
constexpr After NONE = After::none;

// The menu bar, top to bottom within each pop-up, pop-ups left to right;
// the commands without an item at the end. The specified items keep their
// texts and order, the desktop's come in groups of their own after
// separators, and Quit stays the last item of File.
constexpr MenuRow ROWS[] = {
    // kind, id, text, keys (the first one shown), checked, action, after
    popup("&File"),
    {Row::item, CMD_LOAD_DATA, "&Load Data..", "Ctrl+O", nullptr, read_records, REDRAW},
    {Row::item, CMD_EXPORT_CSV, "&Export CSV..", "Ctrl+E", nullptr, export_records, REDRAW},
    {Row::item, CMD_EXPORT_TABLE, "Export &Table..", "", nullptr, export_table, REDRAW},
    {Row::item, CMD_EXPORT_CHART_DATA, "Export &Chart Data..", "", nullptr, export_chart_data,
     REDRAW},
    {Row::item, CMD_EXPORT_FOR_PSPP, "Export &for PSPP/SPSS..", "", nullptr, export_for_pspp,
     REDRAW},
    separator(),
    {Row::item, CMD_IMPORT_CSV, "&Import CSV..", "Ctrl+I", nullptr, read_csv_records, REDRAW},
    {Row::item, CMD_SAVE_DATA, "&Save Data..", "Ctrl+S", nullptr, save_records, REDRAW},
    {Row::item, CMD_SAVE_PICTURE, "Save &Picture..", "", nullptr, save_picture, REDRAW},
    separator(),
    {Row::submenu, CommandId{}, "&Recent Files", "", nullptr, nullptr, NONE, fill_recent_files},
    separator(),
    {Row::item, CMD_ABOUT, "&About..", "", nullptr, [] { show(about_box); }, REDRAW},
    {Row::item, CMD_QUIT, "&Quit", "Ctrl+Q", nullptr, quit_command, NONE},

    // The choices in force carry check marks.
    popup("&Map"),
    {Row::item, CMD_LOTTERY_DISTRICT_MAP, "&Lottery District", "", nullptr, nothing, REDRAW},
    {Row::item, CMD_HEIGHT_BY_COUNT, "Column Height: &Count", "",
     [] { return height_mode == HeightMode::count; }, [] { heights_by(HeightMode::count); },
     REDRAW},
    {Row::item, CMD_HEIGHT_BY_SHARE, "Column Height: Share of &Base", "",
     [] { return height_mode == HeightMode::share_of_base; },
     [] { heights_by(HeightMode::share_of_base); }, REDRAW},
    separator(),
    {Row::item, CMD_SHADE_DISTRICTS, "Shade Counties: &Districts", "",
     [] { return shade_mode == ShadeMode::districts; }, [] { shade_by(ShadeMode::districts); },
     REDRAW},
    {Row::item, CMD_SHADE_BY_SHARE, "Shade Counties: &Share of Base", "",
     [] { return shade_mode == ShadeMode::share_of_base; },
     [] { shade_by(ShadeMode::share_of_base); }, REDRAW},
    {Row::item, CMD_SHADE_BY_COUNT, "Shade Counties: C&ount", "",
     [] { return shade_mode == ShadeMode::count; }, [] { shade_by(ShadeMode::count); }, REDRAW},
    separator(),
    {Row::item, CMD_COMPARE, "Com&pare", "", [] { return compare_state.on; }, compare_command,
     REDRAW},

    popup("&Location"),
    {Row::item, CMD_DEFAULT_LOCATION, "&Default Location", "", nullptr, default_location, REDRAW},
    {Row::item, CMD_SAVED_LOCATION, "&Saved Location", "", nullptr, saved_location, REDRAW},
    separator(),
    {Row::item, CMD_WHOLE_STATE, "&Whole State", "Home", nullptr, whole_state, REDRAW},
    {Row::item, CMD_SAVE_LOCATION, "Sa&ve Location", "", nullptr, save_location, REDRAW},
    separator(),
    // = is the + key without Shift on many layouts.
    {Row::item, CMD_ZOOM_IN, "&Zoom In", "+ = Num+", nullptr, [] { zoom_by_steps(1.0f); }, NONE},
    {Row::item, CMD_ZOOM_OUT, "Zoom &Out", "- Num-", nullptr, [] { zoom_by_steps(-1.0f); }, NONE},

    popup("&Question"),
    {Row::item, CMD_DEFAULT_QUESTION, "&Default Question", "", nullptr, default_question, NONE},
    {Row::item, CMD_SAVED_QUESTION, "&Saved Question", "", nullptr, saved_question, NONE},
    separator(),
    {Row::item, CMD_SAVE_QUESTION, "Sa&ve Question", "", nullptr, save_question, REDRAW},
    separator(),
    {Row::item, CMD_PREVIOUS_QUESTION, "&Previous Question", "PgUp", nullptr,
     [] { step_question(-1); }, NONE},
    {Row::item, CMD_NEXT_QUESTION, "&Next Question", "PgDn", nullptr, [] { step_question(1); },
     NONE},
    {Row::item, CMD_FIND_QUESTION, "&Find Question..", "Ctrl+F", nullptr, find_question, NONE},

    popup("&Demographics"),
    {Row::item, CMD_DEFAULT_DEMOGRAPHICS, "&Default Demographics", "", nullptr,
     default_demographics, REDRAW},
    {Row::item, CMD_SAVED_DEMOGRAPHICS, "&Saved Demographics", "", nullptr, saved_demographics,
     REDRAW},
    separator(),
    {Row::item, CMD_SAVE_DEMOGRAPHICS, "Sa&ve Demographics", "", nullptr, save_demographics,
     REDRAW},

    // Each item is checked while its panel is visible.
    popup("&Panel"),
    {Row::item, CMD_SHOW_DEMOGRAPHICS_PANEL, "Show &Demographics Panel", "",
     [] { return visible(demographics_panel); }, [] { show(demographics_panel); }, REDRAW},
    {Row::item, CMD_SHOW_QUESTION_PANEL, "Show &Question Panel", "",
     [] { return visible(question_panel); }, [] { show(question_panel); }, REDRAW},
    {Row::item, CMD_SHOW_INFO_PANEL, "Show &Info Panel", "", [] { return visible(info_panel); },
     [] { show(info_panel); }, REDRAW},

    {Row::command, CMD_REBUILD_SCENE, "", "", nullptr, build_scene, REDRAW},
    // The items of File > Recent Files (its fill gives them their texts);
    // each file opens as a chooser's would, and draws itself.
    {Row::command, CMD_RECENT_FILE_1, "", "", nullptr, [] { open_recent_file(0); }, REDRAW},
    {Row::command, CMD_RECENT_FILE_2, "", "", nullptr, [] { open_recent_file(1); }, REDRAW},
    {Row::command, CMD_RECENT_FILE_3, "", "", nullptr, [] { open_recent_file(2); }, REDRAW},
    {Row::command, CMD_RECENT_FILE_4, "", "", nullptr, [] { open_recent_file(3); }, REDRAW},
    {Row::command, CMD_RECENT_FILE_5, "", "", nullptr, [] { open_recent_file(4); }, REDRAW},
};
static_assert(CMD_RECENT_FILE_5 - CMD_RECENT_FILE_1 + 1 == RECENT_FILES_KEPT,
              "a command for every recent file kept");

// The table's own rules, checked as it compiles: it starts with a pop-up,
// a separator stands between two items (or submenus) of one pop-up, every
// item and command row has an id of its own and a submenu none, every
// item, submenu and pop-up a text, every item and pop-up one with a
// mnemonic letter that no other pop-up of the bar, or item of its pop-up,
// has, keys belong to items only, and every key names a key and sends one
// command only. (Whether a row has its action is not asked here: the sanitizer
// build cannot compare a function's address while it compiles.)
constexpr bool table_is_sound() {
    std::array<std::uint32_t, 64> keys_seen{}; // (flags << 16 | key) of every key
    std::size_t key_count = 0;
    for (std::size_t i = 0; i < std::size(ROWS); ++i) {
        const MenuRow& r = ROWS[i];
        const bool has_command = r.kind == Row::item || r.kind == Row::command;
        const auto in_popup = [](const MenuRow& row) {
            return row.kind == Row::item || row.kind == Row::submenu;
        };
        if (i == 0 && r.kind != Row::popup) return false;
        if (r.kind == Row::separator &&
            (!in_popup(ROWS[i - 1]) || i + 1 == std::size(ROWS) || !in_popup(ROWS[i + 1]))) {
            return false;
        }
        if ((in_popup(r) || r.kind == Row::popup) && r.text.empty()) return false;
        if (r.kind == Row::submenu && r.id != 0) return false;
        if (in_popup(r) || r.kind == Row::popup) {
            const char m = menu_mnemonic(r.text);
            if (!((m >= 'A' && m <= 'Z') || (m >= '0' && m <= '9'))) return false;
            // The rows it must differ from: the other pop-ups, or the items
            // and submenus of its own pop-up before it.
            for (std::size_t j = i; j-- > 0;) {
                if (r.kind != Row::popup && ROWS[j].kind == Row::popup) break;
                const bool same_level =
                    r.kind == Row::popup ? ROWS[j].kind == Row::popup : in_popup(ROWS[j]);
                if (same_level && menu_mnemonic(ROWS[j].text) == m) return false;
            }
        }
        if (has_command == (r.id == 0)) return false;
        if (!r.keys.empty() && r.kind != Row::item) return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (has_command && ROWS[j].id == r.id) return false;
        }
        bool ok = true;
        for_each_key(r.keys, [&](std::string_view key) {
            const std::optional<Accelerator> a = parse_key(key, r.id);
            if (!a || key_count == keys_seen.size()) {
                ok = false;
                return;
            }
            const std::uint32_t code = std::uint32_t{a->flags} << 16 | a->key;
            for (std::size_t k = 0; k < key_count; ++k) ok = ok && keys_seen[k] != code;
            keys_seen[key_count++] = code;
        });
        if (!ok) return false;
    }
    return true;
}
static_assert(table_is_sound(), "the menu table breaks one of its rules");

void append_item(Menu popup, const MenuRow& row) {
    const std::string text(row.text);
    const std::string label(shown_key(row.keys));
    if (label.empty()) {
        ws_append_menu_item(popup, row.id, text.c_str());
    } else {
        ws_append_menu_item(popup, row.id, text.c_str(), label.c_str());
    }
}

std::vector<Accelerator> accelerator_table() {
    std::vector<Accelerator> table;
    for (const MenuRow& row : ROWS) {
        for_each_key(row.keys,
                     [&](std::string_view key) { table.push_back(*parse_key(key, row.id)); });
    }
    return table;
}

} // namespace

void build_menu() {
    filled_menus.clear();
    Window main = ws_main_window();
    Menu bar = ws_create_menu();
    Menu popup = nullptr;
    std::string_view popup_text;
    const auto close_popup = [&] {
        if (popup != nullptr) ws_append_menu_popup(bar, popup, std::string(popup_text).c_str());
    };
    for (const MenuRow& row : ROWS) {
        switch (row.kind) {
        case Row::popup:
            close_popup();
            popup = ws_create_menu();
            popup_text = row.text;
            break;
        case Row::item:
            append_item(popup, row);
            break;
        case Row::separator:
            ws_append_menu_separator(popup);
            break;
        case Row::submenu: {
            Menu inner = ws_create_menu();
            row.fill(inner);
            ws_append_menu_popup(popup, inner, std::string(row.text).c_str());
            filled_menus.push_back({inner, row.fill});
            break;
        }
        case Row::command:
            break;
        }
    }
    close_popup();
    // An item with a check mark is given its state before the bar is
    // attached, which keeps a place for the mark.
    for (const MenuRow& row : ROWS) {
        if (row.checked != nullptr) ws_check_menu_item(bar, row.id, row.checked());
    }
    ws_set_menu(main, bar);
    const std::vector<Accelerator> table = accelerator_table();
    ws_set_accelerators(main, table);
    ws_draw_menu_bar(main);
}

void update_menu_checks(Menu popup) {
    for (const MenuRow& row : ROWS) {
        if (row.checked != nullptr) ws_check_menu_item(popup, row.id, row.checked());
    }
}

void refill_menus() {
    for (const FilledMenu& m : filled_menus) {
        ws_clear_menu(m.popup);
        m.fill(m.popup);
    }
}

void forget_menus() {
    filled_menus.clear();
}

bool may_close_now() {
    if (!file_command_running()) return may_quit();
    quit_after_file_command = true;
    ws_close_message_boxes();
    return false;
}

void dispatch_command(WParam wparam) {
    const unsigned id = lo_word(wparam);
    After after = After::redraw;
    const std::uint64_t frames = frames_presented();
    for (const MenuRow& row : ROWS) {
        if (row.action != nullptr && row.id == id) {
            row.action();
            after = row.after;
            break;
        }
    }
    // A command that presented a frame of its own (a load, a recount, a
    // change of heights: each ends in a rebuild) has shown its change; the
    // redraw would show the same frame a second time.
    if (after == After::redraw && frames_presented() == frames) {
        redraw_frame();
    }
    // A Quit that came while a file command waited in a box: that command
    // has now returned (this is the end of the dispatch that ran it).
    if (quit_after_file_command && !file_command_running()) {
        quit_after_file_command = false;
        if (may_quit()) quit_program();
    }
}

void quit_program() {
    quit_after_file_command = false;
    keep_session();
    release_gl_objects();
    ws_destroy_window(demographics_panel);
    ws_destroy_window(question_panel);
    ws_destroy_window(info_panel);
    ws_destroy_window(about_box);
    ws_destroy_window(find_question_state.box);
    demographics_panel = question_panel = info_panel = about_box = nullptr;
    forget_find_question();
    ws_destroy_window(ws_main_window());
}

} // namespace quorbel
