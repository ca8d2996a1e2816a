// The toolkit-free core of the window system; see core.h.
#include "winsys/core.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace quorbel {
namespace core {
namespace {

// The process-wide state of the window system. Windows and menus are held through unique_ptr, so
// the plain pointers used as handles stay valid while the vectors grow. Destroying a window only
// flags its record, which is why an old handle can still be asked whether it is alive.
struct State {
    std::vector<WindowClass> classes;
    std::vector<std::unique_ptr<WsWindow>> windows; // every record ever made, in order
    std::vector<std::unique_ptr<WsMenu>> menus;
    // Set once and not cleared when the window is destroyed, so readers have to test it with
    // alive().
    WsWindow* main = nullptr;
    WsWindow* focus = nullptr;
    WsWindow* capture = nullptr;
    // Empty until the program asks to quit; the first code given is kept.
    std::optional<int> quit_code;
    std::vector<std::string> command_line;
    std::vector<Accelerator> accelerators;
};

// Built at first use, so it is ready for callers that run during static initialisation.
State& state() {
    static State s;
    return s;
}

void trace(std::string_view call) {
    if (auto hook = backend().trace) hook(call);
}

// The pointer leads into the vector of classes and is good only until another class is registered.
const WindowClass* find_class(std::string_view name) {
    for (const WindowClass& c : state().classes) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

// The record is owned by the state and the caller gets a plain pointer. Growth of the vector moves
// the unique_ptr, not the record.
WsWindow* new_record(WsWindow::Kind kind, WsWindow* parent) {
    auto w = std::make_unique<WsWindow>();
    w->kind = kind;
    w->parent = parent;
    state().windows.push_back(std::move(w));
    return state().windows.back().get();
}

// Drops the records made from `first` on (a creation that failed); nothing
// else can point at them yet.
void drop_records_from(const WsWindow* first) {
    auto& windows = state().windows;
    // A dialog's controls are recorded after the dialog itself, so erasing from it to the end
    // takes them along. If `first` is not in the list, nothing is erased.
    const auto at = std::find_if(windows.begin(), windows.end(),
                                 [first](const auto& w) { return w.get() == first; });
    windows.erase(at, windows.end());
}

// The live control `id` of a dialog that is a combo box.
WsWindow* combo_of(Window dialog, int id) {
    // The check of the kind makes the combo calls ignore a list box or edit control that has the
    // given id.
    WsWindow* c = control_of(dialog, id);
    return (c != nullptr && c->control_kind == ControlKind::combo_box) ? c : nullptr;
}

WsWindow* list_of(Window dialog, int id) {
    WsWindow* c = control_of(dialog, id);
    return (c != nullptr && c->control_kind == ControlKind::list_box) ? c : nullptr;
}

WsWindow* edit_of(Window dialog, int id) {
    WsWindow* c = control_of(dialog, id);
    return (c != nullptr && c->control_kind == ControlKind::edit) ? c : nullptr;
}

// The name of a window in trace lines, such as "dialog 106" or "control 1035".
std::string identify(const WsWindow& w) {
    switch (w.kind) {
    case WsWindow::Kind::main:
        return "main";
    case WsWindow::Kind::dialog:
        return "dialog " + std::to_string(w.tmpl != nullptr ? w.tmpl->id : 0);
    case WsWindow::Kind::control:
        return "control " + std::to_string(w.id);
    }
    return {};
}

// The live dialogs made for `w`, owned pop-ups or children, in the order
// they were made. A list taken now: the procedures that handle WM_DESTROY
// may make records of their own.
std::vector<WsWindow*> dialogs_of(const WsWindow& w, bool owned) {
    std::vector<WsWindow*> out;
    for (const auto& d : state().windows) {
        if (d->kind == WsWindow::Kind::dialog && d->parent == &w && alive(d.get()) &&
            is_owned_popup(*d) == owned)
            out.push_back(d.get());
    }
    return out;
}

// WM_DESTROY as the window system sends it: to the window first and then
// to its child windows, which all still exist while the parent handles it.
void send_destroy(WsWindow& w) {
    deliver(&w, WM_DESTROY, 0, 0);
    for (WsWindow* d : dialogs_of(w, false)) {
        // The handler of an earlier dialog may have destroyed this one. Its record still exists,
        // so asking is valid, and a dead one gets no second WM_DESTROY.
        if (alive(d)) send_destroy(*d);
    }
}

// Sends no messages and only sets flags, after send_destroy has told the windows. Flagging sooner
// would make deliver drop WM_DESTROY. Controls are reached through their dialog's list, child
// dialogs through their parent pointer.
void mark_destroyed(WsWindow& w) {
    w.destroyed = true;
    w.visible = false;
    for (WsWindow* c : w.controls) {
        c->destroyed = true;
        c->visible = false;
    }
    for (const auto& d : state().windows) {
        if (d->kind == WsWindow::Kind::dialog && d->parent == &w && !d->destroyed)
            mark_destroyed(*d);
    }
}

// A window goes with the windows it owns before it and its children after
// it: owned pop-ups are destroyed whole first, then the window and its
// children get WM_DESTROY, parent first.
void destroy_tree(WsWindow& w) {
    // For a main window with an owned pop-up P and a child dialog C: P gets WM_DESTROY and is
    // flagged, then the main window and C get theirs, and only then are those two flagged.
    for (WsWindow* d : dialogs_of(w, true)) {
        if (alive(d)) destroy_tree(*d);
    }
    send_destroy(w);
    mark_destroyed(w);
}

// A null text is stored as an empty one. A null `popup` makes a plain item, or a separator once
// the caller sets that flag.
WsMenu::Entry menu_entry(WsMenu* popup, unsigned id, const char* text) {
    WsMenu::Entry e;
    e.popup = popup;
    e.id = id;
    e.text = text != nullptr ? text : "";
    return e;
}

// The item `id` of `menu` or of one of its pop-ups, or null.
WsMenu::Entry* find_item(WsMenu* menu, unsigned id, WsMenu** holder) {
    if (menu == nullptr) return nullptr;
    for (WsMenu::Entry& e : menu->entries) {
        // An entry that opens a pop-up is searched but cannot match itself. The search goes depth
        // first, so of two items with the same id the earlier one is found. `holder` receives the
        // menu that directly contains the item, not the one the search began at.
        if (e.popup != nullptr) {
            if (WsMenu::Entry* inner = find_item(e.popup, id, holder)) return inner;
        } else if (!e.separator && e.id == id) {
            if (holder != nullptr) *holder = menu;
            return &e;
        }
    }
    return nullptr;
}

// Whether `menu` is the attached bar or lies in it, at any depth.
bool in_menu(const WsMenu* tree, const WsMenu* menu) {
    if (tree == nullptr) return false;
    if (tree == menu) return true;
    for (const WsMenu::Entry& e : tree->entries) {
        if (e.popup != nullptr && in_menu(e.popup, menu)) return true;
    }
    return false;
}

// After an entry of `menu` changed: shown at once when the menu is attached.
void menu_changed(WsMenu* menu) {
    WsWindow* main = state().main;
    // A menu still being put together is in no bar, so its changes are not reported; the backend
    // gets it with ws_set_menu.
    if (!alive(main) || !in_menu(main->menu, menu)) return;
    const Backend& b = backend();
    if (menu == main->menu) {
        if (b.menu_set != nullptr) b.menu_set(*main, true); // the bar itself: shown anew
    } else if (b.menu_changed != nullptr) {
        b.menu_changed(*menu);
    }
}

bool file_choice(bool save, const FileDialogRequest& request, std::string& path) {
    auto hook = backend().choose_file;
    std::string chosen;
    // A cancelled dialog, an absent hook and an empty choice all count as no choice, and `path`
    // keeps its old value.
    if (hook == nullptr || !hook(save, request, chosen) || chosen.empty()) return false;
    path = std::move(chosen);
    return true;
}

// Steps over one UTF-8 character: the bytes after the first have the form 10xxxxxx and are
// skipped. For "é", stored as C3 A9, position 0 leads to 2. Cutting a row anywhere else would
// split a character.
std::size_t next_character(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u) ++at;
    return at;
}

} // namespace

// ---------------------------------------------------------------------------
// Records

bool alive(const WsWindow* window) {
    // Null and destroyed windows are treated alike, which lets callers pass a handle on without
    // testing it first.
    return window != nullptr && !window->destroyed;
}

// Control ids are unique only within a dialog, so the search stays in its list; the first live
// match wins. A dead dialog has no controls to offer.
WsWindow* control_of(const WsWindow* dialog, int id) {
    if (!alive(dialog)) return nullptr;
    for (WsWindow* c : dialog->controls) {
        if (c->id == id && alive(c)) return c;
    }
    return nullptr;
}

WsWindow* find_native(const void* native) {
    // Records without a native window hold null, and a null argument would otherwise match the
    // first of them.
    if (native == nullptr) return nullptr;
    for (const auto& w : state().windows) {
        if (w->native == native && alive(w.get())) return w.get();
    }
    return nullptr;
}

// Decides the order of destruction: a dialog without WS_CHILD goes before its parent, one with it
// goes after.
bool is_owned_popup(const WsWindow& dialog) {
    return dialog.kind == WsWindow::Kind::dialog && dialog.tmpl != nullptr &&
           (dialog.tmpl->style & WS_CHILD) == 0;
}

// The common way of a message to a window's procedure. The backend's hook sees it first, a dead
// window gets nothing, and a dialog's bool answer becomes 1 or 0. Controls have no procedure here
// and yield 0. The procedure may destroy the window, so a caller that goes on using it must test
// it again.
LResult deliver(WsWindow* window, unsigned message, WParam wparam, LParam lparam) {
    if (!alive(window)) return 0;
    if (auto hook = backend().delivering) hook(window, message, wparam, lparam);
    if (window->kind == WsWindow::Kind::main && window->window_proc != nullptr)
        return window->window_proc(window, message, wparam, lparam);
    if (window->kind == WsWindow::Kind::dialog && window->dialog_proc != nullptr)
        return window->dialog_proc(window, message, wparam, lparam) ? 1 : 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Input

LResult send_mouse(unsigned message, WParam flags, int x, int y) {
    // Each coordinate has to fit a signed 16-bit half of the lparam. Without the limit, x = 40000
    // would come back as -25536; with it, the handler reads 32767.
    return deliver(state().main, message, flags,
                   make_lparam(std::clamp(x, -32768, 32767), std::clamp(y, -32768, 32767)));
}

LResult send_mouse_leave() {
    return deliver(state().main, WM_MOUSELEAVE, 0, 0);
}

LResult send_menu_command(unsigned id) {
    // A greyed item sends nothing.
    if (WsWindow* main = state().main; alive(main)) {
        if (const WsMenu::Entry* item = find_item(main->menu, id, nullptr);
            item != nullptr && !item->enabled)
            return 0;
    }
    // An id that is in no menu is still delivered, since only an item found and disabled stops the
    // command.
    return deliver(state().main, WM_COMMAND, make_wparam(id, 0), 0);
}

void send_key(unsigned message, unsigned key_code) {
    deliver(state().main, message, key_code, 0);
}

void send_size(int width, int height) {
    deliver(state().main, WM_SIZE, 0, make_lparam(width, height));
}

void send_paint() {
    deliver(state().main, WM_PAINT, 0, 0);
}

void send_close() {
    deliver(state().main, WM_CLOSE, 0, 0);
}

void click_button(WsWindow* dialog, int id) {
    deliver(dialog, WM_COMMAND, make_wparam(static_cast<unsigned>(id), BN_CLICKED), 0);
}

// Reports the user's choice. The selection is stored before the message goes out, so the handler
// reads the new one. An index outside the list is stored as -1 and is still announced.
void pick_combo_item(WsWindow* dialog, int id, int index) {
    WsWindow* c = combo_of(dialog, id);
    if (c == nullptr) return;
    c->selection = (index >= 0 && index < static_cast<int>(c->items.size())) ? index : -1;
    deliver(dialog, WM_COMMAND, make_wparam(static_cast<unsigned>(id), CBN_SELCHANGE), 0);
}

// A double click selects the item too, but announces LBN_DBLCLK in place of LBN_SELCHANGE.
void pick_list_item(WsWindow* dialog, int id, int index, bool double_click) {
    WsWindow* c = list_of(dialog, id);
    if (c == nullptr) return;
    c->selection = (index >= 0 && index < static_cast<int>(c->items.size())) ? index : -1;
    deliver(dialog, WM_COMMAND,
            make_wparam(static_cast<unsigned>(id), double_click ? LBN_DBLCLK : LBN_SELCHANGE), 0);
}

void edit_changed(WsWindow* dialog, int id, std::string_view text) {
    WsWindow* c = edit_of(dialog, id);
    // ws_set_dlg_item_text stores its text before calling the backend. If the backend reports that
    // same text back, it ends here, and the program gets no EN_CHANGE for its own write.
    if (c == nullptr || c->text == text) return;
    c->text = text;
    deliver(dialog, WM_COMMAND, make_wparam(static_cast<unsigned>(id), EN_CHANGE), 0);
}

// True means that the dialog's procedure took the character.
bool send_char(WsWindow* dialog, char32_t character) {
    if (!alive(dialog) || dialog->kind != WsWindow::Kind::dialog) return false;
    return deliver(dialog, WM_CHAR, static_cast<WParam>(character), 0) != 0;
}

// The whole wparam is IDCANCEL, which is what info_panel_proc compares it with.
void cancel_dialog(WsWindow* dialog) {
    deliver(dialog, WM_COMMAND, IDCANCEL, 0);
}

// For a capture that is already gone: the record is cleared without calling the capture_changed
// hook, unlike ws_release_capture.
void capture_lost() {
    state().capture = nullptr;
}

LResult send_wheel(WParam flags, int delta, int screen_x, int screen_y) {
    // The signed rotation travels in the high half of the wparam. Going through int16_t and
    // uint16_t keeps its bits: -120 is sent as 65416, and the handler gets -120 back by reading
    // that half as signed.
    const auto rotation =
        static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(delta, -32768, 32767)));
    return deliver(
        state().main, WM_MOUSEWHEEL, make_wparam(lo_word(flags), rotation),
        make_lparam(std::clamp(screen_x, -32768, 32767), std::clamp(screen_y, -32768, 32767)));
}

