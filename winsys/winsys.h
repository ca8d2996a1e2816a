// The window-system interface: the operations the program needs of the
// window system, in the shape of the calls its procedures are written
// against. Window and dialog procedures take (window, message, wParam,
// lParam) and receive the messages below with the values the procedures
// test for; dialogs are made from templates held as data.
//
// It has no dependencies of its own; any layer from scene/ down may include
// it where it calls the window system (a message box, presenting a frame,
// focus, capture, a control).
//
// Implementations: the toolkit-free core (winsys/core.h) under three
// backends, winsys/wx/ (wxWidgets, on Linux), winsys/win32/ (the Windows
// program's own) and tests/support/ (headless, for tests); and the
// command-line tool's offscreen one, which provides only ws_message_box
// and ws_swap_buffers. The test trace (winsys/trace.cpp) is one for all. Exactly one is linked
// into each program. The implementation owns every window, menu and control
// it hands out; a handle stays valid for the whole run and is seen as
// destroyed once its window goes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

// ---------------------------------------------------------------------------
// Handles and procedure shapes

struct WsWindow; // opaque: a main window, a dialog or a control
struct WsMenu;   // opaque: a menu bar or a pop-up menu
using Window = WsWindow*;
using Menu = WsMenu*;

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// A window procedure returns what the default window procedure returned
// for the message (or its own result where it replaces it).
using WindowProc = LResult (*)(Window window, unsigned message, WParam wparam, LParam lparam);
// A dialog procedure returns true when it handled the message.
using DialogProc = bool (*)(Window dialog, unsigned message, WParam wparam, LParam lparam);

// ---------------------------------------------------------------------------
// Messages, with their Win32 numbers

inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_SIZE = 0x0005; // lParam: client width (low), height (high)
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;   // close box; the default destroys the window
inline constexpr unsigned WM_KEYDOWN = 0x0100; // wParam: key code
inline constexpr unsigned WM_KEYUP = 0x0101;   // wParam: key code
// A character typed while the focus is on a dialog's control that is no
// text box (a button, a combo box, a list): wParam the character (a Unicode
// code point). Given to the dialog's procedure; one it handles reaches the
// control no further. The control itself takes what the procedure leaves.
inline constexpr unsigned WM_CHAR = 0x0102;
inline constexpr unsigned WM_INITDIALOG = 0x0110;
inline constexpr unsigned WM_COMMAND = 0x0111;   // wParam: id (low), notification (high)
inline constexpr unsigned WM_MOUSEMOVE = 0x0200; // wParam: MK_* flags; lParam: x (low), y (high)
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
// No window class has the double-click style: the second press of a double
// click arrives as WM_LBUTTONDOWN / WM_RBUTTONDOWN, never as WM_xBUTTONDBLCLK.
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned WM_RBUTTONUP = 0x0205;
// The mouse left the drawing area: wParam and lParam 0. A backend sends it
// to the main window procedure when the pointer goes out of the drawing
// surface (a Win32 one asks for it with TrackMouseEvent(TME_LEAVE) on the
// first WM_MOUSEMOVE after each leave; the wx one on wxEVT_LEAVE_WINDOW).
// The program only empties its read-out of the county under the mouse on
// it, so one sent during a drag, or once too often, does no harm.
inline constexpr unsigned WM_MOUSELEAVE = 0x02A3;
// The wheel, to the main window while the mouse is over its drawing area:
// wParam's high word is the signed rotation (WHEEL_DELTA per notch, positive
// turned away from the user), its low word the MK_* flags; lParam holds the
// position in screen coordinates, as Win32 gives it. (Win32 sends the wheel
// to the window with the focus: a backend passes it to the main window when
// the mouse is over the drawing area, and lets a panel under the mouse
// scroll itself otherwise.)
inline constexpr unsigned WM_MOUSEWHEEL = 0x020A;
inline constexpr int WHEEL_DELTA = 120;
// Sent to the main window just before one of its menu bar's pop-ups opens:
// wParam is the pop-up's Menu handle, lParam's low word its place in the
// bar. Check marks are set here.
inline constexpr unsigned WM_INITMENUPOPUP = 0x0117;

// Key-state flags of the mouse messages.
inline constexpr WParam MK_LBUTTON = 0x0001;
inline constexpr WParam MK_RBUTTON = 0x0002;
inline constexpr WParam MK_SHIFT = 0x0004;
inline constexpr WParam MK_CONTROL = 0x0008;

