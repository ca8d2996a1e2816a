// The headless window system; see headless.h. Every winsys/winsys.h function
// is defined in this one file, so whichever caller first needs the backend
// brings all of it into the link.
#include "tests/support/headless.h"

#include <GL/osmesa.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>

#include "scene/gl.h"

namespace quorbel {

struct WsWindow {
    enum class Kind { main, dialog, control } kind;
    WsWindow* parent = nullptr;
    bool visible = false;
    bool destroyed = false;
    // main window
    WindowProc window_proc = nullptr;
    // dialog
    DialogProc dialog_proc = nullptr;
    const DialogTemplate* tmpl = nullptr;
    std::vector<WsWindow*> controls;
    // control
    ControlKind control_kind = ControlKind::static_text;
    int id = 0;
    std::string text;
    std::vector<std::string> items;
    int selection = -1;
    int top_line = 0;
    std::uint32_t style = 0;
    DialogRect rect{};
    int picture_width = 0;
    int picture_height = 0;
};

struct WsMenu {
    struct Entry {
        bool popup;
        unsigned id;
        WsMenu* sub;
        std::string text;
    };
    std::vector<Entry> entries;
};

namespace {

struct State {
    std::vector<std::unique_ptr<WsWindow>> windows;
    std::vector<std::unique_ptr<WsMenu>> menus;
    std::vector<WindowClass> classes;
    WsWindow* main = nullptr;
    WsMenu* main_menu = nullptr;
    WsWindow* focus = nullptr;
    WsWindow* capture = nullptr;
    std::vector<headless::LoggedMessage> messages;
    std::vector<headless::LoggedBox> boxes;
    std::vector<std::string> calls;
    std::deque<std::optional<std::string>> file_script;
    std::vector<headless::FileDialogCall> file_dialogs;
    std::deque<bool> answers;
    std::deque<std::function<void()>> work;
    std::optional<int> quit_code;
    int wrap_width = headless::DEFAULT_WRAP_WIDTH;
    int client_width = 0;
    int client_height = 0;
    int frames = 0;
    OSMesaContext gl = nullptr;
    bool gl_released = false;
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> presented;
};

State& state() {
    static State s;
    return s;
}

void log_call(std::string call) {
    state().calls.push_back(std::move(call));
}

LResult deliver(WsWindow* w, unsigned message, WParam wparam, LParam lparam) {
    if (w == nullptr || w->destroyed) return 0;
    state().messages.push_back({w, message, wparam, lparam});
    if (w->kind == WsWindow::Kind::main && w->window_proc != nullptr) {
        return w->window_proc(w, message, wparam, lparam);
    }
    if (w->kind == WsWindow::Kind::dialog && w->dialog_proc != nullptr) {
        return w->dialog_proc(w, message, wparam, lparam) ? 1 : 0;
    }
    return 0;
}

void make_current() {
    State& s = state();
    if (s.gl == nullptr || s.client_width <= 0 || s.client_height <= 0) return;
    s.buffer.assign(static_cast<std::size_t>(s.client_width) * s.client_height * 4, 0);
    OSMesaMakeCurrent(s.gl, s.buffer.data(), GL_UNSIGNED_BYTE, s.client_width, s.client_height);
    OSMesaPixelStore(OSMESA_Y_UP, 1);
}

void send_size() {
    State& s = state();
    deliver(s.main, WM_SIZE, 0, make_lparam(s.client_width, s.client_height));
}

WsWindow* control_of(Window dialog, int id) {
    if (dialog == nullptr) return nullptr;
    for (WsWindow* c : dialog->controls) {
        if (c->id == id) return c;
    }
    return nullptr;
}

WsWindow* dialog_of(WsWindow* w) {
    while (w != nullptr && w->kind == WsWindow::Kind::control) w = w->parent;
    return w;
}

void destroy_gl() {
    State& s = state();
    if (s.gl != nullptr) {
        OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
        OSMesaDestroyContext(s.gl);
        s.gl = nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// winsys/winsys.h

bool ws_register_class(const WindowClass& window_class) {
    State& s = state();
    for (const WindowClass& c : s.classes) {
        if (std::string(c.name) == window_class.name) return false;
    }
    s.classes.push_back(window_class);
    log_call(std::string("register_class ") + window_class.name);
    return true;
}

Window ws_create_main_window(const char* class_name, const char*, std::uint32_t, int outer_width,
                             int outer_height) {
    State& s = state();
    const WindowClass* cls = nullptr;
    for (const WindowClass& c : s.classes) {
        if (std::string(c.name) == class_name) cls = &c;
    }
    if (cls == nullptr || s.main != nullptr) return nullptr;
    auto w = std::make_unique<WsWindow>();
    w->kind = WsWindow::Kind::main;
    w->window_proc = cls->proc;
    s.main = w.get();
    s.windows.push_back(std::move(w));
    s.client_width = outer_width - headless::FRAME_WIDTH;
    s.client_height = outer_height - headless::FRAME_HEIGHT;
    s.gl = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    s.gl_released = false;
    log_call("create_main_window");
    return s.main;
}

Window ws_main_window() {
    State& s = state();
    return (s.main != nullptr && !s.main->destroyed) ? s.main : nullptr;
}

LResult ws_def_window_proc(Window window, unsigned message, WParam, LParam) {
    if (message == WM_CLOSE) ws_destroy_window(window);
    return 0;
}

void ws_begin_paint(Window) {
    log_call("begin_paint");
}
void ws_end_paint(Window) {
    log_call("end_paint");
}

void ws_release_gl_context() {
    destroy_gl();
    state().gl_released = true;
    log_call("release_gl_context");
}

void ws_swap_buffers() {
    State& s = state();
    if (s.gl == nullptr) return;
    glFinish();
    s.presented = s.buffer;
    ++s.frames;
    log_call("swap");
}

Window ws_create_dialog(const DialogTemplate& tmpl, Window parent, DialogProc proc,
                        LParam init_param) {
    State& s = state();
    auto d = std::make_unique<WsWindow>();
    d->kind = WsWindow::Kind::dialog;
    d->parent = parent;
    d->dialog_proc = proc;
    d->tmpl = &tmpl;
    WsWindow* dialog = d.get();
    s.windows.push_back(std::move(d));
    for (const ControlTemplate& ct : tmpl.controls) {
        auto c = std::make_unique<WsWindow>();
        c->kind = WsWindow::Kind::control;
        c->parent = dialog;
        c->control_kind = ct.kind;
        c->id = ct.id;
        c->text = ct.text != nullptr ? ct.text : "";
        c->style = ct.style;
        c->rect = ct.rect;
        c->visible = true;
        dialog->controls.push_back(c.get());
        s.windows.push_back(std::move(c));
    }
    log_call("create_dialog " + std::to_string(tmpl.id));
    deliver(dialog, WM_INITDIALOG, 0, init_param);
    if ((tmpl.style & WS_VISIBLE) != 0) dialog->visible = true;
    return dialog;
}

void ws_show_window(Window window, int command) {
    State& s = state();
    if (window == nullptr || window->destroyed) return;
    const bool show = command != SW_HIDE;
    if (window == s.main && show && !window->visible) {
        window->visible = true;
        log_call("show_main");
        make_current();
        log_call("gl_current");
        send_size();
        return;
    }
    window->visible = show;
}

bool ws_is_window_visible(Window window) {
    return window != nullptr && !window->destroyed && window->visible;
}

void ws_destroy_window(Window window) {
    State& s = state();
    if (window == nullptr || window->destroyed) return;
    if (window == s.main) {
        log_call("destroy_main");
        deliver(window, WM_DESTROY, 0, 0);
        for (auto& w : s.windows) {
            if (w->kind == WsWindow::Kind::dialog && !w->destroyed) {
                deliver(w.get(), WM_DESTROY, 0, 0);
                w->destroyed = true;
                w->visible = false;
            }
        }
    } else {
        log_call("destroy_dialog " +
                 std::to_string(window->tmpl != nullptr ? window->tmpl->id : 0));
        deliver(window, WM_DESTROY, 0, 0);
    }
    window->destroyed = true;
    window->visible = false;
    for (WsWindow* c : window->controls) c->destroyed = true;
    if (s.focus != nullptr && (s.focus->destroyed)) s.focus = nullptr;
    if (s.capture != nullptr && s.capture->destroyed) s.capture = nullptr;
}

LResult ws_send_message(Window window, unsigned message, WParam wparam, LParam lparam) {
    return deliver(window, message, wparam, lparam);
}

Window ws_get_dlg_item(Window dialog, int id) {
    return control_of(dialog, id);
}

bool ws_set_dlg_item_text(Window dialog, int id, const char* text) {
    WsWindow* c = control_of(dialog, id);
    if (c == nullptr) return false;
    c->text = text != nullptr ? text : "";
    return true;
}

std::string ws_get_dlg_item_text(Window dialog, int id) {
    WsWindow* c = control_of(dialog, id);
    return c != nullptr ? c->text : std::string();
}

void ws_combo_reset(Window dialog, int id) {
    if (WsWindow* c = control_of(dialog, id)) {
        c->items.clear();
        c->selection = -1;
    }
}

int ws_combo_add(Window dialog, int id, const char* text) {
    WsWindow* c = control_of(dialog, id);
    if (c == nullptr) return -1;
    c->items.emplace_back(text != nullptr ? text : "");
    return static_cast<int>(c->items.size()) - 1;
}

void ws_combo_set_selection(Window dialog, int id, int index) {
    WsWindow* c = control_of(dialog, id);
    if (c == nullptr) return;
    c->selection = (index >= 0 && index < static_cast<int>(c->items.size())) ? index : -1;
}

int ws_combo_get_selection(Window dialog, int id) {
    WsWindow* c = control_of(dialog, id);
    return c != nullptr ? c->selection : -1;
}

int ws_combo_count(Window dialog, int id) {
    WsWindow* c = control_of(dialog, id);
    return c != nullptr ? static_cast<int>(c->items.size()) : 0;
}

int ws_edit_line_count(Window dialog, int id) {
    WsWindow* c = control_of(dialog, id);
    if (c == nullptr) return 0;
    return headless::wrapped_line_count(c->text, state().wrap_width);
}

void ws_edit_line_scroll(Window dialog, int id, int, int lines) {
    WsWindow* c = control_of(dialog, id);
    if (c == nullptr) return;
    const int last = std::max(0, ws_edit_line_count(dialog, id) - 1);
    c->top_line = std::clamp(c->top_line + lines, 0, last);
}

void ws_set_picture(Window dialog, int id, int width, int height,
                    std::span<const std::uint8_t> rgb) {
    WsWindow* c = control_of(dialog, id);
    if (c == nullptr) return;
    const bool whole =
        width > 0 && height > 0 && rgb.size() >= static_cast<std::size_t>(width) * height * 3;
    c->picture_width = whole ? width : 0;
    c->picture_height = whole ? height : 0;
}

void ws_set_focus(Window window) {
    if (window != nullptr && window->destroyed) return;
    state().focus = window;
}

Window ws_get_focus() {
    return state().focus;
}

void ws_set_capture(Window window) {
    State& s = state();
    if (window == nullptr || window->destroyed || s.capture != nullptr) return;
    s.capture = window;
    log_call("set_capture");
}

void ws_release_capture() {
    State& s = state();
    if (s.capture == nullptr) return;
    s.capture = nullptr;
    log_call("release_capture");
}

Window ws_get_capture() {
    return state().capture;
}

Menu ws_create_menu() {
    State& s = state();
    s.menus.push_back(std::make_unique<WsMenu>());
    return s.menus.back().get();
}

void ws_append_menu_item(Menu menu, unsigned id, const char* text) {
    if (menu != nullptr) menu->entries.push_back({false, id, nullptr, text});
}

void ws_append_menu_popup(Menu bar, Menu popup, const char* text) {
    if (bar != nullptr) bar->entries.push_back({true, 0, popup, text});
}

void ws_set_menu(Window window, Menu bar) {
    State& s = state();
    if (window != s.main || window == nullptr) return;
    const bool had = s.main_menu != nullptr;
    s.main_menu = bar;
    log_call("set_menu");
    if (!had && bar != nullptr) {
        s.client_height -= headless::MENU_BAR_HEIGHT;
        make_current();
        send_size();
    }
}

void ws_draw_menu_bar(Window) {
    log_call("draw_menu_bar");
}

void ws_message_box(const char* text, const char* caption) {
    state().boxes.push_back(
        {text != nullptr ? text : "", caption != nullptr ? caption : "", false});
}

bool ws_ask_yes_no(const char* text, const char* caption) {
    State& s = state();
    s.boxes.push_back({text != nullptr ? text : "", caption != nullptr ? caption : "", true});
    if (s.answers.empty()) return false;
    const bool a = s.answers.front();
    s.answers.pop_front();
    return a;
}

namespace {
bool file_dialog(bool save, const FileDialogRequest& request, std::string& path) {
    State& s = state();
    s.file_dialogs.push_back({save, request});
    if (s.file_script.empty()) return false;
    std::optional<std::string> answer = std::move(s.file_script.front());
    s.file_script.pop_front();
    if (!answer) return false;
    path = *answer;
    return true;
}
} // namespace

bool ws_get_open_file_name(const FileDialogRequest& request, std::string& path) {
    return file_dialog(false, request, path);
}

bool ws_get_save_file_name(const FileDialogRequest& request, std::string& path) {
    return file_dialog(true, request, path);
}

std::string ws_get_current_directory() {
    log_call("get_current_directory");
    std::error_code ec;
    const auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

bool ws_set_current_directory(const std::string& path) {
    std::error_code ec;
    std::filesystem::current_path(path, ec);
    return !ec;
}

void ws_init_common_controls() {
    log_call("init_common_controls");
}

int ws_run_message_loop() {
    State& s = state();
    log_call("message_loop");
    while (!s.quit_code) {
        if (s.work.empty()) return -1;
        std::function<void()> w = std::move(s.work.front());
        s.work.pop_front();
        w();
    }
    return *s.quit_code;
}

void ws_post_quit_message(int code) {
    State& s = state();
    if (!s.quit_code) s.quit_code = code;
    log_call("post_quit " + std::to_string(code));
}

// ---------------------------------------------------------------------------
// headless.h

namespace headless {

void reset() {
    destroy_gl();
    State& s = state();
    s = State{};
}

const std::vector<LoggedMessage>& messages() {
    return state().messages;
}
void clear_messages() {
    state().messages.clear();
}

std::vector<LoggedMessage> messages_to(Window window, unsigned message) {
    std::vector<LoggedMessage> out;
    for (const LoggedMessage& m : state().messages) {
        if (m.window == window && m.message == message) out.push_back(m);
    }
    return out;
}

const std::vector<LoggedBox>& message_boxes() {
    return state().boxes;
}
void clear_message_boxes() {
    state().boxes.clear();
}

const std::vector<std::string>& calls() {
    return state().calls;
}
void clear_calls() {
    state().calls.clear();
}

int frames_presented() {
    return state().frames;
}

void script_file_choice(std::optional<std::string> path) {
    state().file_script.push_back(std::move(path));
}

const std::vector<FileDialogCall>& file_dialogs() {
    return state().file_dialogs;
}

void script_answer(bool answer) {
    state().answers.push_back(answer);
}

void set_wrap_width(int columns) {
    state().wrap_width = std::max(1, columns);
}

int wrapped_line_count(const std::string& text, int columns) {
    columns = std::max(1, columns);
    int rows = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find("\r\n", start);
        std::string_view line(text.data() + start,
                              (end == std::string::npos ? text.size() : end) - start);
        // One row at least; then break the rest the way a word-wrapping
        // edit control does: after the last space that fits (the space stays
        // at the end of the row), or at the row's width inside a long word.
        while (true) {
            ++rows;
            if (static_cast<int>(line.size()) <= columns) break;
            const std::size_t width = static_cast<std::size_t>(columns);
            std::size_t cut = line.substr(0, width + 1).rfind(' ');
            cut = (cut == std::string_view::npos || cut == 0) ? width : cut + 1;
            line.remove_prefix(cut);
            if (line.empty()) break;
        }
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return rows;
}

LResult mouse(unsigned message, WParam flags, int x, int y) {
    return deliver(state().main, message, flags, make_lparam(x, y));
}

LResult menu_command(unsigned id) {
    return deliver(state().main, WM_COMMAND, make_wparam(id, 0), 0);
}

void resize(int width, int height) {
    State& s = state();
    s.client_width = width;
    s.client_height = height;
    make_current();
    send_size();
    paint();
}

void paint() {
    deliver(state().main, WM_PAINT, 0, 0);
}

void key(unsigned key_code) {
    State& s = state();
    WsWindow* dialog = dialog_of(s.focus);
    if (dialog != nullptr && dialog->kind == WsWindow::Kind::dialog) {
        if (key_code == VK_ESCAPE) {
            deliver(dialog, WM_COMMAND, IDCANCEL, 0);
        } else if (key_code == VK_RETURN) {
            unsigned id = IDOK;
            for (WsWindow* c : dialog->controls) {
                if (c->control_kind == ControlKind::push_button &&
                    (c->style & BS_DEFPUSHBUTTON) != 0)
                    id = static_cast<unsigned>(c->id);
            }
            deliver(dialog, WM_COMMAND, make_wparam(id, BN_CLICKED), 0);
        } else if (key_code == VK_TAB) {
            std::vector<WsWindow*> stops;
            for (WsWindow* c : dialog->controls) {
                if ((c->style & WS_TABSTOP) != 0) stops.push_back(c);
            }
            if (!stops.empty()) {
                auto it = std::find(stops.begin(), stops.end(), s.focus);
                s.focus = (it == stops.end() || it + 1 == stops.end()) ? stops.front() : *(it + 1);
            }
        }
        return;
    }
    deliver(s.main, WM_KEYDOWN, key_code, 0);
    deliver(s.main, WM_KEYUP, key_code, 0);
}

void click_button(Window dialog, int id) {
    deliver(dialog, WM_COMMAND, make_wparam(static_cast<unsigned>(id), BN_CLICKED), 0);
}

void choose_combo_item(Window dialog, int id, int index) {
    ws_combo_set_selection(dialog, id, index);
    deliver(dialog, WM_COMMAND, make_wparam(static_cast<unsigned>(id), CBN_SELCHANGE), 0);
}

void cancel_dialog(Window dialog) {
    deliver(dialog, WM_COMMAND, IDCANCEL, 0);
}

void close_main_window() {
    deliver(state().main, WM_CLOSE, 0, 0);
}

void queue(std::function<void()> work) {
    state().work.push_back(std::move(work));
}

int client_width() {
    return state().client_width;
}
int client_height() {
    return state().client_height;
}
std::optional<int> quit_code() {
    return state().quit_code;
}
bool is_destroyed(Window window) {
    return window == nullptr || window->destroyed;
}
bool gl_context_released() {
    return state().gl_released;
}
bool has_menu(Window window) {
    return window == state().main && state().main_menu != nullptr;
}

std::vector<std::string> menu_popups() {
    std::vector<std::string> out;
    if (WsMenu* bar = state().main_menu) {
        for (const auto& e : bar->entries) out.push_back(e.text);
    }
    return out;
}

std::vector<MenuItemView> menu_items() {
    std::vector<MenuItemView> out;
    if (WsMenu* bar = state().main_menu) {
        for (const auto& p : bar->entries) {
            if (!p.popup || p.sub == nullptr) continue;
            for (const auto& e : p.sub->entries) out.push_back({p.text, e.id, e.text});
        }
    }
    return out;
}

std::optional<ControlView> control(Window dialog, int id) {
    WsWindow* c = control_of(dialog, id);
    if (c == nullptr) return std::nullopt;
    return ControlView{c->control_kind, c->id,    c->text, c->items,         c->selection,
                       c->top_line,     c->style, c->rect, c->picture_width, c->picture_height};
}

std::vector<int> control_ids(Window dialog) {
    std::vector<int> out;
    if (dialog != nullptr) {
        for (WsWindow* c : dialog->controls) out.push_back(c->id);
    }
    return out;
}

const DialogTemplate* dialog_template(Window dialog) {
    return dialog != nullptr ? dialog->tmpl : nullptr;
}

Window parent_of(Window window) {
    return window != nullptr ? window->parent : nullptr;
}

const std::vector<std::uint8_t>& presented_pixels() {
    return state().presented;
}

std::uint32_t presented_pixel(int x, int y) {
    State& s = state();
    if (x < 0 || y < 0 || x >= s.client_width || y >= s.client_height || s.presented.empty())
        return 0;
    const std::size_t row = static_cast<std::size_t>(s.client_height - 1 - y);
    const std::size_t i = (row * s.client_width + x) * 4;
    return (std::uint32_t{s.presented[i]} << 24) | (std::uint32_t{s.presented[i + 1]} << 16) |
           (std::uint32_t{s.presented[i + 2]} << 8) | s.presented[i + 3];
}

} // namespace headless
} // namespace quorbel