// Tries the table in order and delivers the first match. Zero for `key` or `character` means there
// is none. True says that a command was sent, whatever the procedure answered.
bool translate_accelerator(unsigned key, char32_t character, bool shift, bool control, bool alt) {
    if (!alive(state().main)) return false;
    for (const Accelerator& a : state().accelerators) {
        bool match = false;
        if ((a.flags & FVIRTKEY) != 0) {
            // All three modifiers must agree exactly, so an entry for Ctrl+S does not match
            // Ctrl+Shift+S.
            match = key != 0 && a.key == key && ((a.flags & FSHIFT) != 0) == shift &&
                    ((a.flags & FCONTROL) != 0) == control && ((a.flags & FALT) != 0) == alt;
        } else {
            // Shift is not compared, because the character already reflects it.
            match = character != 0 && a.key == character && !control && !alt;
        }
        if (!match) continue;
        // The table is the program's: a command may replace it.
        const unsigned command = a.command;
        deliver(state().main, WM_COMMAND, make_wparam(command, COMMAND_FROM_ACCELERATOR), 0);
        // Leaving at once also keeps the loop from stepping on through a table the handler may
        // have reassigned.
        return true;
    }
    return false;
}

void send_init_menu_popup(WsMenu* popup) {
    WsWindow* main = state().main;
    if (!alive(main) || main->menu == nullptr || popup == nullptr) return;
    const auto& bar = main->menu->entries;
    // The message carries the position of the pop-up in the bar, so the bar is searched for it. A
    // pop-up nested deeper is not found and sends nothing.
    for (std::size_t i = 0; i < bar.size(); ++i) {
        if (bar[i].popup != popup) continue;
        deliver(main, WM_INITMENUPOPUP, reinterpret_cast<WParam>(popup), static_cast<LParam>(i));
        return;
    }
}

