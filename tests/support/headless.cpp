// The headless window system; see headless.h. The winsys/winsys.h calls the
// core does not define are defined here, with core::backend(), so whichever
// caller first needs the window system brings this file into the link.
#include "tests/support/headless.h"

#include <algorithm>
#include <deque>

#include "scene/gl.h"
#include "scene/offscreen.h"
#include "winsys/core.h"

namespace quorbel {
namespace {

// What this backend remembers beside the core's windows: logs that tests read, scripts that tests
// fill and the window's measures. It is one object so that reset() can put a fresh one in its
// place. Scripts are used up from the front, one entry for one chooser, question or box.
struct State {
    std::vector<headless::LoggedMessage> messages;
    std::vector<headless::LoggedBox> boxes;
    std::vector<std::string> calls;
    std::deque<std::optional<std::string>> file_script;
    std::vector<headless::FileDialogCall> file_dialogs;
    std::deque<bool> answers;
    std::deque<std::function<void()>> work;
    std::deque<std::function<void()>> box_work; // run while the next boxes are open
    int open_boxes = 0;
    bool boxes_closed = false; // ws_close_message_boxes ran while a box was open
    int min_width = 0;
    int min_height = 0;
    WindowPlacement placement{0, 0, 0, 0, false};
    std::string layout = headless::START_LAYOUT;
    std::vector<AreaRect> covering; // what ws_get_covering_panels answers
    int wrap_width = headless::DEFAULT_WRAP_WIDTH;
    // The drawing area, which is the outer size less the frame and, once there is a menu, the menu
    // bar. headless::resize() sets it directly and leaves `placement` as it was.
    int client_width = 0;
    int client_height = 0;
    int frames = 0;
    float drawing_scale = 1.0f;
    // Made current when the window is shown; deleted by reset() or the
    // release of the context, never at exit, when the GL library may have
    // gone before it.
    OffscreenContext* gl = nullptr;
    bool gl_released = false;
    std::vector<std::uint8_t> presented;
};

State& state() {
    // Built on first use, so a caller running during static initialisation in another source file
    // still finds it ready.
    static State s;
    return s;
}

void log_call(std::string_view call) {
    state().calls.emplace_back(call);
}

void make_current() {
    State& s = state();
    // An area without width or height, as when the window is minimised, keeps the former buffer.
    if (s.gl == nullptr || s.client_width <= 0 || s.client_height <= 0) return;
    // A new buffer of the client's size, cleared; the context and what it
    // holds stay.
    s.gl->create(s.client_width, s.client_height);
}

// Callers run make_current() first, so that whoever handles the size report already has a buffer
// of the reported size to draw into.
void send_client_size() {
    core::send_size(state().client_width, state().client_height);
}

// The test trace's laid-out: the window has its size at once here.
void trace_laid_out() {
    if (!ws_tracing()) return;
    const WindowPlacement& p = state().placement;
    ws_trace("laid-out " + std::to_string(p.width) + "x" + std::to_string(p.height) + " at " +
             std::to_string(p.x) + "," + std::to_string(p.y));
}

void destroy_gl() {
    State& s = state();
    delete s.gl;
    // Cleared so that a second call, such as reset() after the context's release, deletes nothing
    // twice.
    s.gl = nullptr;
}

// Climbs from a control to the window that holds it. The result may also be the main window or
// null, so callers test its kind before treating it as a dialog.
WsWindow* dialog_of(WsWindow* w) {
    while (w != nullptr && w->kind == WsWindow::Kind::control) w = w->parent;
    return w;
}

// The fixed-width model: every character is one column wide.
int characters(std::string_view text) {
    // Counts the bytes that do not continue a UTF-8 sequence, which have the form 10xxxxxx. An e
    // with an acute accent is C3 A9: C3 masks to C0 and counts, A9 masks to 80 and does not,
    // giving one column.
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

// ---------------------------------------------------------------------------
// The core's hooks

bool create_main(WsWindow&, const char*, int outer_width, int outer_height) {
    State& s = state();
    s.placement = {0, 0, outer_width, outer_height, false};
    // No menu bar is taken off yet; menu_set() does that when the menu arrives.
    s.client_width = outer_width - headless::FRAME_WIDTH;
    s.client_height = outer_height - headless::FRAME_HEIGHT;
    // Frees the context of an earlier main window if no reset() came between. The new one gets a
    // buffer of the client's size when the window is shown.
    delete s.gl;
    s.gl = new OffscreenContext();
    s.gl_released = false;
    return true;
}

// Showing the main window makes the context current on a buffer of the
// client size, which the size report then announces.
void show(WsWindow& window) {
    // Dialogs pass through this hook too and need nothing here, nor does hiding the main window.
    if (window.kind != WsWindow::Kind::main || !window.visible) return;
    make_current();
    log_call("gl_current");
    send_client_size();
    trace_laid_out();
}

// The menu bar takes its height from the client area, or gives it back.
void menu_set(WsWindow& main, bool had_menu) {
    State& s = state();
    const bool has_menu = main.menu != nullptr;
    // Swapping one menu for another leaves the client area as it is, so no size report is sent.
    if (had_menu == has_menu) return;
    s.client_height += has_menu ? -headless::MENU_BAR_HEIGHT : headless::MENU_BAR_HEIGHT;
    make_current();
    send_client_size();
}

// The outer size: the client area grows or shrinks with it, which the size
// report announces; the minimum holds.
void set_placement(WsWindow& main, const WindowPlacement& p) {
    State& s = state();
    const int width = std::max(p.width, s.min_width);
    const int height = std::max(p.height, s.min_height);
    const int menu = main.menu != nullptr ? headless::MENU_BAR_HEIGHT : 0;
    // `p` may be s.placement itself, as when the min_size_set hook calls this. The new value is
    // built whole before it is assigned, so nothing is read half changed.
    s.placement = {p.x, p.y, width, height, p.maximized};
    s.client_width = width - headless::FRAME_WIDTH;
    s.client_height = height - headless::FRAME_HEIGHT - menu;
    // A hidden window just records its new size; show() makes the buffer and sends the report
    // later.
    if (!main.visible) return;
    make_current();
    send_client_size();
    trace_laid_out();
}

bool choose_file(bool save, const FileDialogRequest& request, std::string& path) {
    State& s = state();
    s.file_dialogs.push_back({save, request});
    if (ws_tracing()) ws_trace(save ? "chooser-shown save" : "chooser-shown open");
    std::optional<std::string> answer;
    // One scripted entry is used for one chooser. An entry without a value and an empty script
    // both end as a cancel, which leaves `path` untouched.
    if (!s.file_script.empty()) {
        answer = std::move(s.file_script.front());
        s.file_script.pop_front();
    }
    if (ws_tracing())
        ws_trace("chooser-closed " + (answer ? ws_trace_text(*answer) : std::string("cancelled")));
    if (!answer) return false;
    path = *answer;
    return true;
}

} // namespace

const core::Backend& core::backend() {
    // The table is built once, but its hooks call state() each time they run, so they see the
    // fresh State after a reset().
    static const Backend hooks{
        .trace = log_call,
        .delivering =
            [](Window window, unsigned message, WParam wparam, LParam lparam) {
                state().messages.push_back({window, message, wparam, lparam});
            },
        .create_main = create_main,
        .show = show,
        .row_width = [](const WsWindow&) { return state().wrap_width; },
        .text_width = [](const WsWindow&, std::string_view text) { return characters(text); },
        .menu_set = menu_set,
        .min_size_set =
            [](WsWindow& main, int width, int height) {
                State& s = state();
                s.min_width = width;
                s.min_height = height;
                // Only a window that is now too small is changed. At 1024x768, a minimum of
                // 1100x700 widens it to 1100x768, while a minimum of 800x600 sends no report at
                // all.
                if (s.placement.width < width || s.placement.height < height)
                    set_placement(main, s.placement);
            },
        .get_placement =
            [](const WsWindow&, WindowPlacement& p) {
                p = state().placement;
                return true;
            },
        .set_placement = set_placement,
        .get_layout = [](const WsWindow&) { return state().layout; },
        .covering_panels = [](const WsWindow&) { return state().covering; },
        .set_layout =
            [](WsWindow&, const std::string& layout) {
                // A search from position 0 for a match at 0 tests for the prefix. Text without it
                // is refused and the stored layout stays.
                if (layout.rfind(headless::LAYOUT_PREFIX, 0) != 0) return false;
                state().layout = layout;
                return true;
            },
        .map_dialog_rect =
            [](const WsWindow&, DialogRect r) {
                constexpr int X = headless::DIALOG_UNIT_X, Y = headless::DIALOG_UNIT_Y;
                // The products are computed as int and cut back to 16 bits, so a template's
                // rectangle must still fit that range once scaled to pixels.
                return DialogRect{
                    static_cast<std::int16_t>(r.x * X), static_cast<std::int16_t>(r.y * Y),
                    static_cast<std::int16_t>(r.cx * X), static_cast<std::int16_t>(r.cy * Y)};
            },
        .choose_file = choose_file,
    };
    return hooks;
}

// ---------------------------------------------------------------------------
// winsys/winsys.h: what the core leaves to a backend

void ws_begin_paint(Window) {
    log_call("begin_paint");
}
void ws_end_paint(Window) {
    log_call("end_paint");
}

void ws_release_gl_context() {
    // From here on make_current() and ws_swap_buffers() find no context and return early, so a
    // late paint adds no frame.
    destroy_gl();
    state().gl_released = true;
    log_call("release_gl_context");
}

float ws_drawing_scale() {
    return state().drawing_scale;
}

void ws_swap_buffers() {
    State& s = state();
    // Without a context or a buffer nothing is presented, and neither the frame count nor the logs
    // change.
    if (s.gl == nullptr || s.gl->width() == 0) return;
    // Waits until the drawing is complete, so that the pixels read next belong to the finished
    // frame.
    glFinish();
    const std::uint8_t* rgba = s.gl->rgba();
    // A copy, so that later drawing or a new buffer does not alter what tests read as the
    // presented picture. The cast makes the product of width, height and 4 bytes a pixel run in
    // size_t.
    s.presented.assign(rgba, rgba + static_cast<std::size_t>(s.gl->width()) * s.gl->height() * 4);
    ++s.frames;
    log_call("swap");
    if (ws_tracing())
        ws_trace("frame " + std::to_string(s.gl->width()) + "x" + std::to_string(s.gl->height()));
}

// The headless windows take every size at once.
void ws_finish_layout(Window, void (*laid_out)()) {
    log_call("finish_layout");
    // Called before this function returns, so whatever the caller does on completion happens
    // inside its own call.
    if (laid_out != nullptr) laid_out();
}

namespace {

// A box is open while the work scripted for it runs, as the user's clicks
// in other windows would while a real one waits; true when nothing closed
// it meanwhile.
bool show_box(const char* text, const char* caption, bool question) {
    State& s = state();
    s.boxes.push_back({text != nullptr ? text : "", caption != nullptr ? caption : "", question});
    // Taken before the box's work runs: that work may open further boxes or clear the log, after
    // which boxes.back() is no longer this box.
    const std::string traced_caption = ws_trace_text(s.boxes.back().caption);
    if (ws_tracing())
        ws_trace("box-shown " + traced_caption + " " + ws_trace_text(s.boxes.back().text));
    // Only the outermost box clears the flag. A nested one leaves it, so a close request made
    // while both are open ends both.
    if (s.open_boxes == 0) s.boxes_closed = false;
    ++s.open_boxes;
    if (!s.box_work.empty()) {
        std::function<void()> w = std::move(s.box_work.front());
        // Removed before it runs, since the work may open a box of its own, which must take the
        // next entry and not this one again.
        s.box_work.pop_front();
        w();
    }
    --s.open_boxes;
    // A question's closing line is left to ws_ask_yes_no(), which knows the answer to write in it.
    if (ws_tracing() && !question) ws_trace("box-closed " + traced_caption + " ok");
    return !s.boxes_closed;
}

} // namespace

void ws_message_box(const char* text, const char* caption) {
    show_box(text, caption, false);
}

bool ws_ask_yes_no(const char* text, const char* caption) {
    State& s = state();
    const bool answered = show_box(text, caption, true);
    bool yes = false;
    if (!s.answers.empty()) {
        // A box closed from elsewhere answers no, and so does a question with no script. The
        // scripted entry is used up even when the box was closed, so the next question still gets
        // its own.
        yes = answered && s.answers.front();
        s.answers.pop_front();
    }
    if (ws_tracing())
        ws_trace("box-closed " + ws_trace_text(caption != nullptr ? caption : "") +
                 (yes ? " yes" : " no"));
    return yes;
}

void ws_close_message_boxes() {
    State& s = state();
    log_call("close_message_boxes");
    // With no box open there is nothing to mark; the call is logged either way.
    if (s.open_boxes > 0) s.boxes_closed = true;
}

void ws_init_common_controls() {
    log_call("init_common_controls");
}

int ws_run_message_loop() {
    State& s = state();
    log_call("message_loop");
    while (!core::quit_code()) {
        // No work left and no quit posted: a real loop would wait for ever, so this one returns -1
        // and the test can fail.
        if (s.work.empty()) return -1;
        std::function<void()> w = std::move(s.work.front());
        // Taken off the queue before it runs, because the work may queue more. Entries behind the
        // one that quits are not run, as the loop looks at the quit code before taking the next.
        s.work.pop_front();
        w();
    }
    return *core::quit_code();
}

// ---------------------------------------------------------------------------
// headless.h

namespace headless {

void set_drawing_scale(float scale) {
    state().drawing_scale = scale;
}

void set_command_line(std::vector<std::string> args) {
    core::set_command_line(std::move(args));
}

void reset() {
    // Comes first: the assignment below overwrites the pointer without deleting it, and the
    // context would leak.
    destroy_gl();
    state() = State{};
    core::reset();
}

const std::vector<LoggedMessage>& messages() {
    return state().messages;
}
void clear_messages() {
    state().messages.clear();
}

// Returns copies, so the result stays as it is when more messages arrive or the log is cleared.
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

void while_next_box_open(std::function<void()> work) {
    state().box_work.push_back(std::move(work));
}

int open_message_boxes() {
    return state().open_boxes;
}

void set_covering_panels(std::vector<AreaRect> panels) {
    state().covering = std::move(panels);
}

void set_wrap_width(int columns) {
    // At least one column, so that a row has room for a character.
    state().wrap_width = std::max(1, columns);
}

int wrapped_line_count(const std::string& text, int columns) {
    columns = std::max(1, columns);
    // The core does the wrapping and asks whether a row fits; the answer counts characters, not
    // bytes, like the text_width hook.
    return core::wrapped_row_count(
        text, [columns](std::string_view row) { return characters(row) <= columns; });
}

LResult mouse(unsigned message, WParam flags, int x, int y) {
    return core::send_mouse(message, flags, x, y);
}

LResult mouse_leave() {
    return core::send_mouse_leave();
}

LResult menu_command(unsigned id) {
    return core::send_menu_command(id);
}

void resize(int width, int height) {
    State& s = state();
    // The minimum size is not applied here, so a test can report a size that set_placement() would
    // enlarge. Then the order matters: new buffer, size report, and the paint that draws at the
    // new size.
    s.client_width = width;
    s.client_height = height;
    make_current();
    send_client_size();
    paint();
}

void paint() {
    core::send_paint();
}

LResult wheel(int delta, WParam flags) {
    return core::send_wheel(flags, delta, 0, 0);
}

void key(unsigned key_code) {
    press(key_code, 0, false, false);
}

void type_character(char32_t character) {
    press(0, character, false, false);
}

namespace {

bool is_text_box(const WsWindow* w) {
    return w != nullptr && w->kind == WsWindow::Kind::control &&
           w->control_kind == ControlKind::edit && (w->style & ES_READONLY) == 0;
}

// A character typed where the focus is: into a text box, or to the dialog.
void type_into_focus(char32_t character) {
    // With the focus in the main window or nowhere the character is dropped. An editable box gets
    // its old text with the character at the end, passed as one change; from another control the
    // character goes to the dialog.
    WsWindow* focus = ws_get_focus();
    WsWindow* dialog = dialog_of(focus);
    if (dialog == nullptr || dialog->kind != WsWindow::Kind::dialog) return;
    if (is_text_box(focus)) {
        core::edit_changed(dialog, focus->id, focus->text + utf8_of(character));
    } else if (focus != dialog) {
        core::send_char(dialog, character);
    }
}

} // namespace

void type_text(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The first byte tells the length of the UTF-8 sequence: below 80 one byte, below E0 two,
        // below F0 three, otherwise four.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Keeps the payload bits of the first byte. For C3 A9 the length is 2 and the mask 7F >> 2
        // = 1F, leaving 03; the loop then makes (03 << 6) | 29 = E9. Its second bound stops a
        // cut-off sequence from reading past the end.
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        type_character(c);
        i += static_cast<std::size_t>(n);
    }
}

void replace_edit_text(Window dialog, int id, const std::string& text) {
    core::edit_changed(dialog, id, text);
}

void press(unsigned key_code, char32_t character, bool shift, bool control) {
    // Accelerators come before the focus is looked at, so a shortcut works from inside a panel
    // too, and a key it takes is neither typed nor sent on.
    if (core::translate_accelerator(key_code, character, shift, control, false)) return;
    if (key_code == 0) {
        // A character alone is no key message: it is typed.
        if (character >= 0x20 && !control) type_into_focus(character);
        return;
    }
    WsWindow* focus = ws_get_focus();
    WsWindow* dialog = dialog_of(focus);
    if (dialog == nullptr || dialog->kind != WsWindow::Kind::dialog) {
        // Without a focused dialog the key goes through send_key() as a press and then a release;
        // the release is what makes the main window redraw.
        core::send_key(WM_KEYDOWN, key_code);
        core::send_key(WM_KEYUP, key_code);
        return;
    }
    if (key_code == VK_ESCAPE) {
        // A docked panel is hidden only from its close box or the Panel
        // menu, as the backends keep Esc from it; a pop-up takes it.
        if (core::is_owned_popup(*dialog)) core::cancel_dialog(dialog);
    } else if (key_code == VK_RETURN) {
        // Return presses the dialog's default push button, or IDOK if it has none.
        unsigned id = IDOK;
        for (const WsWindow* c : dialog->controls) {
            // The kind is tested first, because in Win32 the low style bits mean other things on
            // other kinds of control.
            if (c->control_kind == ControlKind::push_button && (c->style & BS_DEFPUSHBUTTON) != 0)
                id = static_cast<unsigned>(c->id);
        }
        core::click_button(dialog, static_cast<int>(id));
    } else if (key_code == VK_TAB) {
        std::vector<WsWindow*> stops;
        for (WsWindow* c : dialog->controls) {
            if ((c->style & WS_TABSTOP) != 0) stops.push_back(c);
        }
        if (!stops.empty()) {
            auto it = std::find(stops.begin(), stops.end(), focus);
            // Moves to the next stop in the order of the controls. From the last stop, or from a
            // focus that is not a stop, it goes to the first: with stops A, B, C the focus moves
            // from C to A.
            ws_set_focus((it == stops.end() || it + 1 == stops.end()) ? stops.front() : *(it + 1));
        }
    }
}

void click_button(Window dialog, int id) {
    core::click_button(dialog, id);
}

bool open_menu(const std::string& popup) {
    Window main = ws_main_window();
    if (main == nullptr || main->menu == nullptr) return false;
    for (const auto& e : main->menu->entries) {
        if (e.popup != nullptr && menu_text_shown(e.text) == popup) {
            // Only the pop-ups of the bar itself are looked at. The message is the one Win32 sends
            // before a pop-up opens, which is when a program can bring its items up to date.
            core::send_init_menu_popup(e.popup);
            return true;
        }
    }
    return false;
}

void resize_dialog(Window dialog, int width, int height) {
    core::send_dialog_size(dialog, width, height);
}

void choose_combo_item(Window dialog, int id, int index) {
    core::pick_combo_item(dialog, id, index);
}

void choose_list_item(Window dialog, int id, int index, bool double_click) {
    core::pick_list_item(dialog, id, index, false);
    // The single pick has gone out already, as a real double click begins with an ordinary click
    // that selects the item.
    if (double_click) core::pick_list_item(dialog, id, index, true);
}

void cancel_dialog(Window dialog) {
    core::cancel_dialog(dialog);
}

void close_main_window() {
    core::send_close();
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
    return core::quit_code();
}
bool is_destroyed(Window window) {
    return !core::alive(window);
}
bool gl_context_released() {
    return state().gl_released;
}
bool has_menu(Window window) {
    // The handle is checked for life before its menu is read, so asking about a destroyed window
    // gives false.
    return core::alive(window) && window == ws_main_window() && window->menu != nullptr;
}

std::vector<std::string> menu_popups() {
    std::vector<std::string> out;
    Window main = ws_main_window();
    if (main != nullptr && main->menu != nullptr) {
        for (const auto& e : main->menu->entries) out.push_back(menu_text_shown(e.text));
    }
    return out;
}

std::string menu_popup_mnemonics() {
    std::string out;
    Window main = ws_main_window();
    if (main != nullptr && main->menu != nullptr) {
        for (const auto& e : main->menu->entries) out += menu_mnemonic(e.text);
    }
    return out;
}

namespace {

void add_items(const WsMenu& popup, const std::string& text, std::vector<MenuItemView>& out) {
    for (const auto& e : popup.entries) {
        if (e.separator) continue;
        out.push_back({text, e.id, menu_text_shown(e.text), menu_mnemonic(e.text), e.shortcut,
                       e.checked, e.enabled});
        // The item that opens a pop-up is listed before the items inside it, and those carry its
        // shown text as the name of their pop-up.
        if (e.popup != nullptr) add_items(*e.popup, menu_text_shown(e.text), out);
    }
}

// The pop-up of that text at any depth below `menu`.
Menu find_popup(Menu menu, const std::string& text) {
    if (menu == nullptr) return nullptr;
    for (const auto& e : menu->entries) {
        if (e.popup == nullptr) continue;
        if (menu_text_shown(e.text) == text) return e.popup;
        // Goes down before moving to the next entry, so of two pop-ups with the same text the
        // first in this depth-first order is returned.
        if (Menu inner = find_popup(e.popup, text)) return inner;
    }
    return nullptr;
}

} // namespace

std::vector<MenuItemView> menu_items() {
    std::vector<MenuItemView> out;
    Window main = ws_main_window();
    if (main != nullptr && main->menu != nullptr) {
        for (const auto& p : main->menu->entries) {
            // Entries of the bar serve just as names for what lies below them and are not listed
            // themselves.
            if (p.popup != nullptr) add_items(*p.popup, menu_text_shown(p.text), out);
        }
    }
    return out;
}

std::optional<ControlView> control(Window dialog, int id) {
    const WsWindow* c = core::control_of(dialog, id);
    if (c == nullptr) return std::nullopt;
    return ControlView{c->control_kind, c->id,    c->text, c->items,         c->selection,
                       c->top_line,     c->style, c->rect, c->picture_width, c->picture_height};
}

std::vector<std::vector<unsigned>> menu_groups(const std::string& popup) {
    std::vector<std::vector<unsigned>> out;
    const Menu menu = menu_popup(popup);
    if (menu == nullptr) return out;
    // The first group is opened ahead of the loop, and each separator opens another: 1, 2,
    // separator, 3 gives {1, 2} and {3}. An empty pop-up therefore yields one empty group, a
    // missing one no group.
    out.emplace_back();
    for (const auto& e : menu->entries) {
        if (e.separator) {
            out.emplace_back();
        } else {
            out.back().push_back(e.id);
        }
    }
    return out;
}

Menu menu_popup(const std::string& popup) {
    Window main = ws_main_window();
    return main != nullptr ? find_popup(main->menu, popup) : nullptr;
}

int min_window_width() {
    return state().min_width;
}
int min_window_height() {
    return state().min_height;
}

std::optional<PixelRect> moved_rect(Window dialog, int id) {
    const WsWindow* c = core::control_of(dialog, id);
    if (c == nullptr) return std::nullopt;
    return PixelRect{c->moved_x, c->moved_y, c->moved_width, c->moved_height};
}

std::vector<int> control_ids(Window dialog) {
    std::vector<int> out;
    if (dialog != nullptr) {
        for (const WsWindow* c : dialog->controls) out.push_back(c->id);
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
    // OpenGL stores the bottom row first while `y` counts from the top: at a height of 709, y = 0
    // is row 708.
    const std::size_t row = static_cast<std::size_t>(s.client_height - 1 - y);
    // The row length comes from the present client size, so the last frame must have been
    // presented at that size; resize() paints for this reason too.
    const std::size_t i = (row * s.client_width + x) * 4;
    // Red lands in the top byte and alpha in the lowest. An opaque grey of 160, 160, 160 reads as
    // A0A0A0FF, and shifting it right by 8 leaves the colour alone.
    return (std::uint32_t{s.presented[i]} << 24) | (std::uint32_t{s.presented[i + 1]} << 16) |
           (std::uint32_t{s.presented[i + 2]} << 8) | s.presented[i + 3];
}

} // namespace headless
} // namespace quorbel
