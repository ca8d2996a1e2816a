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
// creation for the whole run), the menu handles, the banner bitmaps, the
// list of dialogs the message loop offers each message to, and the
// backend's lines of the test trace (winsys.h).
#include "winsys/win32/win32_backend.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <map>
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
        std::string caption; // as the test trace writes it
        bool owned = false;  // given the window it stays in front of
    };
    std::vector<Box> boxes;
    // How far each docked panel's contents are scrolled, in pixels.
    struct Scroll {
        HWND dialog;
        int x = 0, y = 0;
    };
    std::vector<Scroll> scrolls;
    HWND shown_focus = nullptr; // the focus show_focused_control last saw
    // Each dialog's tooltip window, which shows the whole text of a one-line
    // label too long for it.
    std::vector<std::pair<HWND, HWND>> tips;
    int box_coming = 0; // 1: an OK box, 2: a Yes/No box is being made
    std::string box_caption;
    // The control of each panel that had the focus when F6 took it away.
    std::map<HWND, HWND> pane_focus;
    bool alt_alone = false; // Alt is down and no other key came since
    HHOOK box_hook = nullptr;
    // The test trace: the chooser open now (0 none, 1 open, 2 save) and
    // whether its window was activated yet; whether a window was painted
    // since the loop last went idle; the main window's rectangle the last
    // laid-out line gave.
    int choosing = 0;
    bool chooser_shown = false;
    bool painted_since_idle = false;
    RECT traced_rect{};
};

Native& native() {
    static Native n;
    return n;
}

void install_box_hook();

HINSTANCE instance() {
    Native& n = native();
    if (n.instance == nullptr) n.instance = GetModuleHandleW(nullptr);
    return n.instance;
}

// The system's DPI (dots per inch), 96 at the usual size of things.
int system_dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// A length of the usual 96 DPI at the system's DPI.
int scaled(int length) {
    return MulDiv(length, system_dpi(), 96);
}

HWND hwnd_of(const WsWindow& w) {
    return static_cast<HWND>(w.native);
}