void send_dialog_size(WsWindow* dialog, int width, int height) {
    if (!alive(dialog) || dialog->kind != WsWindow::Kind::dialog) return;
    // Stored before the message, so the handler already finds the new size in the record.
    dialog->client_width = width;
    dialog->client_height = height;
    deliver(dialog, WM_SIZE, 0, make_lparam(width, height));
}

// ---------------------------------------------------------------------------
// State

std::optional<int> quit_code() {
    return state().quit_code;
}

// Counts the rows a text takes when it wraps at spaces; `fits` tells whether a piece fits in one
// row. With room for 3 characters, "ab cd\r\n" gives "ab", "cd" and the empty row after the break:
// 3 rows. An empty text still takes one.
int wrapped_row_count(std::string_view text, const std::function<bool(std::string_view)>& fits) {
    int rows = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find("\r\n", start);
        std::string_view line =
            text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        while (true) {
            ++rows;
            if (line.empty() || fits(line)) break;
            // The longest part that fits, one character at least.
            std::size_t n = next_character(line, 0);
            // Grows the piece by whole characters until the next would not fit. The first
            // character is taken even if it is too wide, so each turn shortens the line and the
            // loop ends.
            while (n < line.size()) {
                const std::size_t longer = next_character(line, n);
                if (!fits(line.substr(0, longer))) break;
                n = longer;
            }
            // A space just past that part still ends the row.
            const std::size_t with_next = n < line.size() ? next_character(line, n) : n;
            // With room for 2, "ab cd" has its space just past "ab". Seeing it cuts the line to
            // "cd", 2 rows in all; otherwise " cd" would remain and need a row more.
            const std::size_t space = line.substr(0, with_next).rfind(' ');
            // Without a usable space the word is cut after `n` bytes. A space at position 0 does
            // not count, since breaking there would leave a row with nothing in it.
            line.remove_prefix(space != std::string_view::npos && space > 0 ? space + 1 : n);
            // The line ended in the space just dropped, so no further row is begun.
            if (line.empty()) break;
        }
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return rows;
}

