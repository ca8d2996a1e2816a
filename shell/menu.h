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

// Builds the bar from MENU_TREE and ADDED_MENU_ITEMS, attaches it to the
// main window and redraws the bar.
void build_menu();

// Carries out the command whose id is the low 16 bits of `wparam` (the high
// 16 bits, the notification code, are ignored), then redraws unless the
// command says otherwise.
void dispatch_command(WParam wparam);

// Deletes the OpenGL objects, destroys the panels and then the main window,
// whose destruction ends the message loop.
void quit_program();

} // namespace quorbel