// Forgets the dialogs and pictures whose windows are gone.
void forget_destroyed() {
    Native& n = native();
    std::erase_if(n.dialogs, [](HWND h) { return !IsWindow(h); });
    std::erase_if(n.scrolls, [](const Native::Scroll& s) { return !IsWindow(s.dialog); });
    std::erase_if(n.pictures, [](const std::pair<HWND, HBITMAP>& p) {
        if (IsWindow(p.first)) return false;
        DeleteObject(p.second);
        return true;
    });
    // A dialog's tooltip (owned by the main window, as every pop-up made for
    // a child window is) goes with the dialog.
    std::erase_if(n.tips, [](const std::pair<HWND, HWND>& t) {
        if (IsWindow(t.first)) return false;
        if (IsWindow(t.second)) DestroyWindow(t.second);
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

// ---------------------------------------------------------------------------
// The test trace: this backend's lines (winsys.h). Wine puts what a thread
// drew on the X screen when the thread next waits for messages; a wait
// that returns at once makes it do so before a line about the drawing is
// written. On Windows the drawing is on the screen already.

void put_drawing_on_screen() {
    GdiFlush();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
}

// When the loop has nothing left to do: painted windows once what was
// invalid is drawn, and laid-out once start-up has shown the main window
// and after each new size or place.
void trace_when_idle() {
    Native& n = native();
    MSG pending;
    if (n.main == nullptr || PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE)) return;
    RECT r{};
    GetWindowRect(n.main, &r);
    const bool moved = IsWindowVisible(n.main) && !EqualRect(&r, &n.traced_rect);
    if (!n.painted_since_idle && !moved) return;
    put_drawing_on_screen();
    if (n.painted_since_idle) ws_trace("painted windows");
    n.painted_since_idle = false;
    if (!moved) return;
    n.traced_rect = r;
    ws_trace("laid-out " + std::to_string(r.right - r.left) + "x" +
             std::to_string(r.bottom - r.top) + " at " + std::to_string(r.left) + "," +
             std::to_string(r.top));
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

// WM_DPICHANGED, which the headers held to Windows XP do not name.
constexpr UINT WM_DPICHANGED_ = 0x02E0;

// The docked panels' fit to their room (below).
void fit_panel(HWND dialog);
void fit_panels();
void scroll_command(HWND dialog, int bar, WPARAM wparam);
void scroll_by_wheel(HWND dialog, WPARAM wparam);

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
            if (ws_tracing() && record->menu != nullptr) {
                for (const WsMenu::Entry& e : record->menu->entries) {
                    if (e.popup == popup)
                        ws_trace("menu-opened " + ws_trace_text(menu_text_shown(e.text)));
                }
            }
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_SIZE: {
        // The status bar lays itself out along the bottom; the program gets
        // the drawing area above it, and the panels fit their room in it.
        if (n.status != nullptr) {
            SendMessageW(n.status, WM_SIZE, 0, 0);
            set_status_parts();
            lparam = MAKELPARAM(LOWORD(lparam), std::max(0, HIWORD(lparam) - status_height()));
        }
        const LResult result = core::deliver(record, message, wparam, lparam);
        if (wparam != SIZE_MINIMIZED) fit_panels();
        return result;
    }
    case WM_DPICHANGED_:
        // Moved to a screen of another DPI (where the system has a DPI per
        // screen): the size and place the system proposes for it there.
        if (const auto* r = reinterpret_cast<const RECT*>(lparam))
            SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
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
    switch (message) {
    case WM_SIZE:
        core::send_dialog_size(dialog, LOWORD(lparam), HIWORD(lparam));
        return TRUE;
    case WM_VSCROLL:
    case WM_HSCROLL:
        scroll_command(hwnd, message == WM_VSCROLL ? SB_VERT : SB_HORZ, wparam);
        return TRUE;
    case WM_MOUSEWHEEL:
        scroll_by_wheel(hwnd, wparam);
        return TRUE;
    case WM_EXITSIZEMOVE:
        // Dragged somewhere else, the panel takes the room it finds there.
        fit_panel(hwnd);
        return TRUE;
    default:
        break;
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

// The program's icon (resource 1, winsys/win32/resources) at a size the
// system asks for; the system's application icon in a program without one.
HICON program_icon(int width_metric, int height_metric) {
    HANDLE icon = LoadImageW(instance(), MAKEINTRESOURCEW(win32::PROGRAM_ICON_ID), IMAGE_ICON,
                             GetSystemMetrics(width_metric), GetSystemMetrics(height_metric),
                             LR_DEFAULTCOLOR);
    return icon != nullptr ? static_cast<HICON>(icon) : LoadIconW(nullptr, IDI_APPLICATION);
}

// The window shows the program's icon in its title bar and the taskbar,
// as the executable shows it in Explorer.
bool register_class(const WindowClass& window_class) {
    const std::wstring name = win32::widen(window_class.name);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = window_class.style;
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = instance();
    wc.hIcon = program_icon(SM_CXICON, SM_CYICON);
    wc.hIconSm = program_icon(SM_CXSMICON, SM_CYSMICON);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
    wc.lpszClassName = name.c_str();
    return RegisterClassExW(&wc) != 0;
}

// The drawing surface and its current context: a never-shown pop-up as
// large as the screen (the client area can be no larger), whose frames
// ws_swap_buffers copies into the main window. Wine puts the drawing of an
// OpenGL window above the child windows made after its first frame, which
// would hide the panels; drawn here, a frame reaches the main window as
// pixels, clipped to what the panels leave free like any other painting.
// It is the one path on every Windows, not only under Wine: the panels are
// child windows over the drawing area, which some drivers' OpenGL windows
// paint over too, and the path the tests run under Wine is then the one
// that ships. It costs a read-back and a copy of each frame.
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
    // The size the program asks for is one at 96 DPI: at a higher DPI the
    // window grows with the text and the panels in it, up to the screen's
    // work area.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    outer_width = std::min<int>(scaled(outer_width), work.right - work.left);
    outer_height = std::min<int>(scaled(outer_height), work.bottom - work.top);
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
    // The test trace tells each window activated from the start.
    if (ws_tracing()) install_box_hook();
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

// ---- Panels larger than their room

Native::Scroll& scroll_of(HWND dialog) {
    Native& n = native();
    for (Native::Scroll& s : n.scrolls) {
        if (s.dialog == dialog) return s;
    }
    n.scrolls.push_back({dialog});
    return n.scrolls.back();
}

bool is_docked(HWND hwnd) {
    const WsWindow* record = core::find_native(hwnd);
    return record != nullptr && record->kind == WsWindow::Kind::dialog &&
           !core::is_owned_popup(*record);
}

// The client size a docked panel's template asks for, in pixels of its
// font now.
SIZE natural_client(HWND dialog) {
    const WsWindow* record = core::find_native(dialog);
    RECT r{0, 0, record->tmpl->rect.cx, record->tmpl->rect.cy};
    MapDialogRect(dialog, &r);
    return {r.right, r.bottom};
}

// Scrolls a panel's contents to (x, y), its controls with them.
void scroll_to(HWND dialog, int x, int y) {
    Native::Scroll& s = scroll_of(dialog);
    if (s.x == x && s.y == y) return;
    ScrollWindowEx(dialog, s.x - x, s.y - y, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    s.x = x;
    s.y = y;
    SetScrollPos(dialog, SB_HORZ, x, TRUE);
    SetScrollPos(dialog, SB_VERT, y, TRUE);
}

// Scrolls a panel by (dx, dy), held inside its scroll ranges.
void scroll_by(HWND dialog, int dx, int dy) {
    const Native::Scroll& s = scroll_of(dialog);
    const auto limit = [dialog](int bar, int pos) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        const LONG style = GetWindowLongW(dialog, GWL_STYLE);
        if ((style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) == 0 ||
            !GetScrollInfo(dialog, bar, &info))
            return 0;
        const int last = std::max(0, info.nMax - static_cast<int>(info.nPage) + 1);
        return std::clamp(pos, 0, last);
    };
    scroll_to(dialog, limit(SB_HORZ, s.x + dx), limit(SB_VERT, s.y + dy));
}

// Gives a docked panel the size its template asks for where the drawing
// area has room for it from where the panel stands, and otherwise as much
// as there is, with a scroll bar for the rest: the window can be made
// smaller than a panel, and at a high DPI a panel can be larger than the
// window. Its contents start unscrolled.
void fit_panel(HWND dialog) {
    if (!is_docked(dialog) || native().main == nullptr) return;
    scroll_to(dialog, 0, 0);
    const SIZE want = natural_client(dialog);
    const auto style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)) &
                       ~static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL);
    const auto ex_style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE));
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    const int frame_width = frame.right - frame.left;
    const int frame_height = frame.bottom - frame.top;
    const RECT at = rect_in_parent(dialog);
    const RECT area = drawing_area();
    const int bar_width = GetSystemMetrics(SM_CXVSCROLL);
    const int bar_height = GetSystemMetrics(SM_CYHSCROLL);
    // Never smaller than its caption and a bit of each bar.
    const int room_width = std::max<int>(area.right - at.left, frame_width + 3 * bar_width);
    const int room_height = std::max<int>(area.bottom - at.top, frame_height + 3 * bar_height);
    bool vertical = want.cy + frame_height > room_height;
    const bool horizontal = want.cx + frame_width + (vertical ? bar_width : 0) > room_width;
    vertical = want.cy + frame_height + (horizontal ? bar_height : 0) > room_height;
    const int width = horizontal ? room_width : want.cx + frame_width + (vertical ? bar_width : 0);
    const int height =
        vertical ? room_height : want.cy + frame_height + (horizontal ? bar_height : 0);
    ShowScrollBar(dialog, SB_VERT, vertical);
    ShowScrollBar(dialog, SB_HORZ, horizontal);
    SetWindowPos(dialog, nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RECT client{};
    GetClientRect(dialog, &client);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = want.cy - 1;
    info.nPage = static_cast<UINT>(std::max<LONG>(client.bottom, 0));
    if (vertical) SetScrollInfo(dialog, SB_VERT, &info, TRUE);
    info.nMax = want.cx - 1;
    info.nPage = static_cast<UINT>(std::max<LONG>(client.right, 0));
    if (horizontal) SetScrollInfo(dialog, SB_HORZ, &info, TRUE);
}