void set_command_line(std::vector<std::string> args) {
    state().command_line = std::move(args);
}

// Frees all records without sending WM_DESTROY or calling the backend. Window and menu handles
// obtained before must not be used afterwards, not even with alive().
void reset() {
    state() = State{};
}

} // namespace core

// ---------------------------------------------------------------------------
// winsys/winsys.h: classes and windows

using core::alive;
using core::state;

bool ws_register_class(const WindowClass& window_class) {
    if (window_class.name == nullptr || core::find_class(window_class.name) != nullptr)
        return false;
    // The backend is asked before the class is recorded, so a refusal leaves nothing behind and
    // the name can be tried again.
    if (auto hook = core::backend().register_class; hook != nullptr && !hook(window_class))
        return false;
    state().classes.push_back(window_class);
    core::trace(std::string("register_class ") + window_class.name);
    return true;
}

Window ws_create_main_window(const char* class_name, const char* title, std::uint32_t style,
                             int outer_width, int outer_height) {
    const WindowClass* cls = class_name != nullptr ? core::find_class(class_name) : nullptr;
    // One main window for the whole run.
    if (cls == nullptr || state().main != nullptr) return nullptr;
    // The record is filled in before the backend sees it. If the backend refuses, the record is
    // dropped and state().main is still null, so a later attempt is possible.
    WsWindow* main = core::new_record(WsWindow::Kind::main, nullptr);
    main->class_name = cls->name;
    main->window_proc = cls->proc;
    main->style = style;
    main->text = title != nullptr ? title : "";
    if (auto hook = core::backend().create_main;
        hook != nullptr && !hook(*main, title != nullptr ? title : "", outer_width, outer_height)) {
        core::drop_records_from(main);
        return nullptr;
    }
    // Set only once the backend has agreed; input sent from inside its create_main hook reaches no
    // window yet.
    state().main = main;
    core::trace("create_main_window");
    return main;
}

Window ws_main_window() {
    return alive(state().main) ? state().main : nullptr;
}

