// Menu and command dispatch: the menu bar and the keys that send its
// commands, the command ids, and what each command does, all made from one
// menu table.
//
// Owns the menu bar of the main window (built once; only its check marks
// change) and the menu table. Commands run one at a time inside their
// command message.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "scene/scene.h"
#include "scene/shading.h"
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
    // Added to the items above.
    CMD_EXPORT_FOR_PSPP = 7,
    CMD_EXPORT_TABLE = 9,
    CMD_EXPORT_CHART_DATA = 14, // File's own ids, 1 to 10, are all taken
    CMD_HEIGHT_BY_COUNT = 52,
    CMD_HEIGHT_BY_SHARE = 53,
    CMD_SHADE_DISTRICTS = 54,
    CMD_SHADE_BY_SHARE = 55,
    CMD_SHADE_BY_COUNT = 56,
    CMD_COMPARE = 59, // Map > Compare
    // The desktop's commands, each in its pop-up's own group.
    CMD_SAVE_PICTURE = 8,
    CMD_WHOLE_STATE = 23,
    CMD_SAVE_LOCATION = 24,
    CMD_ZOOM_IN = 25,
    CMD_ZOOM_OUT = 26,
    CMD_SAVE_DEMOGRAPHICS = 33,
    CMD_SAVE_QUESTION = 43,
    CMD_PREVIOUS_QUESTION = 44,
    CMD_NEXT_QUESTION = 45,
    CMD_FIND_QUESTION = 46,
    // File > Recent Files: the kept files, most recent first.
    CMD_RECENT_FILE_1 = 71,
    CMD_RECENT_FILE_2 = 72,
    CMD_RECENT_FILE_3 = 73,
    CMD_RECENT_FILE_4 = 74,
    CMD_RECENT_FILE_5 = 75,
};

// A key that sends a command, written as the menu shows it: modifiers
// ("Ctrl+", "Shift+", "Alt+") before a letter, a digit or a named key
// (KEY_NAMES), or one character typed, whatever keys typed it ("+").
// Returns the accelerator row for `command`, or nothing for a text that
// names no key.
struct KeyName {
    std::string_view name;
    std::uint16_t key; // a VK_ code
};
inline constexpr KeyName KEY_NAMES[] = {
    {"PgUp", VK_PRIOR}, {"PgDn", VK_NEXT},     {"Home", VK_HOME},
    {"Num+", VK_ADD},   {"Num-", VK_SUBTRACT},
};

constexpr std::optional<Accelerator> parse_key(std::string_view text, std::uint16_t command) {
    constexpr struct {
        std::string_view prefix;
        std::uint8_t flag;
    } MODIFIERS[] = {{"Ctrl+", FCONTROL}, {"Shift+", FSHIFT}, {"Alt+", FALT}};
    std::uint8_t held = 0;
    for (bool more = true; more;) {
        more = false;
        for (const auto& m : MODIFIERS) {
            if (text.size() > m.prefix.size() && text.starts_with(m.prefix) && !(held & m.flag)) {
                held |= m.flag;
                text.remove_prefix(m.prefix.size());
                more = true;
            }
        }
    }
    for (const KeyName& k : KEY_NAMES) {
        if (text == k.name)
            return Accelerator{static_cast<std::uint8_t>(FVIRTKEY | held), k.key, command};
    }
    if (text.size() != 1) return std::nullopt;
    const char c = text[0];
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Held modifiers need a key of the keyboard: an upper-case letter or a
    // digit is its own VK_ code. Without them one printable character is
    // matched as typed; a lower-case letter or a space would take the key
    // from every text box.
    if (held != 0) {
        if (!letter_or_digit) return std::nullopt;
        return Accelerator{static_cast<std::uint8_t>(FVIRTKEY | held),
                           static_cast<std::uint16_t>(c), command};
    }
    if (c <= ' ' || c > '~' || (c >= 'a' && c <= 'z') || letter_or_digit) return std::nullopt;
    return Accelerator{0, static_cast<std::uint16_t>(c), command};
}

