#include "shell/main_window.h"

#include "panels/about_box.h"
#include "panels/demographics_panel.h"
#include "panels/question_panel.h"
#include "scene/frame.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scene/view_state.h"
#include "shell/command_line.h"
#include "shell/file_commands.h"
#include "shell/menu.h"
#include "shell/saved_views.h"
#include "shell/settings.h"
#include "tally/tally.h"
#include "view/camera.h"
#include "view/readout.h"
#include "view/report.h"

namespace quorbel {

const PanelSet VIEWER_PANELS{
    {&DEMOGRAPHICS_PANEL_TEMPLATE, demographics_panel_proc, show_demographic_filter},
    {&QUESTION_PANEL_TEMPLATE, question_panel_proc, show_question},
    {&ABOUT_BOX_TEMPLATE, about_dialog_proc, nullptr},
};

PanelSet panel_set{};
Window demographics_panel = nullptr;
Window question_panel = nullptr;
Window about_box = nullptr;

namespace {

// One row per routed message: the handler gets the window and both
// parameters and takes what it needs.
struct Route {
    unsigned message;
    void (*handle)(Window window, WParam wparam, LParam lparam);
};

constexpr Route ROUTES[] = {
    {WM_MOUSEMOVE,
     [](Window, WParam w, LParam l) {
         handle_mouse_move(w, get_x_lparam(l), get_y_lparam(l));
         hover_at(w, get_x_lparam(l), get_y_lparam(l));
     }},
    {WM_MOUSELEAVE, [](Window, WParam, LParam) { hover_leave(); }},
    {WM_LBUTTONDOWN,
     [](Window, WParam w, LParam l) { handle_left_down(w, get_x_lparam(l), get_y_lparam(l)); }},
    {WM_LBUTTONUP,
     [](Window, WParam, LParam l) { handle_button_up(get_x_lparam(l), get_y_lparam(l)); }},
    {WM_RBUTTONDOWN,
     [](Window, WParam w, LParam l) { handle_right_down(w, get_x_lparam(l), get_y_lparam(l)); }},
    {WM_RBUTTONUP,
     [](Window, WParam, LParam l) { handle_button_up(get_x_lparam(l), get_y_lparam(l)); }},
    {WM_KEYUP, [](Window, WParam, LParam) { redraw_frame(); }},
    {WM_COMMAND, [](Window, WParam w, LParam) { dispatch_command(w); }},
    {WM_PAINT,
     [](Window window, WParam, LParam) {
         redraw_frame();
         ws_begin_paint(window);
         ws_end_paint(window);
     }},
    // The size comes in physical pixels; the scale says how large text is
    // drawn in them.
    {WM_SIZE,
     [](Window, WParam, LParam l) {
         set_drawing_scale(ws_drawing_scale());
         set_projection(static_cast<std::uint32_t>(l & 0xFFFFFFFF));
     }},
    {WM_DESTROY, [](Window, WParam, LParam) { release_gl_context(); }},
    // The desktop's messages.
    {WM_MOUSEWHEEL,
     [](Window, WParam w, LParam) { handle_mouse_wheel(static_cast<std::int16_t>(hi_word(w))); }},
    {WM_INITMENUPOPUP,
     [](Window, WParam w, LParam) { update_menu_checks(reinterpret_cast<Menu>(w)); }},
};

Window create_panel(const PanelEntry& entry, Window main) {
    if (entry.dialog_template == nullptr || entry.proc == nullptr) return nullptr;
    return ws_create_dialog(*entry.dialog_template, main, entry.proc, 0);
}

} // namespace

bool register_main_class() {
    return ws_register_class({MAIN_CLASS_NAME, main_window_proc, MAIN_CLASS_STYLE});
}

Window create_main_window() {
    Window main = ws_create_main_window(MAIN_CLASS_NAME, MAIN_WINDOW_TITLE, MAIN_WINDOW_STYLE,
                                        MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT);
    // The size and place the user left it at, before it is first shown.
    restore_session_window(main);
    ws_show_window(main, SW_SHOW);
    return main;
}

LResult main_window_proc(Window window, unsigned message, WParam wparam, LParam lparam) {
    if (message == WM_CLOSE) {
        // The close box ends the program like Quit: not while a file
        // command waits in a message box (it ends once that is done), and
        // with the session kept.
        if (!may_close_now()) return 0;
        keep_session();
    }
    for (const Route& r : ROUTES) {
        if (r.message == message) {
            r.handle(window, wparam, lparam);
            break;
        }
    }
    return ws_def_window_proc(window, message, wparam, lparam);
}

void release_gl_context() {
    ws_release_gl_context();
    ws_post_quit_message(0);
}

namespace {

// Once the window and its panels have the layout they keep: where the
// panels stand over the drawing area (Win32), the map starts as the whole
// state in the part they leave free, not partly under them (where they
// stand beside it, the start view stays as it is); then the first frame.
void laid_out() {
    const AreaRect free = free_view_area();
    if (free.width < view_state.window_width || free.height < view_state.window_height)
        whole_state();
    release_frames();
}

} // namespace

void start_up(const PanelSet& panels) {
    panel_set = panels;
    // The first frame on screen is drawn once the window and its panels
    // have the layout they keep, at the drawing area's final size: the
    // frames start-up asks for before that are held back, and one is drawn
    // at the end.
    hold_frames();
    // The map picture is read on a second thread while the window comes up;
    // make_map, in init_renderer, waits for it.
    begin_map_read();
    register_main_class();
    Window main = create_main_window();
    // The status bar follows every rebuild, the first one included.
    set_build_listener(refresh_readout);
    init_renderer();
    build_menu();
    init_file_dialogs(main);
    ws_init_common_controls();
    demographics_panel = create_panel(panel_set.demographics, main);
    question_panel = create_panel(panel_set.question, main);
    info_panel = ws_create_dialog(INFO_PANEL_TEMPLATE, main, info_panel_proc, 0);
    about_box = create_panel(panel_set.about, main);
    restore_session_layout(main);
    ws_finish_layout(main, laid_out);
    // Said once in the window, where the user sees it, not only on standard
    // error: the county field shows it until the mouse first reads a county.
    if (const std::string note = settings_trouble_note(); !note.empty())
        ws_set_status_text(STATUS_COUNTY_FIELD, note.c_str());
}

bool win_early_exit(const std::vector<std::string>& args, int& exit_code) {
    // A refusal waits for win_main: the toolkit takes its own options out first.
    const StartOptions options = parse_command_line(args);
    return options.action != StartAction::run && options.action != StartAction::refuse &&
           finish_early(options, exit_code);
}

int win_main() {
    const StartOptions options = parse_command_line(ws_command_line());
    int code = 0;
    if (finish_early(options, code)) return code;
    start_up(VIEWER_PANELS);
    if (!options.file.empty()) open_record_file(options.file);
    return ws_run_message_loop();
}

} // namespace quorbel
