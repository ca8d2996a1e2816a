// The Win32 backend's own calls beside winsys.h, for its entry point and
// its tests.
#pragma once

#include "winsys/win32/windows_api.h"

namespace quorbel::win32 {

// The id of the program's icon among its resources (winsys/win32/resources).
inline constexpr int PROGRAM_ICON_ID = 1;

// The instance and the show command the program was started with; the
// main window's first show uses that command.
void set_start(HINSTANCE instance, int show_command);

// The main window's HWND, or null.
HWND main_hwnd();

} // namespace quorbel::win32
