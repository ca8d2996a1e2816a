// The toolkit-free core of the window system: the part of winsys/winsys.h
// that is the same whatever draws the windows. It keeps a record behind
// every handle (main window, dialog, control) and every menu, the class
// registry, the focus, capture and quit state, and it defines these calls
// of winsys.h for every backend that links it:
//   classes and windows   ws_register_class, ws_create_main_window,
//                         ws_main_window, ws_def_window_proc,
//                         ws_create_dialog, ws_show_window,
//                         ws_is_window_visible, ws_destroy_window,
//                         ws_send_message
//   controls              ws_get_dlg_item, ws_set_dlg_item_text,
//                         ws_get_dlg_item_text, ws_combo_*, ws_list_*,
//                         ws_edit_line_count, ws_edit_line_scroll,
//                         ws_set_picture
//   focus and capture     ws_set_focus, ws_get_focus, ws_set_capture,
//                         ws_release_capture, ws_get_capture
//   menus                 ws_create_menu, ws_append_menu_item (both),
//                         ws_append_menu_separator, ws_append_menu_popup,
//                         ws_clear_menu, ws_set_menu, ws_draw_menu_bar,
//                         ws_check_menu_item, ws_is_menu_item_checked,
//                         ws_enable_menu_item, ws_is_menu_item_enabled
//   accelerators          ws_set_accelerators
//   window geometry       ws_set_min_window_size, ws_get_window_placement,
//                         ws_set_window_placement, ws_get_panel_layout,
//                         ws_set_panel_layout, ws_map_dialog_rect,
//                         ws_move_window (each through a hook below)
//   status bar            ws_set_status_text, ws_get_status_text
//   choosers, process     ws_get_open_file_name, ws_get_save_file_name,
//                         ws_command_line, ws_get_current_directory,
//                         ws_set_current_directory, ws_post_quit_message
// A backend defines the rest itself (ws_begin_paint, ws_end_paint,
// ws_release_gl_context, ws_swap_buffers, ws_message_box, ws_ask_yes_no,
// ws_close_message_boxes, ws_init_common_controls, ws_run_message_loop)
// and core::backend(), the
// table of hooks through which the core asks it for what only a toolkit can
// do. Every hook may be null: a backend sets the ones its toolkit needs.
//
// The records are the program's view of its windows: what the program set
// (texts, combo items and selection, visibility) is what it reads back, in
// every backend alike. A backend with real widgets writes each change
// through to them in the hooks and reports what the user changes there
// (a combo pick, a close box, a lost capture) through the input calls
// below, which update the record first and then deliver the message.
//
// What the Win32 backend (winsys/win32/, where the window system keeps
// window, control text, combo, focus and menu state itself) reuses and
// bypasses:
//   reuses   the records as the program's handles, each holding its HWND in
//            `native` (its forwarding window and dialog procedures find the
//            record of an HWND and pass the message on with `deliver`); the
//            class registry (the program's procedure per class, registered
//            with the system through `register_class`); delivery; control
//            lookup; the destroy cascade (the core sends WM_DESTROY in the
//            system's order and marks the records; the `destroy` hook then
//            calls DestroyWindow, whose own WM_DESTROY messages find the
//            records destroyed and reach no procedure); WM_CLOSE's default;
//            the current directory (UTF-8, through the wide calls); the
//            file-chooser dispatch; the quit state.
//   writes through, not bypassed: texts, combos, visibility, menus and the
//            status bar. The program's copy stays here; the hooks pass each
//            change to SetWindowTextW, CB_RESETCONTENT / CB_INSERTSTRING /
//            CB_SETCURSEL, ShowWindow, AppendMenuW / SetMenu and the status
//            window's SB_SETTEXTW, and CBN_SELCHANGE from the system comes in
//            through pick_combo_item, so the two never differ. The status
//            window is made with the main window (create_main) and kept out
//            of the drawing area's size report.
//   bypasses through answer hooks, which replace the core's own answer:
//            `focused` (GetFocus: the user moves the focus without the
//            program), `line_count` (EM_GETLINECOUNT counts the rows the
//            real control shows, in place of the wrap count) and
//            `def_window_proc` (DefWindowProcW's result for every message
//            but WM_CLOSE).
//   leaves aside: the input calls below for the main window (the system's
//            messages reach the program's procedure unchanged).
//
// Owns every record and menu for the whole run: handles stay valid, and
// are seen as destroyed, after their window goes; reset() drops them all
// (tests only). One thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "winsys/winsys.h"