LResult ws_def_window_proc(Window window, unsigned message, WParam wparam, LParam lparam) {
    // Closing is settled here and does not reach the backend's hook. A program that wants to ask
    // first has to handle WM_CLOSE itself and not pass it on.
    if (message == WM_CLOSE) {
        ws_destroy_window(window);
        return 0;
    }
    if (auto hook = core::backend().def_window_proc; hook != nullptr && alive(window))
        return hook(*window, message, wparam, lparam);
    return 0;
}

Window ws_create_dialog(const DialogTemplate& tmpl, Window parent, DialogProc proc,
                        LParam init_param) {
    // A null parent is allowed, a destroyed one is not.
    if (parent != nullptr && !alive(parent)) return nullptr;
    WsWindow* dialog = core::new_record(WsWindow::Kind::dialog, parent);
    dialog->dialog_proc = proc;
    // Only the address is kept, so the template has to outlive the dialog's record; a constant at
    // namespace scope does.
    dialog->tmpl = &tmpl;
    for (const ControlTemplate& ct : tmpl.controls) {
        WsWindow* c = core::new_record(WsWindow::Kind::control, dialog);
        c->control_kind = ct.kind;
        c->id = ct.id;
        c->style = ct.style;
        c->rect = ct.rect;
        c->text = ct.text != nullptr ? ct.text : "";
        // This is the control's own flag: it stays true while the dialog around it is hidden.
        c->visible = true;
        dialog->controls.push_back(c);
    }
    const core::Backend& b = core::backend();
    if (b.build_dialog != nullptr && !b.build_dialog(*dialog)) {
        core::drop_records_from(dialog);
        return nullptr;
    }
    core::trace("create_dialog " + std::to_string(tmpl.id));
    // Sent when the controls exist, so the procedure can fill them, but before the dialog is
    // placed and shown. The procedure's answer is not used.
    core::deliver(dialog, WM_INITDIALOG, 0, init_param);
    if (!alive(dialog)) return nullptr; // its procedure destroyed it
    if (b.place_dialog != nullptr) b.place_dialog(*dialog);
    if ((tmpl.style & WS_VISIBLE) != 0) ws_show_window(dialog, SW_SHOW);
    return dialog;
}

void ws_show_window(Window window, int command) {
    if (!alive(window)) return;
    const bool show = command != SW_HIDE;
    // Nothing happens when the state is already the wanted one, so the backend and the trace see
    // real changes only. Commands other than SW_HIDE all show the window.
    if (window->visible == show) return;
    window->visible = show;
    if (window->kind == WsWindow::Kind::main) core::trace(show ? "show_main" : "hide_main");
    if (auto hook = core::backend().show) hook(*window);
    if (window->kind == WsWindow::Kind::dialog && window->tmpl != nullptr && ws_tracing())
        ws_trace((show ? "shown dialog " : "hidden dialog ") + std::to_string(window->tmpl->id));
}

bool ws_is_window_visible(Window window) {
    return alive(window) && window->visible;
}

// Destroying twice is harmless to the state, since a dead window ends the call at once. The
// backend's destroy hook runs once, for the window given, after the whole tree has been told and
// flagged.
void ws_destroy_window(Window window) {
    if (!alive(window)) return;
    core::trace("destroy_" + core::identify(*window));
    core::destroy_tree(*window);
    core::State& s = state();
    // A control or child dialog may have had the focus, so its own flag is tested instead of
    // comparing it with `window`.
    if (s.focus != nullptr && s.focus->destroyed) s.focus = nullptr;
    // Destroying the window that holds the capture releases it.
    if (s.capture != nullptr && s.capture->destroyed) ws_release_capture();
    if (auto hook = core::backend().destroy) hook(*window);
}

LResult ws_send_message(Window window, unsigned message, WParam wparam, LParam lparam) {
    return core::deliver(window, message, wparam, lparam);
}

// ---------------------------------------------------------------------------
// Controls

Window ws_get_dlg_item(Window dialog, int id) {
    return core::control_of(dialog, id);
}

// A write by the program: the backend is told, but the dialog gets no EN_CHANGE. False means that
// there is no such live control.
bool ws_set_dlg_item_text(Window dialog, int id, const char* text) {
    WsWindow* c = core::control_of(dialog, id);
    if (c == nullptr) return false;
    c->text = text != nullptr ? text : "";
    if (auto hook = core::backend().text_changed) hook(*c);
    return true;
}

std::string ws_get_dlg_item_text(Window dialog, int id) {
    const WsWindow* c = core::control_of(dialog, id);
    return c != nullptr ? c->text : std::string();
}

