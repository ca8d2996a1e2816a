/*
 * Creates the windows OpenGL draws into and gives their device contexts a pixel format. The window
 * comes first, then set_gl_pixel_format on its device context, and only then can a GL context be
 * made for it. Failures come back as null or false.
 */
#include "winsys/win32/hidden_window.h"

namespace quorbel::win32 {

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"QuorbelHidden";

bool register_window_class() {
    // Runs once, on the first call: a failed registration is remembered, and later calls fail
    // without another try.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = WINDOW_CLASS;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

void set_error(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
}

} // namespace

HWND create_hidden_window(int width, int height) {
    if (!register_window_class()) return nullptr;
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, WINDOW_CLASS, L"", WS_POPUP, 0, 0, width,
                                  height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return nullptr;
    RECT client{};
    // A client rectangle starts at 0, 0, so right and bottom are its size. A window of another
    // size than asked is destroyed here.
    if (!GetClientRect(window, &client) || client.right != width || client.bottom != height) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

bool set_gl_pixel_format(HDC dc, std::string* error) {
    PIXELFORMATDESCRIPTOR want{};
    want.nSize = sizeof want;
    want.nVersion = 1;
    want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    want.iPixelType = PFD_TYPE_RGBA;
    want.cColorBits = 24;
    want.cAlphaBits = 8;
    want.cDepthBits = 24;
    want.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(dc, &want);
    PIXELFORMATDESCRIPTOR got{};
    if (format == 0 || DescribePixelFormat(dc, format, sizeof got, &got) == 0) {
        set_error(error, "no OpenGL pixel format for a window");
        return false;
    }
    // ChoosePixelFormat gives the nearest match, which may fall short of the request: 16 depth
    // bits pass, missing alpha goes unreported.
    if (got.cDepthBits < 16 || got.cRedBits < 8 || got.cGreenBits < 8 || got.cBlueBits < 8 ||
        (got.dwFlags & PFD_DOUBLEBUFFER) == 0) {
        set_error(error, "the OpenGL pixel format has no depth buffer, no back buffer or too "
                         "few colour bits");
        return false;
    }
    // A window's pixel format can be set only once, so the checks come before.
    if (!SetPixelFormat(dc, format, &got)) {
        set_error(error, "can't set the pixel format of an OpenGL window");
        return false;
    }
    return true;
}

} // namespace quorbel::win32