namespace quorbel {

// The record behind a Window handle.
struct WsWindow {
    enum class Kind : std::uint8_t { main, dialog, control };
    Kind kind = Kind::control;
    // A dialog: the window it was created for (its parent when the template
    // has WS_CHILD, else its owner); a control: its dialog.
    WsWindow* parent = nullptr;
    bool visible = false;
    bool destroyed = false;
    void* native = nullptr; // the backend's own object: a widget, an HWND
    // The main window: its class, its procedure (the class's) and, in
    // `style` and `text`, the window style and title it was created with.
    std::string class_name;
    WindowProc window_proc = nullptr;
    WsMenu* menu = nullptr;                        // the attached menu bar
    std::array<std::string, STATUS_FIELDS> status; // the status bar's fields
    // A dialog.
    DialogProc dialog_proc = nullptr;
    const DialogTemplate* tmpl = nullptr;
    std::vector<WsWindow*> controls; // in template order
    // A control, as its template made it and the program then set it.
    ControlKind control_kind = ControlKind::static_text;
    int id = 0;
    std::uint32_t style = 0; // also the main window's
    DialogRect rect{};
    std::string text; // the main window's title too; an edit's lines separated by "\r\n"
    std::vector<std::string> items;
    int selection = -1; // combo: the selected item, -1 for none
    int top_line = 0;   // edit: the first displayed row
    int picture_width = 0;
    int picture_height = 0;
    // Where ws_move_window last put the control, in its dialog's client
    // pixels; all 0 until then.
    int moved_x = 0, moved_y = 0, moved_width = 0, moved_height = 0;
    // A dialog: its client size at its last WM_SIZE, 0 before the first.
    int client_width = 0, client_height = 0;
};

// The record behind a Menu handle: a bar or a pop-up, its entries in order.
struct WsMenu {
    struct Entry {
        WsMenu* popup = nullptr; // a pop-up of the bar, or null for an item
        unsigned id = 0;         // an item's command id
        std::string text;
        std::string shortcut; // shown beside the text; empty for none
        bool separator = false;
        std::optional<bool> checked; // none: never given a check state
        bool enabled = true;
    };
    std::vector<Entry> entries;
};

namespace core {

// ---------------------------------------------------------------------------
// The backend's hooks

struct Backend {
    // Every call of note as one word with its argument ("create_dialog 106",
    // "destroy_main", "set_capture"...) and every message before it reaches
    // a procedure; for backends that keep a log.
    void (*trace)(std::string_view call) = nullptr;
    void (*delivering)(Window window, unsigned message, WParam wparam, LParam lparam) = nullptr;

    // Classes and windows. register_class registers a class the core took
    // with the window system as well (false: refused, and the core forgets
    // it); create_main makes the frame, drawing surface and context of
    // a new main window (false: no window); build_dialog makes a dialog's
    // window and its controls' before WM_INITDIALOG (false: no dialog);
    // place_dialog lays out the filled dialog after it; show follows every
    // change of `visible`; destroy ends the native window of the record
    // ws_destroy_window was given, once WM_DESTROY has gone to it and to
    // everything it took along and their records are marked.
    bool (*register_class)(const WindowClass& window_class) = nullptr;
    bool (*create_main)(WsWindow& main, const char* title, int outer_width,
                        int outer_height) = nullptr;
    bool (*build_dialog)(WsWindow& dialog) = nullptr;
    void (*place_dialog)(WsWindow& dialog) = nullptr;
    void (*show)(WsWindow& window) = nullptr;
    void (*destroy)(WsWindow& window) = nullptr;