// Combo boxes and list boxes keep their items alike; `c` is one of either
// (null: no such control).
namespace core {
namespace {

// The combo_ hooks are called for list boxes as well; a backend can tell them apart by
// control_kind.
void reset_items(WsWindow* c) {
    if (c == nullptr) return;
    c->items.clear();
    c->selection = -1;
    if (auto hook = backend().combo_reset) hook(*c);
}

// Returns the new item's index, or -1 without a control. The selection stays as it was.
int add_item(WsWindow* c, const char* text) {
    if (c == nullptr) return -1;
    c->items.emplace_back(text != nullptr ? text : "");
    if (auto hook = backend().combo_added) hook(*c);
    return static_cast<int>(c->items.size()) - 1;
}

// A choice by the program: the backend shows it, but no message goes to the dialog, unlike
// pick_combo_item and pick_list_item. An index out of range clears the selection.
void select_item(WsWindow* c, int index) {
    if (c == nullptr) return;
    c->selection = (index >= 0 && index < static_cast<int>(c->items.size())) ? index : -1;
    if (auto hook = backend().combo_selected) hook(*c);
}

int selected_item(const WsWindow* c) {
    return c != nullptr ? c->selection : -1;
}

int item_count(const WsWindow* c) {
    return c != nullptr ? static_cast<int>(c->items.size()) : 0;
}

} // namespace
} // namespace core

void ws_combo_reset(Window dialog, int id) {
    core::reset_items(core::combo_of(dialog, id));
}
int ws_combo_add(Window dialog, int id, const char* text) {
    return core::add_item(core::combo_of(dialog, id), text);
}
void ws_combo_set_selection(Window dialog, int id, int index) {
    core::select_item(core::combo_of(dialog, id), index);
}
int ws_combo_get_selection(Window dialog, int id) {
    return core::selected_item(core::combo_of(dialog, id));
}
int ws_combo_count(Window dialog, int id) {
    return core::item_count(core::combo_of(dialog, id));
}

void ws_list_reset(Window dialog, int id) {
    core::reset_items(core::list_of(dialog, id));
}
int ws_list_add(Window dialog, int id, const char* text) {
    return core::add_item(core::list_of(dialog, id), text);
}
void ws_list_set_selection(Window dialog, int id, int index) {
    core::select_item(core::list_of(dialog, id), index);
}
int ws_list_get_selection(Window dialog, int id) {
    return core::selected_item(core::list_of(dialog, id));
}
int ws_list_count(Window dialog, int id) {
    return core::item_count(core::list_of(dialog, id));
}

int ws_edit_line_count(Window dialog, int id) {
    const WsWindow* c = core::edit_of(dialog, id);
    if (c == nullptr) return 0;
    const core::Backend& b = core::backend();
    // The backend's own count comes first. Failing that, the rows are worked out from its
    // measurements, and without those too, only the line breaks in the text count.
    if (b.line_count != nullptr) return b.line_count(*c);
    if (b.row_width == nullptr || b.text_width == nullptr)
        return core::wrapped_row_count(c->text, [](std::string_view) { return true; });
    const int width = b.row_width(*c);
    // `width` is read once, before the count; each piece of a line is then measured against it.
    return core::wrapped_row_count(
        c->text, [&](std::string_view row) { return b.text_width(*c, row) <= width; });
}

void ws_edit_line_scroll(Window dialog, int id, int, int lines) {
    WsWindow* c = core::edit_of(dialog, id);
    if (c == nullptr) return;
    // Lines are numbered from 0, so the last one is the count less 1, and never below 0.
    const int last = std::max(0, ws_edit_line_count(dialog, id) - 1);
    // Relative to the present top line. With 40 rows and the top at 0, scrolling by 40 stops at
    // 39. The hook below gets the amount as asked, not the limited one.
    c->top_line = std::clamp(c->top_line + lines, 0, last);
    if (auto hook = core::backend().edit_scrolled) hook(*c, lines);
}

// Takes 3 bytes a pixel. Dividing the size avoids an overflow in width * height * 3: for 2 x 2
// pixels, 11 bytes give 11 / 3 / 2 = 1 row and are refused, 12 give 2 and pass. The record keeps
// the dimensions; the pixels go to the backend alone.
void ws_set_picture(Window dialog, int id, int width, int height,
                    std::span<const std::uint8_t> rgb) {
    WsWindow* c = core::control_of(dialog, id);
    if (c == nullptr || c->control_kind != ControlKind::picture) return;
    // A picture the pixels do not fill is refused; the old one stays.
    if (width <= 0 || height <= 0 ||
        rgb.size() / 3 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height))
        return;
    c->picture_width = width;
    c->picture_height = height;
    if (auto hook = core::backend().picture_set) hook(*c, width, height, rgb);
}

// ---------------------------------------------------------------------------
// Focus and capture

void ws_set_focus(Window window) {
    // Null is accepted and takes the focus away from all windows; a destroyed window changes
    // nothing.
    if (window != nullptr && window->destroyed) return;
    state().focus = window;
    if (auto hook = core::backend().focus_set) hook(window);
}

Window ws_get_focus() {
    // A backend that knows the real focus is believed over the record, which holds what was last
    // set here.
    if (auto hook = core::backend().focused) return hook();
    return state().focus;
}

void ws_set_capture(Window window) {
    core::State& s = state();
    // The first holder keeps the capture: a second request does nothing until it is released.
    if (!alive(window) || s.capture != nullptr) return;
    s.capture = window;
    core::trace("set_capture");
    if (auto hook = core::backend().capture_changed) hook(*window, true);
    if (ws_tracing()) ws_trace("capture " + core::identify(*window));
}

