// The offscreen context on Windows: a WGL context on a pop-up window that is
// never shown. OpenGL 1.1 has no framebuffer objects; a hidden window's
// pixels are still rendered (Wine renders them into an offscreen drawable)
// and are read back with glReadPixels from the back buffer, where every
// frame is drawn.
#include <windows.h>

#include "scene/gl.h"
#include "scene/offscreen.h"

namespace quorbel {

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"QuorbelOffscreen";

bool register_window_class() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        // CS_OWNDC: the window keeps one device context, so the pixel
        // format set on it holds for the window's whole life.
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

// A hidden pop-up window whose client area is width x height (a pop-up has
// no frame), or null.
HWND create_window(int width, int height) {
    if (!register_window_class()) return nullptr;
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, WINDOW_CLASS, L"", WS_POPUP, 0, 0, width,
                                  height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return nullptr;
    RECT client{};
    if (!GetClientRect(window, &client) || client.right != width || client.bottom != height) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

// The pixel format of every offscreen window: RGBA with 8 bits a channel,
// double-buffered, with a 24-bit depth buffer, as the viewer's surface.
bool set_pixel_format(HDC dc, std::string* error) {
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
        set_error(error, "no OpenGL pixel format for an offscreen window");
        return false;
    }
    if (got.cDepthBits < 16 || got.cRedBits < 8 || got.cGreenBits < 8 || got.cBlueBits < 8) {
        set_error(error, "the OpenGL pixel format has no depth buffer or too few colour bits");
        return false;
    }
    if (!SetPixelFormat(dc, format, &got)) {
        set_error(error, "can't set the pixel format of an offscreen window");
        return false;
    }
    return true;
}

} // namespace

OffscreenContext::~OffscreenContext() {
    HGLRC context = static_cast<HGLRC>(context_);
    if (context != nullptr) {
        if (wglGetCurrentContext() == context) {
            glFinish();
            wglMakeCurrent(nullptr, nullptr);
        }
        wglDeleteContext(context);
    }
    if (window_ != nullptr) DestroyWindow(static_cast<HWND>(window_));
}

bool OffscreenContext::create(int width, int height, std::string* error) {
    if (context_ != nullptr) return resize(width, height, error);
    if (width < 1 || height < 1 || width > OFFSCREEN_MAX_SIDE || height > OFFSCREEN_MAX_SIDE) {
        set_error(error, "offscreen buffer size out of range");
        return false;
    }
    HWND window = create_window(width, height);
    if (window == nullptr) {
        set_error(error, "can't create a window for offscreen OpenGL");
        return false;
    }
    HDC dc = GetDC(window);
    if (!set_pixel_format(dc, error)) {
        DestroyWindow(window);
        return false;
    }
    HGLRC context = wglCreateContext(dc);
    if (context == nullptr) {
        DestroyWindow(window);
        set_error(error, "can't create an offscreen OpenGL context");
        return false;
    }
    if (!wglMakeCurrent(dc, context)) {
        wglDeleteContext(context);
        DestroyWindow(window);
        set_error(error, "can't make the offscreen OpenGL context current");
        return false;
    }
    context_ = context;
    window_ = window;
    width_ = width;
    height_ = height;
    return true;
}

bool OffscreenContext::resize(int width, int height, std::string* error) {
    if (context_ == nullptr || width < 1 || height < 1 || width > OFFSCREEN_MAX_SIDE ||
        height > OFFSCREEN_MAX_SIDE) {
        set_error(error, "offscreen buffer size out of range");
        return false;
    }
    // A window of the new size with the same pixel format takes the same
    // context, so its textures and display lists survive as they do when
    // OSMesa gets a new buffer.
    HWND old_window = static_cast<HWND>(window_);
    HDC old_dc = GetDC(old_window);
    PIXELFORMATDESCRIPTOR format{};
    const int format_id = GetPixelFormat(old_dc);
    HWND window = create_window(width, height);
    if (window == nullptr) {
        set_error(error, "can't create a window for offscreen OpenGL");
        return false;
    }
    HDC dc = GetDC(window);
    if (format_id == 0 || DescribePixelFormat(dc, format_id, sizeof format, &format) == 0 ||
        !SetPixelFormat(dc, format_id, &format)) {
        DestroyWindow(window);
        set_error(error, "can't set the pixel format of an offscreen window");
        return false;
    }
    glFinish();
    if (!wglMakeCurrent(dc, static_cast<HGLRC>(context_))) {
        wglMakeCurrent(old_dc, static_cast<HGLRC>(context_));
        DestroyWindow(window);
        set_error(error, "can't make the offscreen OpenGL context current");
        return false;
    }
    DestroyWindow(old_window);
    window_ = window;
    width_ = width;
    height_ = height;
    return true;
}

const std::uint8_t* OffscreenContext::rgba() const {
    buffer_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
    if (context_ != nullptr) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, buffer_.data());
    }
    return buffer_.data();
}

std::uint32_t OffscreenContext::pixel_from_top(int x, int y) const {
    if (context_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    std::uint8_t p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

} // namespace quorbel