// Every docked panel fitted to its room anew (after the window's size or a
// panel's place changed), from the top strip down: a panel that grows or
// shrinks in height (a scroll bar across it comes or goes) takes the panels
// standing right under it along, so they keep their places under it.
void fit_panels() {
    std::vector<HWND> panels;
    for (HWND d : native().dialogs) {
        if (is_docked(d)) panels.push_back(d);
    }
    std::stable_sort(panels.begin(), panels.end(), [](HWND a, HWND b) {
        return core::find_native(a)->tmpl->placement < core::find_native(b)->tmpl->placement;
    });
    for (HWND d : panels) {
        const RECT before = rect_in_parent(d);
        fit_panel(d);
        const RECT after = rect_in_parent(d);
        if (after.bottom == before.bottom) continue;
        for (HWND other : panels) {
            const RECT r = rect_in_parent(other);
            if (other == d || r.top != before.bottom || r.right <= after.left ||
                r.left >= after.right)
                continue;
            SetWindowPos(other, nullptr, r.left, after.bottom, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        }
    }
}

// A scroll bar's command (WM_VSCROLL, WM_HSCROLL) for a panel.
void scroll_command(HWND dialog, int bar, WPARAM wparam) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(dialog, bar, &info)) return;
    const Native::Scroll& s = scroll_of(dialog);
    const int now = bar == SB_VERT ? s.y : s.x;
    const int line = scaled(16);
    const int page = std::max(line, static_cast<int>(info.nPage) - line);
    int to = now;
    switch (LOWORD(wparam)) {
    case SB_LINEUP:
        to = now - line;
        break;
    case SB_LINEDOWN:
        to = now + line;
        break;
    case SB_PAGEUP:
        to = now - page;
        break;
    case SB_PAGEDOWN:
        to = now + page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        to = info.nTrackPos;
        break;
    case SB_TOP:
        to = 0;
        break;
    case SB_BOTTOM:
        to = info.nMax;
        break;
    default:
        return;
    }
    if (bar == SB_VERT) {
        scroll_by(dialog, 0, to - now);
    } else {
        scroll_by(dialog, to - now, 0);
    }
}

