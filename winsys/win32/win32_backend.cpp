// The Win32 window system: the core's records (winsys/core.h) backed by
// real windows. The program's class is registered with one forwarding
// window procedure, which finds the record of its window (mapped in
// WM_NCCREATE) and gives it every message unchanged, so the program's
// window procedure sees what Win32 sends and ends with DefWindowProcW's
// result. Dialogs are made from in-memory DLGTEMPLATEs as modeless
// dialogs; their forwarding procedure turns the controls' notifications
// into the core's input calls. The core's hooks write every change the
// program makes into the real controls.
//
// Owns the main window's device context and its WGL context (current from
// creation for the whole run), the menu handles, the banner bitmaps, and
// the list of dialogs the message loop offers each message to.
#include "winsys/win32/win32_backend.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "winsys/core.h"
#include "winsys/win32/dialog_template.h"
#include "winsys/win32/hidden_window.h"
#include "winsys/win32/wide_text.h"

namespace quorbel {
namespace {

struct Native {
    HINSTANCE instance = nullptr;
    int show_command = SW_SHOW; // the entry point's, for the first show of the main window
    bool main_shown = false;
    HWND main = nullptr;
    HDC main_dc = nullptr; // the main window's own (CS_OWNDC), kept for the whole run
    // The drawing surface: a pop-up window that is never shown, as large
    // as the screen, with the OpenGL context.
    HWND surface = nullptr;
    HDC surface_dc = nullptr;
    int surface_width = 0;
    int surface_height = 0;
    HGLRC context = nullptr;
    std::vector<std::uint8_t> frame; // the pixels of the last presented frame
    PAINTSTRUCT paint{};
    // Dialogs in the order they were made: the order the message loop
    // offers them each message in.
    std::vector<HWND> dialogs;
    // Picture controls and the bitmap each shows (deleted when replaced or
    // when the control goes).
    std::vector<std::pair<HWND, HBITMAP>> pictures;
    HWND status = nullptr;             // the status window along the bottom edge
    bool tracking_leave = false;       // TrackMouseEvent asked for the next WM_MOUSELEAVE
    int min_width = 0, min_height = 0; // the main window's smallest outer size
    // The attached bar's menus and their records, for WM_INITMENUPOPUP and
    // check marks.
    std::vector<std::pair<HMENU, WsMenu*>> menus;
    // The open message boxes, newest last, and whether each asks Yes or No.
    struct Box {
        HWND hwnd;
        bool yes_no;
    };
    std::vector<Box> boxes;
    int box_coming = 0; // 1: an OK box, 2: a Yes/No box is being made
    HHOOK box_hook = nullptr;
};

Native& native() {
    static Native n;
    return n;
}

HINSTANCE instance() {
    Native& n = native();
    if (n.instance == nullptr) n.instance = GetModuleHandleW(nullptr);
    return n.instance;
}

HWND hwnd_of(const WsWindow& w) {
    return static_cast<HWND>(w.native);
}

// Forgets the dialogs and pictures whose windows are gone.
void forget_destroyed() {
    Native& n = native();
    std::erase_if(n.dialogs, [](HWND h) { return !IsWindow(h); });
    std::erase_if(n.pictures, [](const std::pair<HWND, HBITMAP>& p) {
        if (IsWindow(p.first)) return false;
        DeleteObject(p.second);
        return true;
    });
}

// The status window's height, 0 without one.
int status_height() {
    HWND status = native().status;
    if (status == nullptr || !IsWindowVisible(status)) return 0;
    RECT r{};
    GetWindowRect(status, &r);
    return r.bottom - r.top;
}

// The drawing area: the client area above the status bar.
RECT drawing_area() {
    RECT r{};
    if (native().main != nullptr) GetClientRect(native().main, &r);
    r.bottom = std::max(r.top, r.bottom - status_height());
    return r;
}

// The status bar's two fields share its width.
void set_status_parts() {
    Native& n = native();
    if (n.status == nullptr || n.main == nullptr) return;
    RECT client{};
    GetClientRect(n.main, &client);
    int edges[STATUS_FIELDS] = {client.right / 2, -1};
    SendMessageW(n.status, SB_SETPARTS, STATUS_FIELDS, reinterpret_cast<LPARAM>(edges));
}

WsMenu* menu_of(HMENU handle) {
    for (const auto& m : native().menus) {
        if (m.first == handle) return m.second;
    }
    return nullptr;
}

HMENU handle_of(const WsMenu* menu) {
    for (const auto& m : native().menus) {
        if (m.second == menu) return m.first;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Forwarding procedures

LRESULT CALLBACK main_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* record =
            static_cast<WsWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
        record->native = hwnd;
    }
    auto* record = reinterpret_cast<WsWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Before WM_NCCREATE, and once the record is destroyed: the system's own.
    if (!core::alive(record)) return DefWindowProcW(hwnd, message, wparam, lparam);
    Native& n = native();
    switch (message) {
    case WM_CAPTURECHANGED:
        // Another window took the capture: the core forgets it.
        if (ws_get_capture() == record && reinterpret_cast<HWND>(lparam) != hwnd)
            core::capture_lost();
        break;
    case WM_MOUSEMOVE:
        // The first move after each leave asks for the next WM_MOUSELEAVE.
        if (!n.tracking_leave) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
            n.tracking_leave = TrackMouseEvent(&track) != FALSE;
        }
        break;
    case WM_MOUSELEAVE:
        n.tracking_leave = false;
        break;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize.x = std::max<LONG>(limits->ptMinTrackSize.x, n.min_width);
        limits->ptMinTrackSize.y = std::max<LONG>(limits->ptMinTrackSize.y, n.min_height);
        break;
    }
    case WM_INITMENUPOPUP:
        // The program knows its pop-ups by their Menu handles; the window
        // menu and others are the system's.
        if (WsMenu* popup = menu_of(reinterpret_cast<HMENU>(wparam))) {
            core::send_init_menu_popup(popup);
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_SIZE:
        // The status bar lays itself out along the bottom; the program gets
        // the drawing area above it.
        if (n.status != nullptr) {
            SendMessageW(n.status, WM_SIZE, 0, 0);
            set_status_parts();
            lparam = MAKELPARAM(LOWORD(lparam), std::max(0, HIWORD(lparam) - status_height()));
        }
        break;
    default:
        break;
    }
    return core::deliver(record, message, wparam, lparam);
}

// The controls' notifications as the core's input calls; everything else
// is the dialog manager's (FALSE).
INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<WsWindow*>(lparam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
        dialog->native = hwnd;
        for (WsWindow* c : dialog->controls) c->native = GetDlgItem(hwnd, c->id);
        // The program's own WM_INITDIALOG follows from the core, with its
        // creation parameter; the focus stays where it is.
        return FALSE;
    }
    auto* dialog = reinterpret_cast<WsWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!core::alive(dialog)) return FALSE;
    if (message == WM_SIZE) {
        core::send_dialog_size(dialog, LOWORD(lparam), HIWORD(lparam));
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    // Esc (from IsDialogMessageW) and the close box (WM_CLOSE, turned into
    // this by the dialog manager).
    if (wparam == IDCANCEL) {
        core::cancel_dialog(dialog);
        return TRUE;
    }
    const int id = LOWORD(wparam);
    const unsigned code = HIWORD(wparam);
    const WsWindow* control = core::control_of(dialog, id);
    if (control == nullptr) return FALSE;
    if (control->control_kind == ControlKind::push_button && code == BN_CLICKED) {
        core::click_button(dialog, id);
        return TRUE;
    }
    if (control->control_kind == ControlKind::combo_box && code == CBN_SELCHANGE) {
        const auto picked = SendMessageW(hwnd_of(*control), CB_GETCURSEL, 0, 0);
        core::pick_combo_item(dialog, id, static_cast<int>(picked));
        return TRUE;
    }
    if (control->control_kind == ControlKind::list_box &&
        (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        const auto picked = SendMessageW(hwnd_of(*control), LB_GETCURSEL, 0, 0);
        core::pick_list_item(dialog, id, static_cast<int>(picked), code == LBN_DBLCLK);
        return TRUE;
    }
    // The system reports the program's own SetWindowTextW too; the core
    // takes only a text that differs from its record.
    if (control->control_kind == ControlKind::edit && code == EN_CHANGE) {
        HWND edit = hwnd_of(*control);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        core::edit_changed(dialog, id, win32::narrow(text));
        return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// The core's hooks

bool register_class(const WindowClass& window_class) {
    const std::wstring name = win32::widen(window_class.name);
    WNDCLASSW wc{};
    wc.style = window_class.style;
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = instance();
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
    wc.lpszClassName = name.c_str();
    return RegisterClassW(&wc) != 0;
}

// The drawing surface and its current context: a never-shown pop-up as
// large as the screen (the client area can be no larger), whose frames
// ws_swap_buffers copies into the main window. Wine puts the drawing of an
// OpenGL window above the child windows made after its first frame, which
// would hide the panels; drawn here, a frame reaches the main window as
// pixels, clipped to what the panels leave free like any other painting.
bool create_surface() {
    Native& n = native();
    const int width = std::max(GetSystemMetrics(SM_CXSCREEN), 640);
    const int height = std::max(GetSystemMetrics(SM_CYSCREEN), 480);
    HWND surface = win32::create_hidden_window(width, height);
    HDC dc = surface != nullptr ? GetDC(surface) : nullptr;
    HGLRC context = nullptr;
    if (dc != nullptr && win32::set_gl_pixel_format(dc, nullptr)) context = wglCreateContext(dc);
    if (context == nullptr || !wglMakeCurrent(dc, context)) {
        if (context != nullptr) wglDeleteContext(context);
        if (surface != nullptr) DestroyWindow(surface);
        return false;
    }
    n.surface = surface;
    n.surface_dc = dc;
    n.surface_width = width;
    n.surface_height = height;
    n.context = context;
    return true;
}

// The window, its kept device context and a current OpenGL context, before
// the window is first shown.
bool create_main(WsWindow& main, const char* title, int outer_width, int outer_height) {
    Native& n = native();
    HWND hwnd =
        CreateWindowExW(0, win32::widen(main.class_name).c_str(), win32::widen(title).c_str(),
                        main.style & ~WS_VISIBLE, CW_USEDEFAULT, 0, outer_width, outer_height,
                        nullptr, nullptr, instance(), &main);
    if (hwnd == nullptr) return false;
    HDC dc = GetDC(hwnd);
    if (dc == nullptr || !create_surface()) {
        if (dc != nullptr) ReleaseDC(hwnd, dc);
        // The program's procedure never hears of the window that failed.
        main.destroyed = true;
        DestroyWindow(hwnd);
        main.destroyed = false;
        main.native = nullptr;
        return false;
    }
    n.main = hwnd;
    n.main_dc = dc;
    n.main_shown = false;
    n.tracking_leave = false;
    n.min_width = n.min_height = 0;
    // The status bar, a common control along the bottom edge; its fields
    // show their whole text as a tooltip where it is cut short.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    n.status = CreateWindowExW(0, STATUSCLASSNAMEW, L"",
                               WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | SBARS_TOOLTIPS, 0, 0, 0, 0,
                               hwnd, nullptr, instance(), nullptr);
    set_status_parts();
    return true;
}

bool build_dialog(WsWindow& dialog) {
    HWND parent = dialog.parent != nullptr ? hwnd_of(*dialog.parent) : nullptr;
    const std::vector<std::uint16_t> words = win32::build_dialog_template(*dialog.tmpl);
    HWND hwnd =
        CreateDialogIndirectParamW(instance(), reinterpret_cast<const DLGTEMPLATE*>(words.data()),
                                   parent, dialog_proc, reinterpret_cast<LPARAM>(&dialog));
    if (hwnd == nullptr) return false;
    native().dialogs.push_back(hwnd);
    return true;
}

// A dialog's outer rectangle in its parent's client coordinates.
RECT rect_in_parent(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The docked panels made so far, laid out in the main window's client
// area so that none covers another: the top strip from the top left
// corner, the left column under it, the bottom strip at the bottom, right
// of the column. They stay floating child windows the user can move.
void lay_out_docked() {
    Native& n = native();
    if (n.main == nullptr) return;
    HWND top = nullptr, left = nullptr, bottom = nullptr;
    for (HWND d : n.dialogs) {
        const WsWindow* record = core::find_native(d);
        if (record == nullptr || core::is_owned_popup(*record)) continue;
        switch (record->tmpl->placement) {
        case DialogPlacement::dock_top:
            top = d;
            break;
        case DialogPlacement::dock_left:
            left = d;
            break;
        case DialogPlacement::dock_bottom:
            bottom = d;
            break;
        case DialogPlacement::popup_centred:
            break;
        }
    }
    // Painted anew where it lands: what lay under its old place is not its picture.
    constexpr UINT MOVE_ONLY = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;
    int under_top = 0;
    if (top != nullptr) {
        SetWindowPos(top, nullptr, 0, 0, 0, 0, MOVE_ONLY);
        under_top = rect_in_parent(top).bottom;
    }
    int right_of_left = 0;
    if (left != nullptr) {
        SetWindowPos(left, nullptr, 0, under_top, 0, 0, MOVE_ONLY);
        right_of_left = rect_in_parent(left).right;
    }
    if (bottom != nullptr) {
        const RECT client = drawing_area();
        const RECT r = rect_in_parent(bottom);
        const int y = std::max(under_top, static_cast<int>(client.bottom - (r.bottom - r.top)));
        SetWindowPos(bottom, nullptr, right_of_left, y, 0, 0, MOVE_ONLY);
    }
}

// Docked panels get their place among the others; a pop-up is centred on
// the window that owns it.
void place_dialog(WsWindow& dialog) {
    HWND hwnd = hwnd_of(dialog);
    // Its first WM_SIZE came before the dialog was the program's.
    RECT client{};
    GetClientRect(hwnd, &client);
    core::send_dialog_size(&dialog, client.right, client.bottom);
    if (!core::alive(&dialog)) return;
    if (!core::is_owned_popup(dialog)) {
        lay_out_docked();
        return;
    }
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner == nullptr) return;
    RECT o{}, r{};
    GetWindowRect(owner, &o);
    GetWindowRect(hwnd, &r);
    const int x = o.left + ((o.right - o.left) - (r.right - r.left)) / 2;
    const int y = o.top + ((o.bottom - o.top) - (r.bottom - r.top)) / 2;
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void show(WsWindow& window) {
    HWND hwnd = hwnd_of(window);
    if (hwnd == nullptr) return;
    Native& n = native();
    int command = window.visible ? SW_SHOW : SW_HIDE;
    // The main window is first shown as the program was started to show it.
    if (window.kind == WsWindow::Kind::main && window.visible && !n.main_shown) {
        n.main_shown = true;
        if (n.show_command != SW_HIDE) command = n.show_command;
    }
    ShowWindow(hwnd, command);
    // A panel shown comes to the front: the panels overlap where their
    // templates place them, and one the program shows (the Info panel on a
    // pick) must not open behind another.
    if (window.kind == WsWindow::Kind::dialog && window.visible) BringWindowToTop(hwnd);
}

// The core has sent WM_DESTROY and marked the records; the system's own
// WM_DESTROY messages find them destroyed. Destroying a window takes its
// children and owned pop-ups, and its menu bar, along.
void destroy(WsWindow& window) {
    HWND hwnd = hwnd_of(window);
    if (hwnd != nullptr) DestroyWindow(hwnd);
    if (hwnd == native().main) {
        native().main = native().status = nullptr;
        native().menus.clear();
    }
    forget_destroyed();
}

// A label centred vertically (SS_CENTERIMAGE) is drawn on one line, where
// a line break shows as a box: a text of more lines is drawn from the top
// instead, each line on a row of its own.
void text_changed(WsWindow& control) {
    HWND hwnd = hwnd_of(control);
    if (control.control_kind == ControlKind::static_text && (control.style & SS_CENTERIMAGE) != 0) {
        const auto style = static_cast<std::uint32_t>(GetWindowLongW(hwnd, GWL_STYLE));
        const bool lines = control.text.find('\n') != std::string::npos;
        SetWindowLongW(hwnd, GWL_STYLE,
                       static_cast<LONG>(lines ? style & ~SS_CENTERIMAGE : style | SS_CENTERIMAGE));
    }
    SetWindowTextW(hwnd, win32::widen(control.text).c_str());
    if (control.control_kind == ControlKind::edit && (control.style & ES_MULTILINE) == 0) {
        const auto end = static_cast<WPARAM>(GetWindowTextLengthW(hwnd));
        SendMessageW(hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
    }
}

bool is_list(const WsWindow& control) {
    return control.control_kind == ControlKind::list_box;
}

void combo_reset(WsWindow& combo) {
    SendMessageW(hwnd_of(combo), is_list(combo) ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
}

// Inserted at the end, never sorted: the record's index is the control's.
void combo_added(WsWindow& combo) {
    const std::wstring text = win32::widen(combo.items.back());
    SendMessageW(hwnd_of(combo), is_list(combo) ? LB_INSERTSTRING : CB_INSERTSTRING,
                 static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
}

// CB_SETCURSEL and LB_SETCURSEL send no notification; the list scrolls to
// the item.
void combo_selected(WsWindow& combo) {
    SendMessageW(hwnd_of(combo), is_list(combo) ? LB_SETCURSEL : CB_SETCURSEL,
                 static_cast<WPARAM>(combo.selection), 0);
}

void edit_scrolled(WsWindow& edit, int lines) {
    SendMessageW(hwnd_of(edit), EM_LINESCROLL, 0, lines);
}

// The picture as a 24-bit bottom-up DIB section, rows padded to four
// bytes, in the blue-green-red order of its pixels.
void picture_set(WsWindow& picture, int width, int height, std::span<const std::uint8_t> rgb) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // positive: bottom row first, as the pixels come
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) return;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    auto* out = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        std::uint8_t* to = out + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    GdiFlush();
    HWND hwnd = hwnd_of(picture);
    SendMessageW(hwnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    Native& n = native();
    for (auto& p : n.pictures) {
        if (p.first == hwnd) {
            DeleteObject(std::exchange(p.second, bitmap));
            return;
        }
    }
    n.pictures.emplace_back(hwnd, bitmap);
}

// The dialog manager selects a text box's whole text when its dialog is
// activated, as showing it does, after this call: the caret is put after
// the text by a message posted behind that, so the next key typed goes on
// from what is there.
void focus_set(WsWindow* window) {
    if (window == nullptr || window->native == nullptr) return;
    HWND hwnd = hwnd_of(*window);
    SetFocus(hwnd);
    if (window->kind == WsWindow::Kind::control && window->control_kind == ControlKind::edit &&
        (window->style & ES_MULTILINE) == 0) {
        const auto end = static_cast<WPARAM>(GetWindowTextLengthW(hwnd));
        PostMessageW(hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
    }
}

// The user moves the focus without the program: the system answers.
WsWindow* focused() {
    return core::find_native(GetFocus());
}

// EM_GETLINECOUNT: the rows the real control shows.
int line_count(const WsWindow& edit) {
    return static_cast<int>(SendMessageW(hwnd_of(edit), EM_GETLINECOUNT, 0, 0));
}

void capture_changed(WsWindow& window, bool captured) {
    if (captured) {
        SetCapture(hwnd_of(window));
    } else if (GetCapture() == hwnd_of(window)) {
        ReleaseCapture();
    }
}

UINT check_flag(const WsMenu::Entry& item) {
    return item.checked.value_or(false) ? MF_CHECKED : MF_UNCHECKED;
}

HMENU build_menu(WsMenu& menu, bool bar);

// A shortcut is shown after a tab, right-aligned by the system.
void fill_menu(HMENU handle, WsMenu& menu) {
    for (const WsMenu::Entry& e : menu.entries) {
        if (e.popup != nullptr) {
            AppendMenuW(handle, MF_POPUP | MF_STRING,
                        reinterpret_cast<UINT_PTR>(build_menu(*e.popup, false)),
                        win32::widen(e.text).c_str());
        } else if (e.separator) {
            AppendMenuW(handle, MF_SEPARATOR, 0, nullptr);
        } else {
            const std::string text = e.shortcut.empty() ? e.text : e.text + "\t" + e.shortcut;
            const UINT state = check_flag(e) | (e.enabled ? MF_ENABLED : MF_GRAYED);
            AppendMenuW(handle, MF_STRING | state, e.id, win32::widen(text).c_str());
        }
    }
}

HMENU build_menu(WsMenu& menu, bool bar) {
    HMENU handle = bar ? CreateMenu() : CreatePopupMenu();
    native().menus.emplace_back(handle, &menu);
    fill_menu(handle, menu);
    return handle;
}

// A pop-up whose entries changed: its items go (DeleteMenu destroys the
// pop-ups within it) and come back as the record has them.
void menu_changed(WsMenu& menu) {
    HMENU handle = handle_of(&menu);
    if (handle == nullptr) return;
    while (GetMenuItemCount(handle) > 0) DeleteMenu(handle, 0, MF_BYPOSITION);
    std::erase_if(native().menus, [handle](const std::pair<HMENU, WsMenu*>& m) {
        return m.first != handle && !IsMenu(m.first);
    });
    fill_menu(handle, menu);
}

// Attaching the bar shrinks the client area: the system sends WM_SIZE.
void menu_set(WsWindow& main, bool) {
    HWND hwnd = hwnd_of(main);
    HMENU old = GetMenu(hwnd);
    native().menus.clear();
    SetMenu(hwnd, main.menu != nullptr ? build_menu(*main.menu, true) : nullptr);
    if (old != nullptr) DestroyMenu(old);
}

void menu_checked(WsMenu& menu, const WsMenu::Entry& item) {
    if (HMENU handle = handle_of(&menu))
        CheckMenuItem(handle, item.id, MF_BYCOMMAND | check_flag(item));
}

void menu_drawn(WsWindow& main) {
    DrawMenuBar(hwnd_of(main));
}

void status_changed(WsWindow& main, int field) {
    HWND status = native().status;
    if (status == nullptr) return;
    const std::wstring text = win32::widen(main.status[static_cast<std::size_t>(field)]);
    // Plain text: a tab is not a column break.
    SendMessageW(status, SB_SETTEXTW, static_cast<WPARAM>(field) | SBT_NOTABPARSING,
                 reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(status, SB_SETTIPTEXTW, static_cast<WPARAM>(field),
                 reinterpret_cast<LPARAM>(text.c_str()));
}

// ---------------------------------------------------------------------------
// Window geometry

void min_size_set(WsWindow& main, int outer_width, int outer_height) {
    Native& n = native();
    n.min_width = std::max(0, outer_width);
    n.min_height = std::max(0, outer_height);
    RECT r{};
    GetWindowRect(hwnd_of(main), &r);
    const int width = std::max<int>(r.right - r.left, n.min_width);
    const int height = std::max<int>(r.bottom - r.top, n.min_height);
    if (width != r.right - r.left || height != r.bottom - r.top)
        SetWindowPos(hwnd_of(main), nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool get_placement(const WsWindow& main, WindowPlacement& placement) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!GetWindowPlacement(hwnd_of(main), &wp)) return false;
    const RECT& r = wp.rcNormalPosition;
    placement = {r.left, r.top, r.right - r.left, r.bottom - r.top,
                 wp.showCmd == SW_SHOWMAXIMIZED || IsZoomed(hwnd_of(main))};
    return true;
}

// A rectangle on no screen moves onto the nearest one's work area.
void set_placement(WsWindow& main, const WindowPlacement& p) {
    Native& n = native();
    HWND hwnd = hwnd_of(main);
    const int width = std::max(p.width, n.min_width);
    const int height = std::max(p.height, n.min_height);
    RECT r{p.x, p.y, p.x + width, p.y + height};
    if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL) == nullptr) {
        MONITORINFO screen{};
        screen.cbSize = sizeof screen;
        GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &screen);
        const RECT& work = screen.rcWork;
        const int x = std::clamp<int>(p.x, work.left, std::max<int>(work.left, work.right - width));
        const int y = std::clamp<int>(p.y, work.top, std::max<int>(work.top, work.bottom - height));
        r = {x, y, x + width, y + height};
    }
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(hwnd, &wp);
    wp.flags = 0;
    wp.rcNormalPosition = r;
    const int shown = p.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // Not shown yet: the first show takes the state.
    if (!IsWindowVisible(hwnd)) n.show_command = shown;
    wp.showCmd = IsWindowVisible(hwnd) ? shown : SW_HIDE;
    SetWindowPlacement(hwnd, &wp);
}

constexpr char LAYOUT_TAG[] = "win32";

// "win32 ID:X,Y ...": each docked panel's place in the client area, by its
// template's id.
std::string get_layout(const WsWindow&) {
    std::string out = LAYOUT_TAG;
    for (HWND d : native().dialogs) {
        const WsWindow* record = core::find_native(d);
        if (record == nullptr || core::is_owned_popup(*record)) continue;
        const RECT r = rect_in_parent(d);
        out += " " + std::to_string(record->tmpl->id) + ":" + std::to_string(r.left) + "," +
               std::to_string(r.top);
    }
    return out;
}

// Every place is read before any panel moves: a text with one bad word
// changes nothing. A place is held inside the client area, so a panel
// never ends up out of reach.
bool set_layout(WsWindow&, const std::string& layout) {
    struct Place {
        HWND hwnd;
        int x, y;
    };
    std::vector<Place> places;
    std::size_t at = 0;
    const auto next_word = [&layout, &at]() {
        while (at < layout.size() && layout[at] == ' ') ++at;
        const std::size_t end = std::min(layout.find(' ', at), layout.size());
        std::string word = layout.substr(at, end - at);
        at = end;
        return word;
    };
    if (next_word() != LAYOUT_TAG) return false;
    for (std::string word = next_word(); !word.empty(); word = next_word()) {
        unsigned id = 0;
        int x = 0, y = 0;
        char tail = 0;
        if (std::sscanf(word.c_str(), "%u:%d,%d%c", &id, &x, &y, &tail) != 3) return false;
        HWND found = nullptr;
        for (HWND d : native().dialogs) {
            const WsWindow* record = core::find_native(d);
            if (record != nullptr && !core::is_owned_popup(*record) && record->tmpl->id == id)
                found = d;
        }
        if (found == nullptr || x < -32768 || x > 32767 || y < -32768 || y > 32767) return false;
        places.push_back({found, x, y});
    }
    const RECT area = drawing_area();
    for (const Place& p : places) {
        const RECT r = rect_in_parent(p.hwnd);
        const int x = std::clamp<int>(p.x, std::min<int>(0, area.right - (r.right - r.left)),
                                      std::max<int>(0, area.right - 32));
        const int y = std::clamp<int>(p.y, 0, std::max<int>(0, area.bottom - 16));
        SetWindowPos(p.hwnd, nullptr, x, y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    return true;
}

DialogRect map_dialog_rect(const WsWindow& dialog, DialogRect rect) {
    RECT r{rect.x, rect.y, rect.x + rect.cx, rect.y + rect.cy};
    MapDialogRect(hwnd_of(dialog), &r);
    return DialogRect{static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
                      static_cast<std::int16_t>(r.right - r.left),
                      static_cast<std::int16_t>(r.bottom - r.top)};
}

void control_moved(WsWindow& control) {
    MoveWindow(hwnd_of(control), control.moved_x, control.moved_y, control.moved_width,
               control.moved_height, TRUE);
}

// The chooser's file name buffer: long enough for any path the wide calls
// take, so no chosen name is cut short.
constexpr DWORD CHOSEN_PATH_CHARS = 32768;

bool choose_file(bool save, const FileDialogRequest& r, std::string& path) {
    const WsWindow* owner = core::alive(r.owner) ? r.owner : ws_main_window();
    // One entry: its display text, its pattern, and the empty text that
    // ends the list.
    std::wstring filter = win32::widen(r.filter_label);
    filter += L'\0';
    filter += win32::widen(r.filter_pattern);
    filter += L'\0';
    filter += L'\0';
    const std::wstring folder = win32::widen(r.initial_dir);
    std::wstring file(CHOSEN_PATH_CHARS, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner != nullptr ? hwnd_of(*owner) : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = CHOSEN_PATH_CHARS;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    if (save && r.overwrite_prompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
    const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (!chosen) return false;
    file.resize(wcsnlen(file.c_str(), file.size()));
    path = win32::narrow(file);
    return true;
}

void quit_posted(int code) {
    PostQuitMessage(code);
}

LResult def_window_proc(WsWindow& window, unsigned message, WParam wparam, LParam lparam) {
    return DefWindowProcW(hwnd_of(window), message, wparam, lparam);
}

} // namespace

const core::Backend& core::backend() {
    static const Backend hooks{
        .register_class = register_class,
        .create_main = create_main,
        .build_dialog = build_dialog,
        .place_dialog = place_dialog,
        .show = show,
        .destroy = destroy,
        .text_changed = text_changed,
        .combo_reset = combo_reset,
        .combo_added = combo_added,
        .combo_selected = combo_selected,
        .edit_scrolled = edit_scrolled,
        .picture_set = picture_set,
        .focus_set = focus_set,
        .capture_changed = capture_changed,
        .menu_set = menu_set,
        .menu_drawn = menu_drawn,
        .status_changed = status_changed,
        .menu_checked = menu_checked,
        .menu_changed = menu_changed,
        .min_size_set = min_size_set,
        .get_placement = get_placement,
        .set_placement = set_placement,
        .get_layout = get_layout,
        .set_layout = set_layout,
        .map_dialog_rect = map_dialog_rect,
        .control_moved = control_moved,
        .choose_file = choose_file,
        .quit_posted = quit_posted,
        .focused = focused,
        .line_count = line_count,
        .def_window_proc = def_window_proc,
    };
    return hooks;
}

void win32::set_start(HINSTANCE instance, int show_command) {
    native().instance = instance;
    native().show_command = show_command;
}

HWND win32::main_hwnd() {
    return native().main;
}

// ---------------------------------------------------------------------------
// winsys/winsys.h: what the core leaves to a backend

void ws_begin_paint(Window window) {
    if (core::alive(window) && window->native != nullptr)
        BeginPaint(hwnd_of(*window), &native().paint);
}

void ws_end_paint(Window window) {
    if (core::alive(window) && window->native != nullptr)
        EndPaint(hwnd_of(*window), &native().paint);
}

void ws_release_gl_context() {
    Native& n = native();
    wglMakeCurrent(nullptr, nullptr);
    if (n.context != nullptr) wglDeleteContext(n.context);
    if (n.surface != nullptr) DestroyWindow(n.surface);
    if (n.main_dc != nullptr) ReleaseDC(n.main, n.main_dc);
    n.context = nullptr;
    n.surface = nullptr;
    n.surface_dc = nullptr;
    n.main_dc = nullptr;
}

// Windows sends a window its size report inside the call that resizes it,
// so the layout is final as soon as start-up has made it.
void ws_finish_layout(Window, void (*laid_out)()) {
    if (laid_out != nullptr) laid_out();
}

// The frame in the back buffer, read as blue-green-red-x rows from the
// bottom (the order of a bottom-up 32-bit DIB), drawn into the client area.
void ws_swap_buffers() {
    Native& n = native();
    if (n.context == nullptr || n.main == nullptr) return;
    const RECT area = drawing_area();
    const int width = std::min<int>(area.right, n.surface_width);
    const int height = std::min<int>(area.bottom, n.surface_height);
    if (width <= 0 || height <= 0) return;
    n.frame.resize(static_cast<std::size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, n.frame.data());
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(n.main_dc, 0, 0, width, height, 0, 0, 0, height, n.frame.data(), &info,
                      DIB_RGB_COLORS);
}

namespace {

// Notes the window of the message box being made: the first dialog window
// made once show_box has asked for it.
LRESULT CALLBACK box_hook(int code, WPARAM wparam, LPARAM lparam) {
    Native& n = native();
    if (code == HCBT_CREATEWND && n.box_coming != 0) {
        const wchar_t* cls = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs->lpszClass;
        constexpr ULONG_PTR DIALOG_CLASS_ATOM = 32770;
        const bool dialog = IS_INTRESOURCE(cls)
                                ? reinterpret_cast<ULONG_PTR>(cls) == DIALOG_CLASS_ATOM
                                : std::wstring_view(cls) == L"#32770";
        if (dialog) {
            n.boxes.push_back({reinterpret_cast<HWND>(wparam), n.box_coming == 2});
            n.box_coming = 0;
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// A box with no owner: its own loop goes on delivering the other windows'
// messages while it waits.
int show_box(const char* text, const char* caption, UINT type, bool yes_no) {
    Native& n = native();
    if (n.box_hook == nullptr)
        n.box_hook = SetWindowsHookExW(WH_CBT, box_hook, nullptr, GetCurrentThreadId());
    n.box_coming = yes_no ? 2 : 1;
    const int answer = MessageBoxW(nullptr, win32::widen(text != nullptr ? text : "").c_str(),
                                   win32::widen(caption != nullptr ? caption : "").c_str(), type);
    n.box_coming = 0;
    std::erase_if(n.boxes, [](const Native::Box& b) { return !IsWindow(b.hwnd); });
    return answer;
}

} // namespace

void ws_message_box(const char* text, const char* caption) {
    show_box(text, caption, MB_OK, false);
}

bool ws_ask_yes_no(const char* text, const char* caption) {
    return show_box(text, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, true) == IDYES;
}

// Each box answered as OK or No, the newest first; each show_box returns
// once the loops above it have ended.
void ws_close_message_boxes() {
    const std::vector<Native::Box> boxes = native().boxes;
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (IsWindow(it->hwnd)) SendMessageW(it->hwnd, WM_COMMAND, it->yes_no ? IDNO : IDOK, 0);
    }
}

// The program uses only user32's standard controls.
void ws_init_common_controls() {}

namespace {

// A key for the main window or a docked panel that matches an accelerator
// becomes the main window's WM_COMMAND instead.
bool translated_as_accelerator(const MSG& msg) {
    HWND main = native().main;
    if (main == nullptr || (msg.hwnd != main && !IsChild(main, msg.hwnd))) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return core::translate_accelerator(static_cast<unsigned>(msg.wParam), 0, shift, control,
                                           alt);
    case WM_CHAR:
    case WM_SYSCHAR:
        return core::translate_accelerator(0, static_cast<char32_t>(msg.wParam), shift, control,
                                           alt);
    default:
        return false;
    }
}

// A character typed on a dialog's control that is no text box goes to the
// program's dialog procedure first (WM_CHAR); true when it took it.
bool typed_for_dialog(const MSG& msg) {
    if (msg.message != WM_CHAR) return false;
    const WsWindow* control = core::find_native(msg.hwnd);
    if (control == nullptr || control->kind != WsWindow::Kind::control ||
        control->control_kind == ControlKind::edit)
        return false;
    return core::send_char(control->parent, static_cast<char32_t>(msg.wParam));
}

// The system gives the wheel to the window with the focus; over the
// drawing area it is the main window's.
void route_wheel(MSG& msg) {
    HWND main = native().main;
    if (msg.message != WM_MOUSEWHEEL || main == nullptr) return;
    POINT at{static_cast<std::int16_t>(LOWORD(msg.lParam)),
             static_cast<std::int16_t>(HIWORD(msg.lParam))};
    if (WindowFromPoint(at) != main) return;
    ScreenToClient(main, &at);
    const RECT area = drawing_area();
    if (PtInRect(&area, at)) msg.hwnd = main;
}

} // namespace

// Each message goes first to the accelerators, then to the dialogs, in the
// order they were made, for their keyboard handling (Tab, Enter, Esc); one
// that takes it consumes it.
int ws_run_message_loop() {
    MSG msg;
    while (true) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got == -1) return core::quit_code().value_or(1);
        if (translated_as_accelerator(msg)) continue;
        if (typed_for_dialog(msg)) continue;
        route_wheel(msg);
        const std::vector<HWND> dialogs = native().dialogs; // a dialog may go meanwhile
        const bool consumed = std::any_of(dialogs.begin(), dialogs.end(), [&msg](HWND d) {
            return IsWindow(d) && IsDialogMessageW(d, &msg);
        });
        if (consumed) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace quorbel