    // Controls, after their record changed. The three item hooks serve
    // combo boxes and list boxes alike (control_kind tells them apart).
    void (*text_changed)(WsWindow& control) = nullptr;
    void (*combo_reset)(WsWindow& combo) = nullptr;
    void (*combo_added)(WsWindow& combo) = nullptr; // the new item is items.back()
    void (*combo_selected)(WsWindow& combo) = nullptr;
    void (*edit_scrolled)(WsWindow& edit, int lines) = nullptr;
    void (*picture_set)(WsWindow& picture, int width, int height,
                        std::span<const std::uint8_t> rgb) = nullptr;
    // The text measure of the wrap count: the width a row of the edit
    // control has and the width a text takes in it, in the same unit
    // (pixels, characters). Without them a line never wraps.
    int (*row_width)(const WsWindow& edit) = nullptr;
    int (*text_width)(const WsWindow& edit, std::string_view text) = nullptr;

    // Focus, capture and menus, after the core's state changed.
    void (*focus_set)(WsWindow* window) = nullptr;
    void (*capture_changed)(WsWindow& window, bool captured) = nullptr;
    void (*menu_set)(WsWindow& main, bool had_menu) = nullptr; // main.menu is the new bar
    void (*menu_drawn)(WsWindow& main) = nullptr;
    // A status field's text changed: main.status[field] is the new text.
    void (*status_changed)(WsWindow& main, int field) = nullptr;
    // An item's check mark changed in the attached bar.
    void (*menu_checked)(WsMenu& menu, const WsMenu::Entry& item) = nullptr;
    // A pop-up of the attached bar (or a pop-up within one) changed after
    // the bar was attached: entries cleared, appended, enabled or greyed.
    // The backend shows `menu`'s entries as they are now.
    void (*menu_changed)(WsMenu& menu) = nullptr;

    // Window geometry: what only the toolkit knows or does. Without them
    // there is no minimum, no placement (get_placement false), no layout
    // (empty, and none taken), dialog units are 2 x 2 pixels and a moved
    // control only has its record changed.
    void (*min_size_set)(WsWindow& main, int outer_width, int outer_height) = nullptr;
    bool (*get_placement)(const WsWindow& main, WindowPlacement& placement) = nullptr;
    void (*set_placement)(WsWindow& main, const WindowPlacement& placement) = nullptr;
    std::string (*get_layout)(const WsWindow& main) = nullptr;
    // The panels over the drawing area (ws_get_covering_panels); without it
    // none.
    std::vector<AreaRect> (*covering_panels)(const WsWindow& main) = nullptr;
    bool (*set_layout)(WsWindow& main, const std::string& layout) = nullptr;
    DialogRect (*map_dialog_rect)(const WsWindow& dialog, DialogRect rect) = nullptr;
    void (*control_moved)(WsWindow& control) = nullptr;

    // The modal chooser: true with the chosen path. Without it every
    // chooser is cancelled.
    bool (*choose_file)(bool save, const FileDialogRequest& request, std::string& path) = nullptr;
    // The first quit message was posted.
    void (*quit_posted)(int code) = nullptr;