// A wheel turned over a panel scrolls it where it scrolls (up and down, or
// else across), and reaches neither the map nor a combo box.
void scroll_by_wheel(HWND dialog, WPARAM wparam) {
    const int notches = static_cast<std::int16_t>(HIWORD(wparam));
    const int step = -notches * scaled(48) / WHEEL_DELTA; // three lines a notch
    if ((GetWindowLongW(dialog, GWL_STYLE) & WS_VSCROLL) != 0) {
        scroll_by(dialog, 0, step);
    } else {
        scroll_by(dialog, step, 0);
    }
}

// The control with the focus, once Tab or a click took it to one scrolled
// out of its panel's view, scrolled back into it; only when the focus moves,
// so the wheel or a scroll bar can still take the view away from it.
void show_focused_control() {
    HWND focus = GetFocus();
    if (focus == native().shown_focus) return;
    native().shown_focus = focus;
    HWND dialog = focus != nullptr ? GetParent(focus) : nullptr;
    if (dialog == nullptr || !is_docked(dialog)) return;
    const LONG style = GetWindowLongW(dialog, GWL_STYLE);
    if ((style & (WS_VSCROLL | WS_HSCROLL)) == 0) return;
    RECT client{}, r{};
    GetClientRect(dialog, &client);
    GetWindowRect(focus, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    int dx = 0, dy = 0;
    if (r.bottom > client.bottom) dy = r.bottom - client.bottom;
    if (r.top - dy < 0) dy = r.top;
    if (r.right > client.right) dx = r.right - client.right;
    if (r.left - dx < 0) dx = r.left;
    if (dx != 0 || dy != 0) scroll_by(dialog, dx, dy);
}

// The docked panels made so far, laid out in the main window's client
// area so that none covers another: the top strip from the top left
// corner, the left column under it, the bottom strip at the bottom, right
// of the column, each fitted to its room. They stay floating child
// windows the user can move.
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
        fit_panel(top);
        under_top = rect_in_parent(top).bottom;
    }
    int right_of_left = 0;
    if (left != nullptr) {
        SetWindowPos(left, nullptr, 0, under_top, 0, 0, MOVE_ONLY);
        fit_panel(left);
        right_of_left = rect_in_parent(left).right;
    }
    if (bottom != nullptr) {
        const RECT client = drawing_area();
        const RECT r = rect_in_parent(bottom);
        const int y = std::max(under_top, static_cast<int>(client.bottom - (r.bottom - r.top)));
        SetWindowPos(bottom, nullptr, right_of_left, y, 0, 0, MOVE_ONLY);
        fit_panel(bottom);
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
    if (window.kind == WsWindow::Kind::dialog && window.visible) {
        BringWindowToTop(hwnd);
        fit_panel(hwnd); // the window may have changed while it was hidden
    }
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

// The tooltip window of the dialog a control is in, made on first use.
HWND tip_of(HWND control) {
    Native& n = native();
    HWND dialog = GetParent(control);
    for (const auto& t : n.tips) {
        if (t.first == dialog) return t.second;
    }
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog,
                               nullptr, instance(), nullptr);
    if (tip == nullptr) return nullptr;
    // A long text wraps in the tip, at about half a screen's width.
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, std::max(320, GetSystemMetrics(SM_CXSCREEN) / 2));
    n.tips.emplace_back(dialog, tip);
    return tip;
}