// A dialog's WM_SIZE (lParam: its new client width and height in pixels,
// low and high word) comes whenever the window system gives the dialog a new
// size, after it is first laid out too; a procedure that lets a control grow
// with its dialog moves it then (ws_map_dialog_rect, ws_move_window).

// Command ids of dialogs: IDCANCEL arrives as the whole wParam for Esc and
// for the close box of a dialog.
inline constexpr unsigned IDOK = 1;
inline constexpr unsigned IDCANCEL = 2;

// Notification codes (high word of a WM_COMMAND's wParam).
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned CBN_SELCHANGE = 1;
// A list box (LBS_NOTIFY): the user picked an item, or double-clicked one.
inline constexpr unsigned LBN_SELCHANGE = 1;
inline constexpr unsigned LBN_DBLCLK = 2;
// A text box's text was changed by the user (not by the program).
inline constexpr unsigned EN_CHANGE = 0x0300;
// The high word of a WM_COMMAND the main window gets from an accelerator
// (a menu pick has 0 there).
inline constexpr unsigned COMMAND_FROM_ACCELERATOR = 1;

// Key codes of WM_KEYDOWN / WM_KEYUP used by the program and its tests.
inline constexpr unsigned VK_TAB = 0x09;
inline constexpr unsigned VK_RETURN = 0x0D;
inline constexpr unsigned VK_ESCAPE = 0x1B;
inline constexpr unsigned VK_PRIOR = 0x21; // Page Up
inline constexpr unsigned VK_NEXT = 0x22;  // Page Down
inline constexpr unsigned VK_HOME = 0x24;
inline constexpr unsigned VK_UP = 0x26;
inline constexpr unsigned VK_ADD = 0x6B;      // + of the number pad
inline constexpr unsigned VK_SUBTRACT = 0x6D; // - of the number pad
// Letters and digits are their upper-case ASCII codes ('O', '5').

// Show commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

// ---------------------------------------------------------------------------
// Word helpers

constexpr unsigned lo_word(std::uintptr_t v) {
    return static_cast<unsigned>(v & 0xFFFFu);
}
constexpr unsigned hi_word(std::uintptr_t v) {
    return static_cast<unsigned>((v >> 16) & 0xFFFFu);
}
// The signed 16-bit x and y of a position in lParam (negative left of or
// above the client area while the mouse is captured).
constexpr std::int16_t get_x_lparam(LParam l) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(l & 0xFFFF));
}
constexpr std::int16_t get_y_lparam(LParam l) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((l >> 16) & 0xFFFF));
}
constexpr LParam make_lparam(int low, int high) {
    return static_cast<LParam>(
        static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16));
}
constexpr WParam make_wparam(unsigned low, unsigned high) {
    return static_cast<WParam>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}

// The UTF-8 form of a character of WM_CHAR: the program's texts are UTF-8.
inline std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Styles, with their Win32 values. The backends read the ones they can show;
// the rest are kept so a template reads as the resources define it.

// Window styles.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
inline constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
// Dialog styles.
inline constexpr std::uint32_t DS_SETFONT = 0x0040;
inline constexpr std::uint32_t DS_MODALFRAME = 0x0080;
inline constexpr std::uint32_t DS_CENTER = 0x0800;
// Extended styles.
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x0080;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x0200;
// Static controls.
inline constexpr std::uint32_t SS_LEFT = 0x0000;
inline constexpr std::uint32_t SS_CENTER = 0x0001;
inline constexpr std::uint32_t SS_RIGHT = 0x0002;
inline constexpr std::uint32_t SS_BITMAP = 0x000E;
inline constexpr std::uint32_t SS_CENTERIMAGE = 0x0200;
inline constexpr std::uint32_t SS_SUNKEN = 0x1000;
// Buttons.
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0000;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001;
inline constexpr std::uint32_t BS_GROUPBOX = 0x0007;
inline constexpr std::uint32_t BS_NOTIFY = 0x4000;
// Combo boxes.
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003;
inline constexpr std::uint32_t CBS_SORT = 0x0100;
// Edit controls.
inline constexpr std::uint32_t ES_MULTILINE = 0x0004;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr std::uint32_t ES_READONLY = 0x0800;
// List boxes.
inline constexpr std::uint32_t LBS_NOTIFY = 0x0001;

