// The offscreen context on Windows: a WGL context on a pop-up window that is
// never shown (winsys/win32/hidden_window.h). OpenGL 1.1 has no framebuffer objects; a hidden
// window's pixels are still rendered (Wine renders them into an offscreen drawable) and are read
// back with glReadPixels from the back buffer, where every frame is drawn.
#include <windows.h>

#include "scene/gl.h"
#include "scene/offscreen.h"
#include "winsys/win32/hidden_window.h"

namespace quorbel {

namespace {

void set_error(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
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
    HWND window = win32::create_hidden_window(width, height);
    if (window == nullptr) {
        set_error(error, "can't create a window for offscreen OpenGL");
        return false;
    }
    HDC dc = GetDC(window);
    if (!win32::set_gl_pixel_format(dc, error)) {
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
    HWND window = win32::create_hidden_window(width, height);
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