// Whether the one line of text fits the control's client area in its font.
bool text_fits(HWND control, const std::wstring& text) {
    RECT client{};
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    if (dc == nullptr) return true;
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (old != nullptr) SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx <= client.right;
}

// A one-line label's tooltip holds its whole text while the text is cut
// short, and nothing (no tip shows) while it fits.
void update_label_tip(WsWindow& control) {
    HWND hwnd = hwnd_of(control);
    HWND tip = tip_of(hwnd);
    if (tip == nullptr) return;
    const std::wstring text = win32::widen(control.text);
    std::wstring shown = text_fits(hwnd, text) ? std::wstring() : text;
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(hwnd);
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
    tool.lpszText = shown.data();
    TOOLINFOW known = tool;
    known.lpszText = nullptr; // asks whether the tool is there, not for its text
    const bool added = SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&known));
    SendMessageW(tip, added ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                 reinterpret_cast<LPARAM>(&tool));
}

bool is_one_line_label(const WsWindow& control) {
    return control.control_kind == ControlKind::static_text &&
           (control.style & SS_CENTERIMAGE) != 0;
}

// A label centred vertically (SS_CENTERIMAGE) is drawn on one line, where
// a line break shows as a box: a text of more lines is drawn from the top
// instead, each line on a row of its own. A one-line text too long for the
// label ends in "..." and shows whole in a tooltip.
void text_changed(WsWindow& control) {
    HWND hwnd = hwnd_of(control);
    const bool one_line_label = is_one_line_label(control);
    if (one_line_label) {
        const auto style = static_cast<std::uint32_t>(GetWindowLongW(hwnd, GWL_STYLE));
        const bool lines = control.text.find('\n') != std::string::npos;
        constexpr std::uint32_t ONE_LINE = SS_CENTERIMAGE | win32::ONE_LINE_LABEL_STYLE;
        SetWindowLongW(hwnd, GWL_STYLE,
                       static_cast<LONG>(lines ? style & ~ONE_LINE : style | ONE_LINE));
    }
    SetWindowTextW(hwnd, win32::widen(control.text).c_str());
    if (control.control_kind == ControlKind::edit && (control.style & ES_MULTILINE) == 0) {
        const auto end = static_cast<WPARAM>(GetWindowTextLengthW(hwnd));
        SendMessageW(hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
    }
    if (one_line_label) update_label_tip(control);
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
    // At 96 DPI, as the window's first size.
    n.min_width = std::max(0, scaled(outer_width));
    n.min_height = std::max(0, scaled(outer_height));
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

// The visible docked panels, each cut to the drawing area.
std::vector<AreaRect> covering_panels(const WsWindow&) {
    std::vector<AreaRect> out;
    const RECT area = drawing_area();
    for (HWND d : native().dialogs) {
        if (!is_docked(d) || !IsWindowVisible(d)) continue;
        RECT r = rect_in_parent(d);
        RECT cut{};
        if (!IntersectRect(&cut, &r, &area)) continue;
        out.push_back({cut.left, cut.top, cut.right - cut.left, cut.bottom - cut.top});
    }
    return out;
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
    fit_panels();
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
    // Wider or narrower, the text may fit now or no longer.
    if (is_one_line_label(control)) update_label_tip(control);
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
    Native& n = native();
    n.choosing = save ? 2 : 1;
    n.chooser_shown = false;
    const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    n.choosing = 0;
    if (chosen) {
        file.resize(wcsnlen(file.c_str(), file.size()));
        path = win32::narrow(file);
    }
    if (ws_tracing())
        ws_trace("chooser-closed " + (chosen ? ws_trace_text(path) : std::string("cancelled")));
    return chosen != FALSE;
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
        .covering_panels = covering_panels,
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

// The program is DPI aware (its manifest says so): Windows gives it
// physical pixels, and text is drawn larger by the screen's dots an inch
// over the 96 of an ordinary one.
float ws_drawing_scale() {
    const int dpi = system_dpi();
    return dpi > 96 ? static_cast<float>(dpi) / 96.0f : 1.0f;
}

// Windows sends a window its size report inside the call that resizes it,
// so the layout is final as soon as start-up has made it.
void ws_finish_layout(Window, void (*laid_out)()) {
    if (laid_out != nullptr) laid_out();
}

// The frame in the back buffer, read as red-green-blue-alpha rows from the
// bottom (GL_RGBA, which every OpenGL 1.1 reads back; GL_BGRA_EXT is an
// extension a driver need not have), each pixel's red and blue swapped into
// the blue-green-red-x order of a bottom-up 32-bit DIB, and drawn into the
// client area.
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
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, n.frame.data());
    for (std::size_t i = 0; i < n.frame.size(); i += 4) std::swap(n.frame[i], n.frame[i + 2]);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(n.main_dc, 0, 0, width, height, 0, 0, 0, height, n.frame.data(), &info,
                      DIB_RGB_COLORS);
    if (ws_tracing()) {
        put_drawing_on_screen();
        ws_trace("frame " + std::to_string(width) + "x" + std::to_string(height));
    }
}

namespace {

// The test trace's active line for a window of the thread about to be
// activated: the main window, a box, the chooser or a dialog.
void trace_activation(HWND hwnd) {
    Native& n = native();
    if (hwnd == n.main) {
        ws_trace("active main");
        return;
    }
    for (const Native::Box& b : n.boxes) {
        if (b.hwnd == hwnd) {
            ws_trace("active box " + b.caption);
            return;
        }
    }
    if (const WsWindow* d = core::find_native(hwnd); d != nullptr && d->tmpl != nullptr) {
        ws_trace("active dialog " + std::to_string(d->tmpl->id));
        return;
    }
    if (n.choosing != 0 && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) == 0) {
        if (!n.chooser_shown) {
            n.chooser_shown = true;
            ws_trace(n.choosing == 2 ? "chooser-shown save" : "chooser-shown open");
        }
        ws_trace("active chooser");
    }
}

// The window a new box stays in front of: the newest other box still open,
// else the main window's visible pop-up (the About box), else the main
// window. A box is made with no owner, so that no window is disabled while
// it is open; given one once it is made, it stays above its owner (and so
// above the main window and its panels) when the user clicks the map.
HWND box_owner(HWND box) {
    Native& n = native();
    for (auto it = n.boxes.rbegin(); it != n.boxes.rend(); ++it) {
        if (it->hwnd != box && IsWindow(it->hwnd)) return it->hwnd;
    }
    HWND owner = n.main;
    for (HWND d : n.dialogs) {
        const WsWindow* record = core::find_native(d);
        if (record != nullptr && core::is_owned_popup(*record) && IsWindowVisible(d)) owner = d;
    }
    return owner;
}

// Notes the window of the message box being made (the first dialog window
// made once show_box has asked for it), and gives it its owner as it is
// first activated; for the test trace, tells each window of the thread
// activated.
LRESULT CALLBACK box_hook(int code, WPARAM wparam, LPARAM lparam) {
    Native& n = native();
    if (code == HCBT_ACTIVATE) {
        const auto activated = reinterpret_cast<HWND>(wparam);
        for (Native::Box& b : n.boxes) {
            if (b.hwnd != activated || b.owned) continue;
            b.owned = true;
            if (HWND owner = box_owner(activated))
                SetWindowLongPtrW(activated, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
        }
    }
    if (code == HCBT_CREATEWND && n.box_coming != 0) {
        const wchar_t* cls = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs->lpszClass;
        constexpr ULONG_PTR DIALOG_CLASS_ATOM = 32770;
        const bool dialog = IS_INTRESOURCE(cls)
                                ? reinterpret_cast<ULONG_PTR>(cls) == DIALOG_CLASS_ATOM
                                : std::wstring_view(cls) == L"#32770";
        if (dialog) {
            n.boxes.push_back({reinterpret_cast<HWND>(wparam), n.box_coming == 2, n.box_caption});
            n.box_coming = 0;
        }
    }
    if (code == HCBT_ACTIVATE && ws_tracing()) trace_activation(reinterpret_cast<HWND>(wparam));
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void install_box_hook() {
    Native& n = native();
    if (n.box_hook == nullptr)
        n.box_hook = SetWindowsHookExW(WH_CBT, box_hook, nullptr, GetCurrentThreadId());
}

// A box with no owner: its own loop goes on delivering the other windows'
// messages while it waits.
int show_box(const char* text, const char* caption, UINT type, bool yes_no) {
    Native& n = native();
    install_box_hook();
    n.box_coming = yes_no ? 2 : 1;
    n.box_caption = ws_trace_text(caption != nullptr ? caption : "");
    const std::string traced_caption = n.box_caption;
    if (ws_tracing())
        ws_trace("box-shown " + traced_caption + " " + ws_trace_text(text != nullptr ? text : ""));
    const int answer = MessageBoxW(nullptr, win32::widen(text != nullptr ? text : "").c_str(),
                                   win32::widen(caption != nullptr ? caption : "").c_str(), type);
    n.box_coming = 0;
    std::erase_if(n.boxes, [](const Native::Box& b) { return !IsWindow(b.hwnd); });
    if (ws_tracing()) {
        put_drawing_on_screen();
        ws_trace("box-closed " + traced_caption +
                 (!yes_no           ? " ok"
                  : answer == IDYES ? " yes"
                                    : " no"));
    }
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

// ---- The keys of the menu bar and of the panes

// Whether a window is the main window or one of its children (a docked
// panel or a panel's control).
bool in_main_window(HWND hwnd) {
    HWND main = native().main;
    return main != nullptr && (hwnd == main || IsChild(main, hwnd));
}

// The panes F6 and Shift+F6 go through: the drawing area (the main window
// itself), then the visible docked panels from the top strip to the bottom
// one.
std::vector<HWND> focus_panes() {
    Native& n = native();
    std::vector<std::pair<DialogPlacement, HWND>> panels;
    for (HWND d : n.dialogs) {
        const WsWindow* record = core::find_native(d);
        if (record != nullptr && !core::is_owned_popup(*record) && IsWindowVisible(d))
            panels.emplace_back(record->tmpl->placement, d);
    }
    std::stable_sort(panels.begin(), panels.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HWND> panes{n.main};
    for (const auto& p : panels) panes.push_back(p.second);
    return panes;
}

// The pane a window is in: its docked panel, or the main window.
HWND pane_of(HWND hwnd) {
    for (HWND pane : focus_panes()) {
        if (pane != native().main && (hwnd == pane || IsChild(pane, hwnd))) return pane;
    }
    return native().main;
}

// Moves the keyboard focus to the next pane (or the one before), back to
// the control that had it when the focus last left that panel, else to the
// panel's first control that takes the focus.
void step_pane(HWND from, bool backwards) {
    Native& n = native();
    const std::vector<HWND> panes = focus_panes();
    const HWND here = pane_of(from);
    if (here != n.main) n.pane_focus[here] = from;
    const auto at = std::find(panes.begin(), panes.end(), here);
    const std::size_t i = at == panes.end() ? 0 : static_cast<std::size_t>(at - panes.begin());
    const HWND next = panes[(i + (backwards ? panes.size() - 1 : 1)) % panes.size()];
    if (next == n.main) {
        SetFocus(n.main);
        return;
    }
    const auto kept = n.pane_focus.find(next);
    HWND control = kept != n.pane_focus.end() && IsWindow(kept->second) &&
                           IsChild(next, kept->second) && IsWindowVisible(kept->second)
                       ? kept->second
                       : GetNextDlgTabItem(next, nullptr, FALSE);
    SetFocus(control != nullptr ? control : next);
}

// F10 and Alt alone take the menu bar, Alt+letter opens the pop-up of that
// mnemonic, from the drawing area and from every control of a panel alike
// (the system does it for the focus window only when that is the main
// window itself); F6 and Shift+F6 move between the panes. True when the
// message was such a key, which then reaches no window.
bool translated_as_window_key(const MSG& msg) {
    Native& n = native();
    if (!in_main_window(msg.hwnd)) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const auto key = static_cast<unsigned>(msg.wParam);
    switch (msg.message) {
    case WM_KEYDOWN:
        n.alt_alone = false;
        if (key != VK_F6) return false;
        step_pane(msg.hwnd, shift);
        return true;
    case WM_SYSKEYDOWN:
        // F10 arrives as a system key; the menu opens as it is let go.
        if (key != VK_MENU) {
            n.alt_alone = false;
        } else if ((msg.lParam & (1 << 30)) == 0) {
            n.alt_alone = true; // pressed now, not held from before
        }
        return key == VK_F10 && !shift;
    case WM_SYSKEYUP:
        if ((key == VK_F10 && !shift) || (key == VK_MENU && n.alt_alone)) {
            n.alt_alone = false;
            SendMessageW(n.main, WM_SYSCOMMAND, SC_KEYMENU, 0);
            return true;
        }
        return false;
    case WM_SYSCHAR:
        n.alt_alone = false;
        // Alt+Space is the window menu's, which the system opens itself.
        if (key == ' ') return false;
        SendMessageW(n.main, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(key));
        return true;
    case WM_CHAR:
        n.alt_alone = false;
        return false;
    default:
        return false;
    }
}

// The system gives the wheel to the window with the focus; over the
// drawing area it is the main window's, over a docked panel the panel's
// (which scrolls, and neither zooms the map nor changes the combo box that
// has the focus).
void route_wheel(MSG& msg) {
    HWND main = native().main;
    if (msg.message != WM_MOUSEWHEEL || main == nullptr) return;
    POINT at{static_cast<std::int16_t>(LOWORD(msg.lParam)),
             static_cast<std::int16_t>(HIWORD(msg.lParam))};
    HWND under = WindowFromPoint(at);
    for (HWND w = under; w != nullptr && w != main; w = GetParent(w)) {
        if (is_docked(w)) {
            msg.hwnd = w;
            return;
        }
    }
    if (under != main) return;
    ScreenToClient(main, &at);
    const RECT area = drawing_area();
    if (PtInRect(&area, at)) msg.hwnd = main;
}

bool is_combo(HWND hwnd) {
    wchar_t name[16] = {};
    return hwnd != nullptr && GetClassNameW(hwnd, name, 16) > 0 && wcscmp(name, L"ComboBox") == 0;
}

bool list_dropped(HWND combo) {
    return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

// The program's dialog that holds `hwnd` (or is it), or none.
HWND dialog_holding(HWND hwnd) {
    const std::vector<HWND>& dialogs = native().dialogs;
    for (; hwnd != nullptr; hwnd = GetParent(hwnd)) {
        if (std::find(dialogs.begin(), dialogs.end(), hwnd) != dialogs.end()) return hwnd;
    }
    return nullptr;
}

// What the panels never take: the wheel sent to a combo box whose list is
// closed (it would step the combo's value, an answer or a criterion the
// user only scrolled past; over a docked panel route_wheel gives it to the
// panel, which scrolls), and Esc in a docked panel, which is hidden only
// from its close box or the Panel menu (a combo's dropped list still closes
// on it). A pop-up keeps Esc.
bool kept_from_panels(const MSG& msg) {
    if (msg.message == WM_MOUSEWHEEL) return is_combo(msg.hwnd) && !list_dropped(msg.hwnd);
    const bool escape = (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) ||
                        (msg.message == WM_CHAR && msg.wParam == 0x1B);
    if (!escape) return false;
    if (is_combo(msg.hwnd) && list_dropped(msg.hwnd)) return false;
    const WsWindow* dialog = core::find_native(dialog_holding(msg.hwnd));
    return dialog != nullptr && !core::is_owned_popup(*dialog);
}

} // namespace

// Each message goes first to the accelerators, then to the dialogs, in the
// order they were made, for their keyboard handling (Tab, Enter, Esc); one
// that takes it consumes it. What the panels never take goes nowhere
// (kept_from_panels).
int ws_run_message_loop() {
    MSG msg;
    while (true) {
        if (ws_tracing()) trace_when_idle();
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got == -1) return core::quit_code().value_or(1);
        if (msg.message == WM_PAINT) native().painted_since_idle = true;
        if (translated_as_accelerator(msg) || translated_as_window_key(msg)) continue;
        if (typed_for_dialog(msg)) continue;
        route_wheel(msg);
        if (kept_from_panels(msg)) continue;
        const std::vector<HWND> dialogs = native().dialogs; // a dialog may go meanwhile
        const bool consumed = std::any_of(dialogs.begin(), dialogs.end(), [&msg](HWND d) {
            return IsWindow(d) && IsDialogMessageW(d, &msg);
        });
        if (consumed) {
            show_focused_control();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace quorbel
