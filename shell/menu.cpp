#include "shell/menu.h"

#include <cstring>
#include <string>

#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/scene.h"
#include "scene/view_state.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "tally/tally.h"
#include "view/report.h"

namespace quorbel {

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
    {CMD_QUIT, quit_program, After::none},
    {CMD_SHOW_DEMOGRAPHICS_PANEL, [] { show(demographics_panel); }, After::redraw},
    {CMD_SHOW_QUESTION_PANEL, [] { show(question_panel); }, After::redraw},
    {CMD_SHOW_INFO_PANEL, [] { show(info_panel); }, After::redraw},
    {CMD_DEFAULT_LOCATION, default_location, After::redraw},
    {CMD_SAVED_LOCATION, nothing, After::redraw},
    {CMD_DEFAULT_DEMOGRAPHICS, default_demographics, After::redraw},
    {CMD_SAVED_DEMOGRAPHICS, nothing, After::redraw},
    {CMD_DEFAULT_QUESTION, default_question, After::none},
    {CMD_SAVED_QUESTION, nothing, After::redraw},
    {CMD_LOTTERY_DISTRICT_MAP, nothing, After::redraw},
    {CMD_EXPORT_TABLE, export_table, After::redraw},
    {CMD_HEIGHT_BY_COUNT, [] { heights_by(HeightMode::count); }, After::redraw},
    {CMD_HEIGHT_BY_SHARE, [] { heights_by(HeightMode::share_of_base); }, After::redraw},
};

} // namespace

void build_menu() {
    Window main = ws_main_window();
    Menu bar = ws_create_menu();
    for (const MenuPopup& p : MENU_TREE) {
        Menu popup = ws_create_menu();
        for (std::size_t i = 0; i < p.count; ++i) {
            const std::string text(p.items[i].text);
            ws_append_menu_item(popup, p.items[i].id, text.c_str());
            for (const AddedMenuItem& added : ADDED_MENU_ITEMS) {
                if (added.after == p.items[i].id)
                    ws_append_menu_item(popup, added.id, std::string(added.text).c_str());
            }
        }
        ws_append_menu_popup(bar, popup, std::string(p.text).c_str());
    }
    ws_set_menu(main, bar);
    ws_draw_menu_bar(main);
}

void dispatch_command(WParam wparam) {
    const unsigned id = lo_word(wparam);
    After after = After::redraw;
    for (const CommandRow& c : COMMANDS) {
        if (c.id == id) {
            c.action();
            after = c.after;
            break;
        }
    }
    if (after == After::redraw) {
        redraw_frame();
    }
}

void quit_program() {
    release_gl_objects();
    ws_destroy_window(demographics_panel);
    ws_destroy_window(question_panel);
    ws_destroy_window(info_panel);
    ws_destroy_window(about_box);
    demographics_panel = question_panel = info_panel = about_box = nullptr;
    ws_destroy_window(ws_main_window());
}

} // namespace quorbel
