// Menu and command dispatch: the menu bar, the program's only source of
// commands, its command ids, and what each command does.
//
// Owns the menu bar of the main window (built once, never changed) and the
// command table. Commands run one at a time inside their command message.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "winsys/winsys.h"

namespace quorbel {

enum CommandId : std::uint16_t {
    CMD_LOAD_DATA = 1,
    CMD_REBUILD_SCENE = 2, // no menu item
    CMD_IMPORT_CSV = 3,    // no menu item
    CMD_EXPORT_CSV = 4,
    CMD_SAVE_DATA = 5, // no menu item
    CMD_ABOUT = 6,
    CMD_QUIT = 10,
    CMD_SHOW_DEMOGRAPHICS_PANEL = 11,
    CMD_SHOW_QUESTION_PANEL = 12,
    CMD_SHOW_INFO_PANEL = 13,
    CMD_DEFAULT_LOCATION = 21,
    CMD_SAVED_LOCATION = 22,
    CMD_DEFAULT_DEMOGRAPHICS = 31,
    CMD_SAVED_DEMOGRAPHICS = 32,
    CMD_DEFAULT_QUESTION = 41,
    CMD_SAVED_QUESTION = 42,
    CMD_LOTTERY_DISTRICT_MAP = 51,
    // Added to the items above (ADDED_MENU_ITEMS).
    CMD_EXPORT_TABLE = 9,
    CMD_HEIGHT_BY_COUNT = 52,
    CMD_HEIGHT_BY_SHARE = 53,
    // The desktop's commands, each in its pop-up's own group (DESKTOP_GROUPS).
    CMD_SAVE_PICTURE = 8,
    CMD_WHOLE_STATE = 23,
    CMD_SAVE_LOCATION = 24,
    CMD_ZOOM_IN = 25,
    CMD_ZOOM_OUT = 26,
    CMD_SAVE_DEMOGRAPHICS = 33,
    CMD_SAVE_QUESTION = 43,
    CMD_PREVIOUS_QUESTION = 44,
    CMD_NEXT_QUESTION = 45,
};

// The menu tree: pop-ups in bar order, items top to bottom. The three File
// items that open a window end in two dots.
struct MenuItem {
    CommandId id;
    std::string_view text;
};
struct MenuPopup {
    std::string_view text;
    std::array<MenuItem, 4> items; // the first `count` are used
    std::uint8_t count;
};
inline constexpr std::array<MenuPopup, 6> MENU_TREE{{
    {"File",
     {{{CMD_LOAD_DATA, "Load Data.."},
       {CMD_EXPORT_CSV, "Export CSV.."},
       {CMD_ABOUT, "About.."},
       {CMD_QUIT, "Quit"}}},
     4},
    {"Map", {{{CMD_LOTTERY_DISTRICT_MAP, "Lottery District"}}}, 1},
    {"Location",
     {{{CMD_DEFAULT_LOCATION, "Default Location"}, {CMD_SAVED_LOCATION, "Saved Location"}}},
     2},
    {"Question",
     {{{CMD_DEFAULT_QUESTION, "Default Question"}, {CMD_SAVED_QUESTION, "Saved Question"}}},
     2},
    {"Demographics",
     {{{CMD_DEFAULT_DEMOGRAPHICS, "Default Demographics"},
       {CMD_SAVED_DEMOGRAPHICS, "Saved Demographics"}}},
     2},
    {"Panel",
     {{{CMD_SHOW_DEMOGRAPHICS_PANEL, "Show Demographics Panel"},
       {CMD_SHOW_QUESTION_PANEL, "Show Question Panel"},
       {CMD_SHOW_INFO_PANEL, "Show Info Panel"}}},
     3},
}};

// Items added to the pop-ups of MENU_TREE, each right after the item it
// names (and after the added items before it that follow the same one):
// the items above keep their ids, texts and order, and Quit stays the last
// item of File.
struct AddedMenuItem {
    CommandId after;
    CommandId id;
    std::string_view text;
};
inline constexpr std::array<AddedMenuItem, 3> ADDED_MENU_ITEMS{{
    {CMD_EXPORT_CSV, CMD_EXPORT_TABLE, "Export Table.."},
    {CMD_LOTTERY_DISTRICT_MAP, CMD_HEIGHT_BY_COUNT, "Column Height: Count"},
    {CMD_LOTTERY_DISTRICT_MAP, CMD_HEIGHT_BY_SHARE, "Column Height: Share of Base"},
}};

// The desktop's items, in groups of their own: each group goes into the
// pop-up of MENU_TREE row `popup`, after its first `after` items, with a
// separator before it (and after it, when items follow). The specified
// items keep their texts and their order.
struct MenuGroup {
    std::uint8_t popup;
    std::uint8_t after;
    std::array<MenuItem, 3> items; // the first `count` are used
    std::uint8_t count;
};
inline constexpr MenuGroup DESKTOP_GROUPS[] = {
    {0,
     2,
     {{{CMD_IMPORT_CSV, "Import CSV.."},
       {CMD_SAVE_DATA, "Save Data.."},
       {CMD_SAVE_PICTURE, "Save Picture.."}}},
     3},
    {2, 2, {{{CMD_WHOLE_STATE, "Whole State"}, {CMD_SAVE_LOCATION, "Save Location"}}}, 2},
    {2, 2, {{{CMD_ZOOM_IN, "Zoom In"}, {CMD_ZOOM_OUT, "Zoom Out"}}}, 2},
    {3, 2, {{{CMD_SAVE_QUESTION, "Save Question"}}}, 1},
    {3,
     2,
     {{{CMD_PREVIOUS_QUESTION, "Previous Question"}, {CMD_NEXT_QUESTION, "Next Question"}}},
     2},
    {4, 2, {{{CMD_SAVE_DEMOGRAPHICS, "Save Demographics"}}}, 1},
};

// The keyboard shortcuts: the accelerator table of the main window and its
// docked panels (ws_set_accelerators), and the label each command's item
// shows for the first row of its command (rows with no label are more keys
// for the same command). The Ctrl rows work wherever the focus is; so do
// the others, which take their keys from a combo box or a text that has
// the focus.
struct Shortcut {
    Accelerator key;
    std::string_view label;
};
inline constexpr Shortcut SHORTCUTS[] = {
    {{FVIRTKEY | FCONTROL, 'O', CMD_LOAD_DATA}, "Ctrl+O"},
    {{FVIRTKEY | FCONTROL, 'I', CMD_IMPORT_CSV}, "Ctrl+I"},
    {{FVIRTKEY | FCONTROL, 'S', CMD_SAVE_DATA}, "Ctrl+S"},
    {{FVIRTKEY | FCONTROL, 'E', CMD_EXPORT_CSV}, "Ctrl+E"},
    {{FVIRTKEY | FCONTROL, 'Q', CMD_QUIT}, "Ctrl+Q"},
    {{FVIRTKEY, VK_PRIOR, CMD_PREVIOUS_QUESTION}, "PgUp"},
    {{FVIRTKEY, VK_NEXT, CMD_NEXT_QUESTION}, "PgDn"},
    {{FVIRTKEY, VK_HOME, CMD_WHOLE_STATE}, "Home"},
    {{0, '+', CMD_ZOOM_IN}, "+"},
    {{0, '=', CMD_ZOOM_IN}, ""}, // the + key without Shift on many layouts
    {{FVIRTKEY, VK_ADD, CMD_ZOOM_IN}, ""},
    {{0, '-', CMD_ZOOM_OUT}, "-"},
    {{FVIRTKEY, VK_SUBTRACT, CMD_ZOOM_OUT}, ""},
};

// The label of `id`'s shortcut, or empty.
std::string_view shortcut_label(unsigned id);

// Builds the bar from MENU_TREE, ADDED_MENU_ITEMS and DESKTOP_GROUPS with
// the shortcuts' labels, the Panel items with a check mark each, attaches it to the main
// window with the accelerator table and redraws the bar.
void build_menu();

// WM_INITMENUPOPUP: before the Panel pop-up opens, each of its items is
// checked when its panel is visible.
void update_menu_checks(Menu popup);

// Set by Quit (or the close box) while a file command waits in a message
// box: the boxes are closed, and the program ends once that command has
// returned, at the end of the dispatch that ran it.
extern bool quit_after_file_command;

// A close request of the main window (its close box): false while a file
// command waits for an answer, when the program ends once it is done
// instead, as Quit does then, and false when the user keeps imported
// records not yet saved (may_quit); true when the default handling may go
// on.
bool may_close_now();

// Carries out the command whose id is the low 16 bits of `wparam` (the high
// 16 bits, the notification code, are ignored), then redraws unless the
// command says otherwise.
void dispatch_command(WParam wparam);

// Deletes the OpenGL objects, destroys the panels and then the main window,
// whose destruction ends the message loop.
void quit_program();

} // namespace quorbel