void ws_release_capture() {
    core::State& s = state();
    if (s.capture == nullptr) return;
    WsWindow& held = *s.capture;
    // Cleared before the hook runs, so a backend that answers with capture_lost or another release
    // finds nothing held and does not loop.
    s.capture = nullptr;
    core::trace("release_capture");
    if (auto hook = core::backend().capture_changed) hook(held, false);
    if (ws_tracing()) ws_trace("capture released");
}

Window ws_get_capture() {
    return state().capture;
}

// ---------------------------------------------------------------------------
// Menus

Menu ws_create_menu() {
    // The state owns the menu until reset(). Taking a pop-up out of a bar does not free it, so its
    // handle can be used again.
    state().menus.push_back(std::make_unique<WsMenu>());
    return state().menus.back().get();
}

void ws_append_menu_item(Menu menu, unsigned id, const char* text) {
    if (menu == nullptr) return;
    menu->entries.push_back(core::menu_entry(nullptr, id, text));
    core::menu_changed(menu);
}

void ws_append_menu_item(Menu menu, unsigned id, const char* text, const char* shortcut) {
    if (menu == nullptr) return;
    WsMenu::Entry e = core::menu_entry(nullptr, id, text);
    // The shortcut is only text beside the item; keys are matched against the table of
    // ws_set_accelerators.
    e.shortcut = shortcut != nullptr ? shortcut : "";
    menu->entries.push_back(std::move(e));
    core::menu_changed(menu);
}

void ws_append_menu_separator(Menu menu) {
    if (menu == nullptr) return;
    WsMenu::Entry e = core::menu_entry(nullptr, 0, "");
    // The flag also keeps find_item from taking the separator for an item with id 0.
    e.separator = true;
    menu->entries.push_back(std::move(e));
    core::menu_changed(menu);
}

void ws_clear_menu(Menu menu) {
    if (menu == nullptr || menu->entries.empty()) return;
    // Pop-ups opened from these entries are only detached; their records and entries remain.
    menu->entries.clear();
    core::menu_changed(menu);
}

void ws_enable_menu_item(Menu menu, unsigned id, bool enabled) {
    WsMenu* holder = nullptr;
    WsMenu::Entry* item = core::find_item(menu, id, &holder);
    // An unchanged state is not reported. Otherwise the menu that directly holds the item is named
    // as changed, which may be a pop-up well below `menu`.
    if (item == nullptr || item->enabled == enabled) return;
    item->enabled = enabled;
    core::menu_changed(holder);
}

bool ws_is_menu_item_enabled(Menu menu, unsigned id) {
    const WsMenu::Entry* item = core::find_item(menu, id, nullptr);
    return item != nullptr && item->enabled;
}

void ws_check_menu_item(Menu menu, unsigned id, bool checked) {
    WsMenu* holder = nullptr;
    WsMenu::Entry* item = core::find_item(menu, id, &holder);
    // `checked` may hold no value yet. That differs from false, so a first call with false is
    // recorded and reported too.
    if (item == nullptr || item->checked == checked) return;
    item->checked = checked;
    WsWindow* main = state().main;
    // The same id may occur in a menu that is not attached. Comparing the pointers makes sure that
    // the item changed is the one the bar shows.
    if (alive(main) && main->menu != nullptr && core::find_item(main->menu, id, nullptr) == item) {
        if (auto hook = core::backend().menu_checked) hook(*holder, *item);
    }
}

bool ws_is_menu_item_checked(Menu menu, unsigned id) {
    const WsMenu::Entry* item = core::find_item(menu, id, nullptr);
    return item != nullptr && item->checked.value_or(false);
}

// ---------------------------------------------------------------------------
// Accelerators and window geometry

void ws_set_accelerators(Window main, std::span<const Accelerator> table) {
    if (!alive(main) || main->kind != WsWindow::Kind::main) return;
    // The table is copied, so the caller's may go; the new one replaces the old as a whole.
    state().accelerators.assign(table.begin(), table.end());
}

void ws_set_min_window_size(Window main, int outer_width, int outer_height) {
    if (!alive(main) || main->kind != WsWindow::Kind::main) return;
    if (auto hook = core::backend().min_size_set) hook(*main, outer_width, outer_height);
}

bool ws_get_window_placement(Window main, WindowPlacement& placement) {
    if (!alive(main) || main->kind != WsWindow::Kind::main) return false;
    auto hook = core::backend().get_placement;
    // False without a backend hook, and `placement` is then left as it was.
    return hook != nullptr && hook(*main, placement);
}

void ws_set_window_placement(Window main, const WindowPlacement& placement) {
    if (!alive(main) || main->kind != WsWindow::Kind::main) return;
    if (placement.width <= 0 || placement.height <= 0) return;
    if (auto hook = core::backend().set_placement) hook(*main, placement);
}

std::vector<AreaRect> ws_get_covering_panels() {
    Window main = ws_main_window();
    if (!alive(main)) return {};
    auto hook = core::backend().covering_panels;
    return hook != nullptr ? hook(*main) : std::vector<AreaRect>{};
}

std::string ws_get_panel_layout(Window main) {
    if (!alive(main) || main->kind != WsWindow::Kind::main) return {};
    auto hook = core::backend().get_layout;
    return hook != nullptr ? hook(*main) : std::string();
}

