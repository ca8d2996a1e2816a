// The never-shown window OpenGL draws into on Windows, for the viewer's
// drawing surface and the offscreen context alike: one window class with
// its own device context (CS_OWNDC, so a pixel format set on it holds for
// the window's whole life) and one pixel format request.
#pragma once

#include <windows.h>

#include <string>

namespace quorbel::win32 {

// A pop-up window of that class that is never shown, whose client area is
// width x height pixels (a pop-up has no frame); null if there is none.
HWND create_hidden_window(int width, int height);

// Sets the pixel format of every OpenGL window of the program on `dc`:
// RGBA with 8 bits a channel, double-buffered, with a 24-bit depth buffer
// (16 bits at least). False, with the reason, when the system has none.
bool set_gl_pixel_format(HDC dc, std::string* error);

} // namespace quorbel::win32