// ---------------------------------------------------------------------------
// Dialog templates as data

// A rectangle in dialog units (horizontal: a quarter of the font's average
// character width; vertical: an eighth of its height).
struct DialogRect {
    std::int16_t x, y, cx, cy;
};

enum class ControlKind : std::uint8_t {
    static_text, // a label; SS_CENTER / SS_RIGHT / SS_CENTERIMAGE / SS_SUNKEN
    push_button, // BS_DEFPUSHBUTTON makes it the default (Enter) button
    group_box,   // a frame with a caption around other controls
    combo_box,   // drop-down list (CBS_DROPDOWNLIST); cy is the height dropped down
    edit,        // ES_MULTILINE | ES_READONLY with WS_VSCROLL: a read-only text log; without
                 // them a one-line text box the user types in (ES_AUTOHSCROLL, EN_CHANGE)
    picture,     // a picture given at run time by ws_set_picture; SS_CENTERIMAGE centres it
    list_box,    // a list of items always open, one of them selected (LBS_NOTIFY: LBN_*)
};

struct ControlTemplate {
    ControlKind kind;
    std::uint16_t id;
    const char* text; // initial text ("" for none)
    DialogRect rect;
    std::uint32_t style; // WS_*, SS_*, BS_*, CBS_*, ES_* as they apply
};

// Where a dialog lives on screen: docked as a panel of the main window
// (with a caption and a close box), or a pop-up centred on it.
enum class DialogPlacement : std::uint8_t {
    dock_top,     // a strip across the top of the drawing area
    dock_left,    // a column at the left of the drawing area
    dock_bottom,  // a strip under the drawing area
    popup_centred // a separate window owned by the main window
};

struct DialogTemplate {
    std::uint16_t id;
    const char* caption;
    DialogRect rect;        // position and size of the client area
    std::uint32_t style;    // WS_VISIBLE: shown when created
    std::uint32_t ex_style; // WS_EX_*
    const char* font_face;  // as the resources name it; backends use the system's dialog font
    std::uint16_t font_points;
    DialogPlacement placement;
    std::span<const ControlTemplate> controls;
};

// ---------------------------------------------------------------------------
// Main window

struct WindowClass {
    const char* name;
    WindowProc proc;
    std::uint32_t style; // class styles (CS_*); the Win32 backend registers the class with them
};

// Registers a class of top-level window; false when the name is taken.
bool ws_register_class(const WindowClass& window_class);

// Creates the one top-level window of class `class_name` with the title and
// outer size given, a menu-less frame around a drawing surface (RGBA,
// double-buffered, with a depth buffer) and its rendering context, which is
// current from ws_show_window on for the whole run. Not yet visible.
Window ws_create_main_window(const char* class_name, const char* title, std::uint32_t style,
                             int outer_width, int outer_height);

// The window made by ws_create_main_window (null before and after).
Window ws_main_window();

// The default window procedure: WM_CLOSE destroys the window (and returns
// 0); every other message gets the window system's default processing and
// its result (DefWindowProcW's on Win32; 0 where a toolkit has none).
LResult ws_def_window_proc(Window window, unsigned message, WParam wparam, LParam lparam);

// Paint validation inside WM_PAINT.
void ws_begin_paint(Window window);
void ws_end_paint(Window window);

// Makes no rendering context current and deletes the main window's context
// and drawing surface. Nothing may be drawn afterwards.
void ws_release_gl_context();

// Presents the frame drawn into the back buffer of the main drawing surface.
void ws_swap_buffers();

// How many physical pixels of the drawing surface one pixel of the desktop's
// own measure spans (1 on an ordinary screen, 2 on a HiDPI one): sizes and
// mouse positions of the drawing area always come in physical pixels, and
// what the program draws as text is drawn this many times larger, so that
// it reads as the desktop's own text does. At least 1.
float ws_drawing_scale();

// Lets the window system finish laying out the shown main window and its
// panels, and calls `laid_out` once, as soon as the drawing area has the
// size it keeps (its size report delivered), so that a frame drawn then is
// shown at that size; returns after that call. A toolkit that lays windows
// out later than it is asked to (GTK, from its event loop) runs its events
// here, with a time limit, and calls it when it first paints the drawing
// area at that size; where layout is done at once (Win32) it is called
// straight away.
void ws_finish_layout(Window main, void (*laid_out)());