bool ws_set_panel_layout(Window main, const std::string& layout) {
    if (!alive(main) || main->kind != WsWindow::Kind::main) return false;
    auto hook = core::backend().set_layout;
    return hook != nullptr && hook(*main, layout);
}

DialogRect ws_map_dialog_rect(Window dialog, DialogRect rect) {
    if (!alive(dialog) || dialog->kind != WsWindow::Kind::dialog) return DialogRect{};
    // Without a backend a dialog unit is taken as 2 pixels: {7, 7, 178, 52} becomes {14, 14, 356,
    // 104}.
    if (auto hook = core::backend().map_dialog_rect) return hook(*dialog, rect);
    return DialogRect{static_cast<std::int16_t>(rect.x * 2), static_cast<std::int16_t>(rect.y * 2),
                      static_cast<std::int16_t>(rect.cx * 2),
                      static_cast<std::int16_t>(rect.cy * 2)};
}

void ws_move_window(Window control, int x, int y, int width, int height) {
    if (!alive(control) || control->kind != WsWindow::Kind::control) return;
    // The pixels go into fields of their own, while `rect` keeps the template's dialog units.
    // Negative sizes become 0.
    control->moved_x = x;
    control->moved_y = y;
    control->moved_width = std::max(0, width);
    control->moved_height = std::max(0, height);
    if (auto hook = core::backend().control_moved) hook(*control);
}

void ws_append_menu_popup(Menu bar, Menu popup, const char* text) {
    if (bar == nullptr || popup == nullptr) return;
    // The entry has id 0 and is known by its pop-up pointer, so it cannot be enabled or checked by
    // id.
    bar->entries.push_back(core::menu_entry(popup, 0, text));
    core::menu_changed(bar);
}

void ws_set_menu(Window window, Menu bar) {
    if (!alive(window) || window->kind != WsWindow::Kind::main) return;
    // Taken before the assignment, so the backend can tell a first menu from one that replaces
    // another.
    const bool had_menu = window->menu != nullptr;
    window->menu = bar;
    core::trace("set_menu");
    if (auto hook = core::backend().menu_set) hook(*window, had_menu);
}

void ws_draw_menu_bar(Window window) {
    if (!alive(window) || window->kind != WsWindow::Kind::main) return;
    core::trace("draw_menu_bar");
    if (auto hook = core::backend().menu_drawn) hook(*window);
}

// ---------------------------------------------------------------------------
// Status bar

bool ws_set_status_text(int field, const char* text) {
    WsWindow* main = ws_main_window();
    // False means that the text could not be kept: no live main window, or no such field. A text
    // that was already there counts as success.
    if (main == nullptr || field < 0 || field >= STATUS_FIELDS) return false;
    std::string& kept = main->status[static_cast<std::size_t>(field)];
    const std::string_view wanted = text != nullptr ? text : "";
    // The read-out writes its field at every mouse move: the same text
    // again is no change for the backend to show.
    if (kept == wanted) return true;
    kept = wanted;
    if (auto hook = core::backend().status_changed) hook(*main, field);
    if (ws_tracing()) ws_trace("status " + std::to_string(field) + " " + ws_trace_text(kept));
    return true;
}

std::string ws_get_status_text(int field) {
    const WsWindow* main = ws_main_window();
    if (main == nullptr || field < 0 || field >= STATUS_FIELDS) return {};
    return main->status[static_cast<std::size_t>(field)];
}

// ---------------------------------------------------------------------------
// Choosers and process

bool ws_get_open_file_name(const FileDialogRequest& request, std::string& path) {
    return core::file_choice(false, request, path);
}

bool ws_get_save_file_name(const FileDialogRequest& request, std::string& path) {
    return core::file_choice(true, request, path);
}

// A reference into the state, good until the command line is set again or the state is reset.
const std::vector<std::string>& ws_command_line() {
    return state().command_line;
}

// Paths are UTF-8 texts; std::filesystem takes them to the system's own
// (wide) form and back.
std::string ws_get_current_directory() {
    core::trace("get_current_directory");
    std::error_code ec;
    // A char8_t string does not convert to std::string, so the bytes are copied one by one. On an
    // error the result is empty and no exception is thrown.
    const std::u8string p = std::filesystem::current_path(ec).u8string();
    return ec ? std::string() : std::string(p.begin(), p.end());
}

bool ws_set_current_directory(const std::string& path) {
    std::error_code ec;
    // The u8string tells std::filesystem that the bytes are UTF-8; a plain std::string would be
    // read in the system's narrow encoding.
    std::filesystem::current_path(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                  ec);
    return !ec;
}

void ws_warning(const char* text) {
    std::fprintf(stderr, "quorbel: %s\n", text);
}

void ws_post_quit_message(int code) {
    core::State& s = state();
    core::trace("post_quit " + std::to_string(code));
    // The first code stands. A later call leaves its trace but neither changes the code nor calls
    // the hook again.
    if (s.quit_code) return;
    s.quit_code = code;
    if (auto hook = core::backend().quit_posted) hook(code);
}

} // namespace quorbel
