// What the wx viewer's entry (winsys/wx/main.cpp) asks of the backend
// before the program's start-up: whether the display can show the viewer
// at all. Without a display, or on one without OpenGL, the toolkit would
// fail later on assertions of its own; the viewer says instead, in plain
// words, what is missing.
//
// Owns no state.
#pragma once

#include <string>

namespace quorbel::wx {

// Before the toolkit starts: empty when an X display can be opened and has
// GLX (or when there is no X display but a Wayland one, which the toolkit
// checks itself), else what is missing: "cannot open the display :5",
// "the display :5 has no OpenGL (no GLX extension)".
std::string display_problem();

// Once the toolkit has started: empty when the display has the OpenGL
// pixel format the drawing area asks for, else what is missing.
std::string gl_format_problem();

} // namespace quorbel::wx
