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
#include <string>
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
    HWND status = nullptr;       // the status window along the bottom edge
    bool tracking_leave = false; // TrackMouseEvent asked for the next WM_MOUSELEAVE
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
    if (message != WM_COMMAND || !core::alive(dialog)) return FALSE;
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
    if (hwnd == native().main) native().main = native().status = nullptr;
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
}

void combo_reset(WsWindow& combo) {
    SendMessageW(hwnd_of(combo), CB_RESETCONTENT, 0, 0);
}

// Inserted at the end, never sorted: the record's index is the control's.
void combo_added(WsWindow& combo) {
    const std::wstring text = win32::widen(combo.items.back());
    SendMessageW(hwnd_of(combo), CB_INSERTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(text.c_str()));
}

// CB_SETCURSEL sends no CBN_SELCHANGE.
void combo_selected(WsWindow& combo) {
    SendMessageW(hwnd_of(combo), CB_SETCURSEL, static_cast<WPARAM>(combo.selection), 0);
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

void focus_set(WsWindow* window) {
    if (window != nullptr && window->native != nullptr) SetFocus(hwnd_of(*window));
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

HMENU build_menu(const WsMenu& menu, bool bar) {
    HMENU handle = bar ? CreateMenu() : CreatePopupMenu();
    for (const WsMenu::Entry& e : menu.entries) {
        const std::wstring text = win32::widen(e.text);
        if (e.popup != nullptr) {
            AppendMenuW(handle, MF_POPUP | MF_STRING,
                        reinterpret_cast<UINT_PTR>(build_menu(*e.popup, false)), text.c_str());
        } else {
            AppendMenuW(handle, MF_STRING, e.id, text.c_str());
        }
    }
    return handle;
}

// Attaching the bar shrinks the client area: the system sends WM_SIZE.
void menu_set(WsWindow& main, bool) {
    HWND hwnd = hwnd_of(main);
    HMENU old = GetMenu(hwnd);
    SetMenu(hwnd, main.menu != nullptr ? build_menu(*main.menu, true) : nullptr);
    if (old != nullptr) DestroyMenu(old);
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

void ws_message_box(const char* text, const char* caption) {
    MessageBoxW(nullptr, win32::widen(text != nullptr ? text : "").c_str(),
                win32::widen(caption != nullptr ? caption : "").c_str(), MB_OK);
}

bool ws_ask_yes_no(const char* text, const char* caption) {
    return MessageBoxW(nullptr, win32::widen(text != nullptr ? text : "").c_str(),
                       win32::widen(caption != nullptr ? caption : "").c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The program uses only user32's standard controls.
void ws_init_common_controls() {}

// Each message goes first to the dialogs, in the order they were made, for
// their keyboard handling (Tab, Enter, Esc); one that takes it consumes it.
int ws_run_message_loop() {
    MSG msg;
    while (true) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got == -1) return core::quit_code().value_or(1);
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
