// Main window and message loop: the program's entry, the start-up sequence
// that brings every subsystem to life in a fixed order, the window procedure
// that routes each message to the handler of the module that owns it, and
// the end of the rendering context.
//
// Owns the main window's class, the main window (through the window
// system), the window handles of the Demographics panel, the Question panel
// and the About box (the Info panel's is view/report.h's `info_panel`), the
// panel set of the run and the order of start-up. start_up sets the handles
// and the panel set once; the menu commands read them and Quit clears the
// handles. shell/program_state.h lists every piece of process-wide state.
#pragma once

#include <cstdint>

#include "winsys/winsys.h"

namespace quorbel {

inline constexpr const char* MAIN_CLASS_NAME = "mainw";
inline constexpr const char* MAIN_WINDOW_TITLE = "Quorbel 1.0a";
inline constexpr int MAIN_WINDOW_WIDTH = 1024; // outer size: frame, caption and menu bar included
inline constexpr int MAIN_WINDOW_HEIGHT = 768;
// Own device context, redraw on horizontal and vertical resize; no
// double-click style, so a double click arrives as two presses.
inline constexpr std::uint32_t MAIN_CLASS_STYLE = 0x23;
// The overlapped-window set plus clip children and clip siblings, which
// keep the drawing surface from painting over the panels.
inline constexpr std::uint32_t MAIN_WINDOW_STYLE =
    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

// One panel start-up creates: its template and dialog procedure, and how a
// menu command that changed the selection behind the panel's back brings
// the panel in line with it again.
struct PanelEntry {
    const DialogTemplate* dialog_template; // null: this run has no such panel
    DialogProc proc;
    void (*refresh)(Window panel); // null: nothing to bring in line
};

// The panels start-up creates besides the Info panel, which the shell
// always creates itself between the Question panel and the About box.
struct PanelSet {
    PanelEntry demographics; // refreshed by Default Demographics
    PanelEntry question;     // refreshed by Default Question
    PanelEntry about;
};

// The viewer's own panels: the Demographics panel (show_demographic_filter),
// the Question panel (show_question) and the About box.
extern const PanelSet VIEWER_PANELS;

// The panels of this run, as start_up was given them.
extern PanelSet panel_set;

// Null until start_up creates them, and when the panel set has no such
// panel; null again after Quit.
extern Window demographics_panel;
extern Window question_panel;
extern Window about_box;

// Registers the class "mainw" with main_window_proc.
bool register_main_class();

// Creates the main window with its drawing surface and rendering context
// and shows it; the size report of showing it sets the first projection.
Window create_main_window();

// Routes mouse messages to the camera controller (mouse moves then to the
// status bar's read-out, and the mouse leaving the drawing area too),
// commands to the
// dispatcher, size reports to the projection, paints and key releases to a
// redraw and the window's destruction to release_gl_context; then passes
// every message to the default window procedure and returns its result.
LResult main_window_proc(Window window, unsigned message, WParam wparam, LParam lparam);

// Makes no context current, deletes it and posts the quit message (code 0).
void release_gl_context();

// The start-up sequence: class, window, renderer (which draws the first
// frame), rebuild hook, menu bar, file dialogs, common controls, then the
// panels of `panels` and the Info panel in their order.
void start_up(const PanelSet& panels);

// win_main (winsys/winsys.h), the program's entry: reads the command line
// (shell/command_line.h), start_up with VIEWER_PANELS, loads the record file
// the command line names, then runs the message loop; returns the quit
// message's code. win_early_exit answers --version and --help before the
// window system starts.

} // namespace quorbel