    // Answer hooks: when set, their answer replaces the core's own.
    WsWindow* (*focused)() = nullptr;
    int (*line_count)(const WsWindow& edit) = nullptr;
    // What ws_def_window_proc returns for a message other than WM_CLOSE
    // (which the core's destroy cascade handles): the window system's own
    // default processing.
    LResult (*def_window_proc)(WsWindow& window, unsigned message, WParam wparam,
                               LParam lparam) = nullptr;
};

// Defined by the backend linked into the program: exactly one.
const Backend& backend();

// ---------------------------------------------------------------------------
// Records

// Not null and not destroyed.
bool alive(const WsWindow* window);
// The control `id` of a live dialog, or null (also for a destroyed control).
WsWindow* control_of(const WsWindow* dialog, int id);
// The live record whose native object is `native`, or null.
WsWindow* find_native(const void* native);
// A dialog without WS_CHILD is a top-level window owned by its parent.
bool is_owned_popup(const WsWindow& dialog);

// Gives a message to a live window's procedure: the main window's result,
// 1 or 0 for a dialog, 0 for a control or a destroyed window.
LResult deliver(WsWindow* window, unsigned message, WParam wparam, LParam lparam);

// ---------------------------------------------------------------------------
// Input, as a backend reports it: each delivers the message the procedures
// expect.

// A mouse message to the main window: MK_* flags, the client position as
// signed 16-bit values (held at their limits beyond them).
LResult send_mouse(unsigned message, WParam flags, int x, int y);
// The mouse went out of the drawing area: WM_MOUSELEAVE to the main window.
LResult send_mouse_leave();
// A menu pick: WM_COMMAND with the id (notification 0) to the main window.
LResult send_menu_command(unsigned id);
// WM_KEYDOWN or WM_KEYUP with the key code to the main window.
void send_key(unsigned message, unsigned key_code);
// The drawing area's client size (WM_SIZE), a paint request (WM_PAINT), the
// main window's close box (WM_CLOSE).
void send_size(int width, int height);
void send_paint();
void send_close();
// A click on a dialog's push button: WM_COMMAND (id, BN_CLICKED).
void click_button(WsWindow* dialog, int id);
// The user picked item `index` of a combo (-1 for none): the record takes
// it, then WM_COMMAND (id, CBN_SELCHANGE) goes to the dialog.
void pick_combo_item(WsWindow* dialog, int id, int index);
// The same for a list box: WM_COMMAND (id, LBN_SELCHANGE), or (id,
// LBN_DBLCLK) for a double click on the item.
void pick_list_item(WsWindow* dialog, int id, int index, bool double_click);
// The user changed the text of a text box: when it differs from the
// record's, the record takes it and WM_COMMAND (id, EN_CHANGE) goes to the
// dialog. A change the program made itself (ws_set_dlg_item_text), which a
// toolkit may report too, is no change.
void edit_changed(WsWindow* dialog, int id, std::string_view text);
// A character typed on a dialog's control that is no text box: WM_CHAR to
// the dialog's procedure. True when the procedure handled it, and the
// control must not take it.
bool send_char(WsWindow* dialog, char32_t character);
// Esc or the close box of a dialog: WM_COMMAND IDCANCEL.
void cancel_dialog(WsWindow* dialog);
// The toolkit took the capture away: the core forgets it without asking
// the backend to release it.
void capture_lost();
// The wheel turned over the drawing area: WM_MOUSEWHEEL to the main window
// with the rotation (WHEEL_DELTA a notch, held to 16 bits) and the MK_*
// flags in wParam and the screen position in lParam.
LResult send_wheel(WParam flags, int delta, int screen_x, int screen_y);
// A key pressed while the main window or a docked panel has the focus:
// `key` its VK_ code (0 for none), `character` what it types (0 for none),
// with the modifiers held. When a row of the accelerator table matches, the
// main window gets its WM_COMMAND and this returns true: the key is
// consumed. Otherwise false, and the key goes on as a key.
bool translate_accelerator(unsigned key, char32_t character, bool shift, bool control, bool alt);
// A pop-up of the main window's bar is about to open: WM_INITMENUPOPUP.
void send_init_menu_popup(WsMenu* popup);
// A dialog got a new client size: WM_SIZE to its procedure.
void send_dialog_size(WsWindow* dialog, int width, int height);

// ---------------------------------------------------------------------------
// State

// The arguments ws_command_line gives: set by the backend's entry point
// before it calls win_main (none until then, and after reset).
void set_command_line(std::vector<std::string> args);

// The code of the first quit message, once posted.
std::optional<int> quit_code();

// Displayed rows of `text`: each line (split at "\r\n") takes one row at
// least; a line that does not fit breaks after the last space within the
// longest part that fits and the character after it (the space ends the
// row), or inside a word wider than a row, never before its first
// character. The empty line after a final line break counts. `fits` says
// whether a row of text fits; characters are whole UTF-8 sequences.
int wrapped_row_count(std::string_view text, const std::function<bool(std::string_view)>& fits);

// Drops every record, class and menu, the focus, the capture, the quit
// state and the command line.
void reset();

// The test trace (ws_trace) goes to `path` from now on, appended to it; an
// empty path ends it. False, and no trace, when the file cannot be opened.
// For tests: a program traces where QUORBEL_TRACE says.
bool set_trace_file(const std::string& path);

} // namespace core
} // namespace quorbel