// The smallest outer size the user can give the main window (Win32: the
// backend answers WM_GETMINMAXINFO, 0x0024, with it). A window smaller than
// that grows to it.
void ws_set_min_window_size(Window main, int outer_width, int outer_height);

// Where the main window is: its outer rectangle in screen pixels while it
// is neither maximised nor minimised (Win32: rcNormalPosition of
// GetWindowPlacement), and whether it is maximised.
struct WindowPlacement {
    int x, y, width, height;
    bool maximized;
};
bool ws_get_window_placement(Window main, WindowPlacement& placement);
// Moves and sizes the main window (Win32: SetWindowPlacement). A rectangle
// that lies off every screen is moved onto the nearest one; a size below
// the minimum grows to it.
void ws_set_window_placement(Window main, const WindowPlacement& placement);

// The arrangement of the docked panels (which edge or floating, their sizes,
// their order), as a text whose form is the backend's own, for keeping
// between runs. Restoring one changes no panel's visibility: that stays
// the program's. False, and nothing changed, for a text the backend does not
// take (another backend's, a damaged one). A backend whose panels cannot be
// rearranged gives an empty text and takes none.
std::string ws_get_panel_layout(Window main);
bool ws_set_panel_layout(Window main, const std::string& layout);

// A rectangle of the drawing area, in its pixels: (0, 0) is its top left
// corner, y grows downwards.
struct AreaRect {
    int x, y, width, height;
};

// The visible docked panels of the main window that stand over its drawing
// area and hide what is drawn under them, each as the part of the drawing
// area it covers (Win32, where the panels are child windows in the client
// area); none where the panels stand beside the drawing area (wx) or there
// is no main window. For placing what must be seen (the start view, a
// chart, a legend) where nothing covers it.
std::vector<AreaRect> ws_get_covering_panels();

// ---------------------------------------------------------------------------
// Status bar

// The main window has a status bar along its bottom edge, made with the
// window and outside the drawing area: the size reports (WM_SIZE) give the
// drawing area without it. It holds STATUS_FIELDS fields of one line of
// plain text each (UTF-8, no mnemonics: an "&" shows as it is), empty at
// first; the program alone writes them, through ws_set_status_text, and the
// user never edits them. Field 0 is the county under the mouse (empty when
// none), field 1 what the map counts; a text can be longer than the bar is
// wide. A backend shows every field across as much width as it can and
// cuts a text too long for it at its end, showing the whole text on demand
// where its toolkit can (a tooltip). The wx backend gives each field a row
// of its own under the drawing area and the Info panel; a Win32 one can use
// one status window (STATUSCLASSNAMEA) of STATUS_FIELDS parts, SB_SETTEXTA
// for each field, and take its height off the client area it reports.
// Writing a field draws nothing in the drawing area and sends no message to
// the program.
inline constexpr int STATUS_FIELDS = 2;

// Sets the text of status field `field` (0 to STATUS_FIELDS - 1) of the main
// window; false, and nothing changes, without a main window or for a field
// outside that range. The backend is told only when the text changes.
bool ws_set_status_text(int field, const char* text);
// The text of a status field; empty for a field outside the range or without
// a main window.
std::string ws_get_status_text(int field);

// ---------------------------------------------------------------------------
// Windows and dialogs

// Creates a modeless dialog from `tmpl`, a child of (or, for a pop-up,
// owned by) `parent`. `proc` receives WM_INITDIALOG (lParam = init_param)
// before this returns, then WM_COMMAND for its controls: BN_CLICKED for a
// button click, CBN_SELCHANGE when the user picks a combo item, and the
// whole wParam IDCANCEL for Esc and the close box. Shown at once when the
// template has WS_VISIBLE.
Window ws_create_dialog(const DialogTemplate& tmpl, Window parent, DialogProc proc,
                        LParam init_param);

// SW_SHOW or SW_HIDE, for the main window, a dialog or a control alike; a
// window already in that state stays as it is.
void ws_show_window(Window window, int command);
bool ws_is_window_visible(Window window);

// Destroys a dialog or the main window, in the window system's order: the
// pop-ups the window owns are destroyed first, then WM_DESTROY goes to the
// window and after it to each child dialog still alive (which all still
// exist while the window handles it). Destroying the main window so takes
// every dialog still alive with it.
void ws_destroy_window(Window window);

