// The window-system interface: the few operations the program needs of the
// window system, in the shape of the calls its procedures are written
// against. It has no dependencies of its own; any layer from scene/ down may
// include it where it calls the window system.
//
// Implementations: shell/wx/ (the real one), tests/support/ (headless) and
// the command-line tool's offscreen one. Exactly one is linked into each
// program.
#pragma once

namespace quorbel {

// A message box with no owner window and one OK button.
void ws_message_box(const char* text, const char* caption);

// Presents the frame drawn into the back buffer of the main drawing surface.
void ws_swap_buffers();

} // namespace quorbel
