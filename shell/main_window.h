// Main window and message loop: the program's entry, the start-up sequence
// that brings every subsystem to life in a fixed order, the window procedure
// that routes each message to the handler of the module that owns it, and
// the end of the rendering context.
//
// Owns the main window's class, the main window (through the window
// system), the window handles of the Demographics panel, the Question panel
// and the About box (the Info panel's is view/report.h's `info_panel`), and
// the order of start-up. The handles are set once by start_up and read by
// the menu commands.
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

extern Window demographics_panel; // null until created, and when not registered
extern Window question_panel;
extern Window about_box;

// Registers the class "mainw" with main_window_proc.
bool register_main_class();

// Creates the main window with its drawing surface and rendering context
// and shows it; the size report of showing it sets the first projection.
Window create_main_window();

// Routes mouse messages to the camera controller, commands to the
// dispatcher, size reports to the projection, paints and key releases to a
// redraw and the window's destruction to release_gl_context; then passes
// every message to the default window procedure and returns its result.
LResult main_window_proc(Window window, unsigned message, WParam wparam, LParam lparam);

// Makes no context current, deletes it and posts the quit message (code 0).
void release_gl_context();

// Steps 1 to 8 of start-up: class, window, renderer (which draws the first
// frame), menu bar, file dialogs, common controls, rebuild hook, panels.
void start_up();

// win_main (winsys/winsys.h), the program's entry: reads the command line
// (shell/command_line.h), start_up, loads the record file it names, then
// runs the message loop; returns the quit message's code. win_early_exit
// answers --version and --help before the window system starts.

} // namespace quorbel