// Delivers a message to a window's procedure at once and returns its result
// (for a dialog: 1 when its procedure handled it, else 0).
LResult ws_send_message(Window window, unsigned message, WParam wparam, LParam lparam);

// The control `id` of a dialog, or null; a destroyed dialog has none.
Window ws_get_dlg_item(Window dialog, int id);

// Control texts. For an edit control lines are separated by "\r\n"; a
// one-line text box gets its caret after the text set, so what the user
// types next goes on from there, and reports no EN_CHANGE for it.
bool ws_set_dlg_item_text(Window dialog, int id, const char* text);
std::string ws_get_dlg_item_text(Window dialog, int id);

// Drop-down combo boxes. None of these delivers CBN_SELCHANGE: only a pick
// by the user does.
void ws_combo_reset(Window dialog, int id);
int ws_combo_add(Window dialog, int id, const char* text);     // the new item's index
void ws_combo_set_selection(Window dialog, int id, int index); // -1 for none
int ws_combo_get_selection(Window dialog, int id);             // -1 for none
int ws_combo_count(Window dialog, int id);

// List boxes, as the combo boxes are. None of these delivers a
// notification: only the user's pick (LBN_SELCHANGE) or double click
// (LBN_DBLCLK) does. A list keeps the selected item in view.
void ws_list_reset(Window dialog, int id);
int ws_list_add(Window dialog, int id, const char* text);     // the new item's index
void ws_list_set_selection(Window dialog, int id, int index); // -1 for none
int ws_list_get_selection(Window dialog, int id);             // -1 for none
int ws_list_count(Window dialog, int id);

// Multi-line edit controls: the number of displayed lines (a wrapped line
// counts once per row it takes; the empty line after a final line break
// counts as one), and scrolling by characters and lines.
int ws_edit_line_count(Window dialog, int id);
void ws_edit_line_scroll(Window dialog, int id, int chars, int lines);

// A dialog-unit rectangle of `dialog` in its client pixels (Win32:
// MapDialogRect), and a control's new place and size in them (MoveWindow).
DialogRect ws_map_dialog_rect(Window dialog, DialogRect rect);
void ws_move_window(Window control, int x, int y, int width, int height);

// A picture control's image: width x height RGB pixels, bottom row first.
// Pixels that do not fill the size given are refused; the old image stays.
void ws_set_picture(Window dialog, int id, int width, int height,
                    std::span<const std::uint8_t> rgb);

// ---------------------------------------------------------------------------
// Focus and mouse capture

// A one-line text box that takes the focus has its caret after its text
// and nothing selected, so typing goes on from what is there.
void ws_set_focus(Window window);
Window ws_get_focus();
// Capture is kept balanced: capturing again while captured, or releasing
// when nothing is captured, does nothing.
void ws_set_capture(Window window);
void ws_release_capture();
Window ws_get_capture();

// ---------------------------------------------------------------------------
// Menus

