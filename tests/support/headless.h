// The headless window system: a backend of winsys/winsys.h for tests, with
// no window of its own. The records, messages and control state are the
// window system's own core (winsys/core.h), the same the wx backend runs on;
// this backend adds what a test needs: every message given to a procedure is
// logged; message boxes are logged instead of shown; file choosers and
// yes/no questions answer from a script; the edit control measures text
// with a fixed-width model; OpenGL renders through the offscreen context
// (scene/offscreen.h) into a buffer the size of the client area, so
// build_scene and draw_frame run for real and frames can be read.
//
// The functions below drive the program the way the wx backend does: mouse
// input to the main window procedure with MK_* flags and client positions,
// menu picks as WM_COMMAND, combo picks as CBN_SELCHANGE, button clicks as
// BN_CLICKED, the close box of a panel and Esc in a pop-up as IDCANCEL, size changes as
// WM_SIZE then WM_PAINT.
//
// It writes the test trace (winsys.h) as the real backends do: laid-out when
// the window is shown or placed, frame, box-shown and box-closed,
// chooser-shown and chooser-closed.
//
// Owns its logs, scripts and GL context; reset() drops them and the core's
// records. One test at a time, on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "winsys/winsys.h"

namespace quorbel::headless {

// The main window's frame, caption and menu bar, in pixels: the client
// area is the outer size less these. The status bar takes no room here: its
// texts are the core's (ws_get_status_text).
inline constexpr int FRAME_WIDTH = 16;
inline constexpr int FRAME_HEIGHT = 39;
inline constexpr int MENU_BAR_HEIGHT = 20;
// Characters per displayed row of an edit control unless set_wrap_width
// says otherwise.
inline constexpr int DEFAULT_WRAP_WIDTH = 64;
// Pixels of a dialog unit, across and down.
inline constexpr int DIALOG_UNIT_X = 2;
inline constexpr int DIALOG_UNIT_Y = 2;
// The panel layout texts this backend takes begin so; it starts with
// START_LAYOUT.
inline constexpr const char* LAYOUT_PREFIX = "headless-layout:";
inline constexpr const char* START_LAYOUT = "headless-layout:start";

// Drops every window, menu and registered class, the GL context, the logs
// and the scripts.
void reset();

// ---- What happened

struct LoggedMessage {
    Window window;
    unsigned message;
    WParam wparam;
    LParam lparam;
};
// Every message given to a window or dialog procedure, in order.
const std::vector<LoggedMessage>& messages();
void clear_messages();
// The messages of one number given to `window`.
std::vector<LoggedMessage> messages_to(Window window, unsigned message);

struct LoggedBox {
    std::string text;
    std::string caption;
    bool question; // a yes/no question rather than an OK box
};
const std::vector<LoggedBox>& message_boxes();
void clear_message_boxes();

// The window-system calls of note, in order, one word each with its
// argument where it has one: the core's ("register_class mainw",
// "create_main_window", "show_main", "hide_main", "create_dialog 106",
// "destroy_dialog 106", "destroy_main", "set_capture", "release_capture",
// "set_menu", "draw_menu_bar", "get_current_directory", "post_quit 0") and
// this backend's ("gl_current", "swap", "begin_paint", "end_paint",
// "release_gl_context", "init_common_controls", "message_loop").
const std::vector<std::string>& calls();
void clear_calls();

int frames_presented();

// ---- Scripts for the modal choosers

struct FileDialogCall {
    bool save;
    FileDialogRequest request;
};
// The next chooser returns `path`, or is cancelled for nothing. A chooser
// with no scripted answer left is cancelled.
void script_file_choice(std::optional<std::string> path);
const std::vector<FileDialogCall>& file_dialogs();
// The next yes/no question gets `answer`; unscripted questions get No.
void script_answer(bool answer);
// While the next message box or question is open, `work` runs, as clicks
// in the other windows do while a real box waits. A box that
// ws_close_message_boxes closed meanwhile answers No.
void while_next_box_open(std::function<void()> work);
int open_message_boxes();

// ---- Panels over the drawing area

// What ws_get_covering_panels answers from now on (none at first), as a
// backend whose panels stand over the drawing area would.
void set_covering_panels(std::vector<AreaRect> panels);

// ---- The edit control's wrap model

void set_wrap_width(int columns);
// Displayed rows of `text` at `columns` characters a row, by the core's
// wrap count: each line (split at "\r\n") takes at least one row; a line
// wider than a row breaks after the last space that fits, or at the row's
// width when a word is wider.
int wrapped_line_count(const std::string& text, int columns);

// ---- Input, delivered as the wx backend delivers it

// A mouse message to the main window procedure; returns its result.
LResult mouse(unsigned message, WParam flags, int x, int y);
// The mouse goes out of the drawing area: WM_MOUSELEAVE.
LResult mouse_leave();
// The wheel turned by `delta` (WHEEL_DELTA a notch) over the drawing area.
LResult wheel(int delta, WParam flags = 0);
// A menu pick: WM_COMMAND with the id to the main window procedure.
LResult menu_command(unsigned id);
// New client size of the drawing area: WM_SIZE, then WM_PAINT.
void resize(int width, int height);
void paint();
// A key pressed and released in the window that has the focus. In a
// dialog (or one of its controls) the dialog handling takes it: Esc sends
// IDCANCEL in a pop-up and does nothing in a docked panel, Enter clicks the default button (or
// sends IDOK), Tab moves the focus; nothing reaches the main window. Otherwise the main window gets
// WM_KEYDOWN and WM_KEYUP. A key the accelerator table has goes to the
// main window as its command instead, wherever the focus is.
void key(unsigned key_code);
// The same with the character the key types and the modifiers held; a
// character with no key code (0) is matched against the accelerators, then
// typed: into the text box that has the focus (its text grows by it, and
// EN_CHANGE follows), or, on another control of a dialog, given to the
// dialog as WM_CHAR.
void press(unsigned key_code, char32_t character, bool shift, bool control);
void type_character(char32_t character);
// Each character of `text` (UTF-8) typed in turn.
void type_text(const std::string& text);
// The user replaces the whole text of a text box (selects it and types):
// EN_CHANGE when it differs.
void replace_edit_text(Window dialog, int id, const std::string& text);
// The user opens a pop-up of the menu bar: WM_INITMENUPOPUP. False when the
// bar has no pop-up of that text.
bool open_menu(const std::string& popup);
// The window system gives a dialog a new client size: WM_SIZE to it.
void resize_dialog(Window dialog, int width, int height);
// The user clicks a push button: WM_COMMAND (id, BN_CLICKED).
void click_button(Window dialog, int id);
// The user picks item `index` of a combo: the selection changes, then
// WM_COMMAND (id, CBN_SELCHANGE).
void choose_combo_item(Window dialog, int id, int index);
// The user picks item `index` of a list box (LBN_SELCHANGE), or
// double-clicks it (the selection changes, then LBN_DBLCLK).
void choose_list_item(Window dialog, int id, int index, bool double_click = false);
// Esc or the close box of a dialog: WM_COMMAND IDCANCEL.
void cancel_dialog(Window dialog);
// The main window's close box: WM_CLOSE to the main window procedure.
void close_main_window();

// The arguments ws_command_line gives the program (none after reset).
void set_command_line(std::vector<std::string> args);

// What ws_drawing_scale answers (1 after reset): a HiDPI screen's 2.
void set_drawing_scale(float scale);

// Work for ws_run_message_loop: each item runs in turn until the quit
// message is posted. A loop that runs out of work returns -1 (a real one
// would wait).
void queue(std::function<void()> work);

// ---- State

int client_width();
int client_height();
std::optional<int> quit_code();
bool is_destroyed(Window window);
bool gl_context_released();
bool has_menu(Window window);

struct MenuItemView {
    std::string popup;           // text of the pop-up it is in, as shown
    unsigned id;                 // 0 for a pop-up within the pop-up
    std::string text;            // as shown: without the mark of its mnemonic
    char mnemonic;               // the marked letter, upper-case; 0 for none
    std::string shortcut;        // empty for none
    std::optional<bool> checked; // none: never given a check state
    bool enabled;
};
// The menu bar of the main window: pop-up texts in bar order, and every item
// in order (separators left out); a pop-up within a pop-up is an item of id 0
// followed by its own items, whose `popup` is its text. Texts are as the
// menu shows them, and the functions that take a pop-up's text take it so.
std::vector<std::string> menu_popups();
// The mnemonic letters of the bar's pop-ups, in bar order.
std::string menu_popup_mnemonics();
std::vector<MenuItemView> menu_items();
// The item ids of one pop-up, in the groups its separators make (0 for a
// pop-up within it).
std::vector<std::vector<unsigned>> menu_groups(const std::string& popup);
// The pop-up of that text, in the bar or within one of its pop-ups.
Menu menu_popup(const std::string& popup);

// The minimum outer size the program set (0 x 0 for none).
int min_window_width();
int min_window_height();

struct PixelRect {
    int x, y, width, height;
};
// Where ws_move_window last put a control (all 0 before), or nothing.
std::optional<PixelRect> moved_rect(Window dialog, int id);

struct ControlView {
    ControlKind kind;
    int id;
    std::string text;
    std::vector<std::string> items;
    int selection;
    int top_line; // first displayed row of an edit control
    std::uint32_t style;
    DialogRect rect;
    int picture_width;
    int picture_height;
};
// A snapshot of a dialog's control, or nothing.
std::optional<ControlView> control(Window dialog, int id);
std::vector<int> control_ids(Window dialog);
const DialogTemplate* dialog_template(Window dialog);
Window parent_of(Window window);

// The last presented frame: RGBA bytes, bottom row first, client size.
const std::vector<std::uint8_t>& presented_pixels();
// R, G, B, A of pixel (x, y) of the last presented frame, y counted from the
// top of the client area as mouse positions are.
std::uint32_t presented_pixel(int x, int y);

} // namespace quorbel::headless