// Calls `each` with every key of a row's `keys`: names apart by one space.
template <class Each> constexpr void for_each_key(std::string_view keys, Each each) {
    while (!keys.empty()) {
        const std::size_t space = keys.find(' ');
        each(keys.substr(0, space));
        if (space == std::string_view::npos) break;
        keys.remove_prefix(space + 1);
    }
}

// The first key of `keys`: the one the item shows.
constexpr std::string_view shown_key(std::string_view keys) {
    return keys.substr(0, keys.find(' '));
}

// What a row of the menu table makes.
enum class Row : std::uint8_t {
    popup,     // a pop-up of the bar: the rows after it, up to the next pop-up, are its own
    item,      // an item of the pop-up above it
    separator, // a line between two groups of the pop-up's items
    command,   // a command without an item: a WM_COMMAND with its id still runs it
    submenu,   // a pop-up within the pop-up above it, its items given by `fill`
};

// Whether the dispatcher draws the frame once the command has run: most
// commands change what the frame shows; some draw themselves.
enum class After : std::uint8_t { redraw, none };

// One row of the menu table (menu.cpp), which lists the bar in the order it
// shows: the menu bar, the accelerator table and the dispatcher are all
// made from it, and a command is one row of it plus its handler. An item
// whose state the menu shows (a choice of one of several, as the Column
// Height items are) takes a `checked` that reads that state; a further kind
// of row would carry what the bar cannot build from these (a radio mark, a
// pop-up within a pop-up whose items are filled as it opens).
//
// `keys`: the keys that send the command, the first shown beside the item,
// right-aligned ("Ctrl+O"), the others only sending it ("+ = Num+": the +
// key without Shift, and + of the number pad). They are the accelerators of
// the main window and its docked panels (ws_set_accelerators): the Ctrl
// keys work wherever the focus is; so do the others, which take their keys
// from a combo box or a text that has the focus. `checked`, for an item with
// a check mark: read from the program's state when its pop-up opens, and
// when the bar is built. Every text marks its mnemonic letter with `&`
// (menu_mnemonic, winsys.h): Alt and the letter open a pop-up, the letter
// picks an item of an open one; the menu shows the text without the mark.
//
// `fill`, for a submenu: appends its items to the empty pop-up it is given
// (ws_append_menu_item), when the bar is built and again whenever
// refill_menus says they changed; their commands are rows of their own.
struct MenuRow {
    Row kind;
    CommandId id;
    std::string_view text;
    std::string_view keys;
    bool (*checked)();
    void (*action)();
    After after;
    void (*fill)(Menu popup) = nullptr;
};

constexpr MenuRow popup(std::string_view text) {
    return {Row::popup, CommandId{}, text, {}, nullptr, nullptr, After::none};
}
constexpr MenuRow separator() {
    return {Row::separator, CommandId{}, {}, {}, nullptr, nullptr, After::none};
}

// Builds the bar from the menu table, with each item's shown key and check
// mark, attaches it to the main window with the accelerator table made from
// the rows' keys, and redraws the bar.
void build_menu();

// WM_INITMENUPOPUP: before a pop-up opens, each of its items with a check
// mark shows what the program's state says now.
void update_menu_checks(Menu popup);

// The height and shade modes in force when Map > Compare was turned on,
// which ending the comparison brings back: set by that command, read where
// the comparison ends (Compare again, a Column Height or Shade Counties
// item), reset with the program's state.
extern HeightMode heights_before_compare;
extern ShadeMode shades_before_compare;

// Every submenu of the bar emptied and filled again by its row's `fill`:
// after what its items show has changed (the list of recent files).
void refill_menus();

// The submenus of the bar built last, with their rows: build_menu sets it,
// refill_menus reads it, the reset of the program's state empties it.
void forget_menus();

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
