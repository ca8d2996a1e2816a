#include "shell/menu.h"

#include <cstring>
#include <string>
#include <vector>

#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/scene.h"
#include "scene/view_state.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "shell/saved_views.h"
#include "survey/limits.h"
#include "tally/tally.h"
#include "view/camera.h"
#include "view/report.h"

namespace quorbel {

bool quit_after_file_command = false;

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

void default_demographics() {
    clear_demographic_criteria();
    refresh(panel_set.demographics, demographics_panel);
    build_scene();
}

void default_question() {
    current_question = 0;
    // The panel shows question 1, selects its first answer (which sets the
    // filter and rebuilds) and reloads the chart (which draws). Without the
    // panel there is nothing to show it, so at least the frame is drawn.
    if (!refresh(panel_set.question, question_panel)) {
        redraw_frame();
    }
}

void nothing() {}

// The Map menu's choice of what a column's height stands for; the legend
// and the status bar follow the rebuild.
void heights_by(HeightMode mode) {
    height_mode = mode;
    build_scene();
}

void quit_command() {
    if (file_command_running()) {
        quit_after_file_command = true;
        ws_close_message_boxes();
        return;
    }
    quit_program();
}

void step_question(int step) {
    const int n = static_cast<int>(QUESTION_COUNT);
    current_question = static_cast<std::uint8_t>((current_question + step + n) % n);
    // As the panel's own step buttons do; without the panel the frame is
    // at least drawn.
    if (!refresh(panel_set.question, question_panel)) redraw_frame();
}

enum class After : std::uint8_t { redraw, none };

struct CommandRow {
    CommandId id;
    void (*action)();
    After after;
};

constexpr CommandRow COMMANDS[] = {
    {CMD_LOAD_DATA, read_records, After::redraw},
    {CMD_REBUILD_SCENE, build_scene, After::redraw},
    {CMD_IMPORT_CSV, read_csv_records, After::redraw},
    {CMD_EXPORT_CSV, export_records, After::redraw},
    {CMD_SAVE_DATA, save_records, After::redraw},
    {CMD_ABOUT, [] { show(about_box); }, After::redraw},
    {CMD_QUIT, quit_command, After::none},
    {CMD_SHOW_DEMOGRAPHICS_PANEL, [] { show(demographics_panel); }, After::redraw},
    {CMD_SHOW_QUESTION_PANEL, [] { show(question_panel); }, After::redraw},
    {CMD_SHOW_INFO_PANEL, [] { show(info_panel); }, After::redraw},
    {CMD_DEFAULT_LOCATION, default_location, After::redraw},
    {CMD_SAVED_LOCATION, saved_location, After::redraw},
    {CMD_DEFAULT_DEMOGRAPHICS, default_demographics, After::redraw},
    {CMD_SAVED_DEMOGRAPHICS, saved_demographics, After::redraw},
    {CMD_DEFAULT_QUESTION, default_question, After::none},
    {CMD_SAVED_QUESTION, saved_question, After::none},
    {CMD_LOTTERY_DISTRICT_MAP, nothing, After::redraw},
    {CMD_EXPORT_TABLE, export_table, After::redraw},
    {CMD_HEIGHT_BY_COUNT, [] { heights_by(HeightMode::count); }, After::redraw},
    {CMD_HEIGHT_BY_SHARE, [] { heights_by(HeightMode::share_of_base); }, After::redraw},
    // The desktop's commands.
    {CMD_SAVE_PICTURE, save_picture, After::redraw},
    {CMD_WHOLE_STATE, whole_state, After::redraw},
    {CMD_SAVE_LOCATION, save_location, After::redraw},
    {CMD_ZOOM_IN, [] { zoom_by_steps(1.0f); }, After::none},
    {CMD_ZOOM_OUT, [] { zoom_by_steps(-1.0f); }, After::none},
    {CMD_SAVE_DEMOGRAPHICS, save_demographics, After::redraw},
    {CMD_SAVE_QUESTION, save_question, After::redraw},
    {CMD_PREVIOUS_QUESTION, [] { step_question(-1); }, After::none},
    {CMD_NEXT_QUESTION, [] { step_question(1); }, After::none},
};

// The Panel pop-up's items and the panels they show.
struct PanelItem {
    CommandId id;
    Window* panel;
};
constexpr PanelItem PANEL_ITEMS[] = {
    {CMD_SHOW_DEMOGRAPHICS_PANEL, &demographics_panel},
    {CMD_SHOW_QUESTION_PANEL, &question_panel},
    {CMD_SHOW_INFO_PANEL, &info_panel},
};

void append_item(Menu popup, const MenuItem& item) {
    const std::string text(item.text);
    const std::string label(shortcut_label(item.id));
    if (label.empty()) {
        ws_append_menu_item(popup, item.id, text.c_str());
    } else {
        ws_append_menu_item(popup, item.id, text.c_str(), label.c_str());
    }
}

std::vector<Accelerator> accelerator_table() {
    std::vector<Accelerator> table;
    for (const Shortcut& s : SHORTCUTS) table.push_back(s.key);
    return table;
}

} // namespace

void build_menu() {
    Window main = ws_main_window();
    Menu bar = ws_create_menu();
    for (std::size_t n = 0; n < MENU_TREE.size(); ++n) {
        const MenuPopup& p = MENU_TREE[n];
        Menu popup = ws_create_menu();
        for (std::size_t i = 0; i <= p.count; ++i) {
            // The desktop's groups that go after the first i items (and
            // the items added after them).
            for (const MenuGroup& g : DESKTOP_GROUPS) {
                if (g.popup != n || g.after != i) continue;
                ws_append_menu_separator(popup);
                for (std::size_t k = 0; k < g.count; ++k) append_item(popup, g.items[k]);
                if (i < p.count) ws_append_menu_separator(popup);
            }
            if (i == p.count) break;
            append_item(popup, p.items[i]);
            for (const AddedMenuItem& added : ADDED_MENU_ITEMS) {
                if (added.after == p.items[i].id) append_item(popup, {added.id, added.text});
            }
        }
        ws_append_menu_popup(bar, popup, std::string(p.text).c_str());
    }
    // The Panel items carry check marks, set each time the pop-up opens.
    for (const PanelItem& item : PANEL_ITEMS) ws_check_menu_item(bar, item.id, false);
    ws_set_menu(main, bar);
    const std::vector<Accelerator> table = accelerator_table();
    ws_set_accelerators(main, table);
    ws_draw_menu_bar(main);
}

std::string_view shortcut_label(unsigned id) {
    for (const Shortcut& s : SHORTCUTS) {
        if (s.key.command == id && !s.label.empty()) return s.label;
    }
    return {};
}

void update_menu_checks(Menu popup) {
    for (const PanelItem& item : PANEL_ITEMS)
        ws_check_menu_item(popup, item.id, ws_is_window_visible(*item.panel));
}

bool may_close_now() {
    if (!file_command_running()) return true;
    quit_after_file_command = true;
    ws_close_message_boxes();
    return false;
}

void dispatch_command(WParam wparam) {
    const unsigned id = lo_word(wparam);
    After after = After::redraw;
    const std::uint64_t frames = frames_presented();
    for (const CommandRow& c : COMMANDS) {
        if (c.id == id) {
            c.action();
            after = c.after;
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
        quit_program();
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
    demographics_panel = question_panel = info_panel = about_box = nullptr;
    ws_destroy_window(ws_main_window());
}

} // namespace quorbel