// A menu text marks its mnemonic with "&" before the letter ("&File": Alt+F
// opens that pop-up, F picks the item while its pop-up is open), as both
// toolkits read it; "&&" is one "&" shown. The menu shows the text without
// the marks, the mnemonic underlined.
constexpr char menu_mnemonic(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        const char c = text[i + 1];
        if (c != '&') return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        ++i;
    }
    return 0;
}
inline std::string menu_text_shown(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

Menu ws_create_menu();
void ws_append_menu_item(Menu menu, unsigned id, const char* text);
void ws_append_menu_popup(Menu bar, Menu popup, const char* text);
// Attaches the bar to the window; the client area shrinks and a WM_SIZE
// follows.
void ws_set_menu(Window window, Menu bar);
void ws_draw_menu_bar(Window window);

// An item with its shortcut shown beside it, right-aligned (Win32: the text
// after a tab, "Load Data..\tCtrl+O"); the shortcut itself comes from the
// accelerator table.
void ws_append_menu_item(Menu menu, unsigned id, const char* text, const char* shortcut);
// A line between two groups of items (Win32: MF_SEPARATOR).
void ws_append_menu_separator(Menu menu);
// A pop-up within a pop-up (Win32: AppendMenuW with MF_POPUP, as for the
// bar): ws_append_menu_popup with a pop-up as `bar`.
// Takes every entry out of `menu`. What is appended to a menu of the
// attached bar after this (or after the bar was attached) shows at once:
// for a pop-up whose items change while the program runs, such as a list
// of recent files.
void ws_clear_menu(Menu menu);
// Enables or greys out item `id` of `menu` or of any pop-up of it (Win32:
// EnableMenuItem with MF_GRAYED); a greyed item sends no command. Items
// start enabled.
void ws_enable_menu_item(Menu menu, unsigned id, bool enabled);
bool ws_is_menu_item_enabled(Menu menu, unsigned id);
// Sets or clears the check mark of item `id` of `menu` or of any pop-up of
// it (Win32: CheckMenuItem with MF_CHECKED 0x0008 or MF_UNCHECKED). An
// item given a check state before its bar is attached keeps a place for
// the mark, as toolkits that tell check items from plain ones need.
void ws_check_menu_item(Menu menu, unsigned id, bool checked);
bool ws_is_menu_item_checked(Menu menu, unsigned id);

// ---------------------------------------------------------------------------
// Keyboard accelerators (Win32: an ACCEL table, CreateAcceleratorTableA and
// TranslateAcceleratorA in the message loop, before the panels' dialog
// keyboard handling)

inline constexpr std::uint8_t FVIRTKEY = 0x01; // `key` is a VK_ code, else a character
inline constexpr std::uint8_t FSHIFT = 0x04;
inline constexpr std::uint8_t FCONTROL = 0x08;
inline constexpr std::uint8_t FALT = 0x10;

struct Accelerator {
    std::uint8_t flags; // FVIRTKEY with the modifiers that must be held, or 0
    std::uint16_t key;  // a VK_ code, or the character typed ('+')
    std::uint16_t command;
};

// Makes `table` the accelerators of the main window and its panels (a copy
// is kept). A key pressed while the main window or one of its docked
// panels has the keyboard focus that matches a row reaches no window as a
// key; the main window gets WM_COMMAND with the row's command and
// COMMAND_FROM_ACCELERATOR instead. A FVIRTKEY row matches its key with
// exactly its modifiers held; a character row matches that character typed
// without Ctrl or Alt, whatever keys typed it.
void ws_set_accelerators(Window main, std::span<const Accelerator> table);

// ---------------------------------------------------------------------------
// Message boxes and file choosers

// A message box with no owner window and one OK button. The caller waits
// for the answer while the box's own loop goes on delivering every other
// window's messages: the main window and the panels keep working, and a
// command they start runs inside this call (Win32: MessageBoxA with no
// owner). A caller that must not be re-entered so guards itself.
void ws_message_box(const char* text, const char* caption);
// A question with Yes and No buttons, shown the same way; true for Yes.
bool ws_ask_yes_no(const char* text, const char* caption);
// One line on standard error about something that stops nothing and asks
// for no answer (a picture not shown, a legend without its font): the
// program's name, then the text. The viewer writes "quorbel: TEXT"; the
// command-line tool's render program its own warning line.
void ws_warning(const char* text);
// Closes every open message box at once, each as if answered OK or No; the
// calls that showed them return, innermost first. For ending the program
// while one is open. (Win32: the backend finds the boxes of its thread, the
// windows of class "#32770" that MessageBoxA made, with EnumThreadWindows,
// and sends each WM_COMMAND IDOK, or IDNO for a question.)
void ws_close_message_boxes();

struct FileDialogRequest {
    Window owner;               // disabled while the chooser is open
    std::string initial_dir;    // folder the chooser opens in
    std::string filter_label;   // the one entry of the type list, such as ".lto"
    std::string filter_pattern; // the files it lists, such as "*.lto"
    bool overwrite_prompt;      // save: ask before an existing file is chosen
};

// Modal choosers; true with the chosen full path, false when cancelled.
bool ws_get_open_file_name(const FileDialogRequest& request, std::string& path);
bool ws_get_save_file_name(const FileDialogRequest& request, std::string& path);

// ---------------------------------------------------------------------------
// Process

// The program's entry, defined by the program and called by a backend's
// own entry point once the window system is ready, as a Win32 program's
// WinMain is; returns the exit code.
int win_main();

// Defined by the program too: a backend whose toolkit needs a display calls
// it with the raw arguments (after the program's name) before it starts the
// toolkit, so that what needs no window (--version, --help) works without
// one. True, with the exit code, when the program ends there; win_main
// handles the same arguments when it is not called.
bool win_early_exit(const std::vector<std::string>& args, int& exit_code);

// The arguments the program was started with, after its own name, as UTF-8
// texts, with the toolkit's own options (such as GTK's --display) taken
// out; a Win32 program's command line, split into words. The backend's
// entry point sets them (core::set_command_line) before it calls win_main.
const std::vector<std::string>& ws_command_line();

// The working directory; an empty text when it cannot be read.
std::string ws_get_current_directory();
bool ws_set_current_directory(const std::string& path);

// Nothing to set up on the platforms we run on; kept for the start-up order.
void ws_init_common_controls();

// ---------------------------------------------------------------------------
// Test trace
//
// When the environment variable QUORBEL_TRACE names a file at start-up, the
// window system and the program append one line to it for each event an
// end-to-end test waits for, written whole and flushed at once, so that a
// script can wait for the line instead of for a time. On Linux /dev/fd/N
// names a descriptor the program inherited. A file that cannot be opened
// is reported with one line on standard error and the program runs
// untraced. Without the variable nothing is written and nothing formatted:
// callers that build a line first ask ws_tracing().
//
// A line is an event's name and its words, separated by single spaces; a
// text is written in double quotes with \" \\ \n \r \t and \xHH for other
// control bytes (ws_trace_text). The events, and who writes them:
//   laid-out WxH at X,Y   the main window's outer size and place, once
//                         start-up has shown it there and its panes are
//                         laid out, and again after each size or place the
//                         user or the window manager gives it (backends)
//   scrolled dialog ID X,Y of MX,MY   a docked panel scrolled: where its view
//                         starts and the farthest it can, in pixels (wx)
//   view zoom=Z pitch=P yaw=Y target=X,Y,Z   the camera of a frame drawn,
//                         before the frame line that presents it (scene)
//   frame WxH             a frame presented in the drawing area, already on
//                         the screen (backends' ws_swap_buffers)
//   painted PART          what the toolkit draws of a part (its texts and
//                         controls) is on the screen with every change made
//                         before the line: status (the status bar), dialog
//                         ID (a panel or dialog) or box "CAPTION" (wx
//                         backend)
//   active NAME           a top-level window got the keyboard (once the
//   inactive NAME         toolkit's own focus handling is done), or lost
//                         it: main, box "CAPTION", chooser or dialog ID
//                         (backends)
//   menu-opened "TEXT"    a pop-up of the menu bar opened (wx backend)
//   shown dialog ID       a panel or dialog was shown, or hidden (core)
//   hidden dialog ID
//   status FIELD "TEXT"   a status field changed (core)
//   capture main          the mouse captured (a button pressed over the
//   capture released      map), or let go (core)
//   box-shown "CAPTION" "TEXT"   a message box or question is shown (backends)
//   box-closed "CAPTION" ok|yes|no   and answered
//   chooser-shown open|save      a file chooser is open (it has the keyboard),
//   chooser-selected "PATH"      has taken in a name typed or picked (wx:
//                                an Enter before that is passed over),
//   chooser-closed "PATH"|cancelled   and closed with the path chosen or
//                                none (backends)
//   combo-dropped ID      a combo box's list dropped, or closed (wx backend)
//   combo-closed ID
//   scene COUNT "SELECTION"   the scene rebuilt: the state's matches and
//                         what is counted, as the status bar says it (shell)
//   chart MODE SOURCE     the chart display set: 0 to 3, and none, supplied
//                         or drawn (scene)
//   report ROW            a county's report appended to the Info panel (view)
//   settings-written "PATH"   the settings file written whole (shell)
bool ws_tracing();
void ws_trace(std::string_view line);
// `text` as a trace line writes a text: quoted and escaped.
std::string ws_trace_text(std::string_view text);

// Runs the message loop until ws_post_quit_message; returns its code. Dialog
// keyboard handling (Tab, Enter, Esc in a panel) is done by the toolkit; on
// Win32 each message is offered to the dialogs first (IsDialogMessageW), in
// the order they were created, which start-up makes Demographics, Question,
// Info, About.
int ws_run_message_loop();
void ws_post_quit_message(int code);

} // namespace quorbel
