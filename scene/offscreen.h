// Offscreen OpenGL for programs without a window (quorbel-cli, the scene
// tests and benchmarks), with the same fixed-function pipeline the viewer
// gets: on Linux an OSMesa context rendering into a buffer in memory
// (offscreen.cpp), on Windows a WGL context on a window that is never shown,
// whose pixels are read back (offscreen_wgl.cpp).
//
// Owns the context, its colour buffer and (on Windows) its window. One
// context per process is current at a time; the one made current last is
// the one drawn into, and the one whose pixels rgba() and pixel_from_top()
// read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "survey/limits.h" // OFFSCREEN_MAX_SIDE

namespace quorbel {

class OffscreenContext {
  public:
    OffscreenContext() = default;
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // Creates an RGBA context with a 24-bit depth buffer, width x height
    // pixels, and makes it current. False with `error` set on failure.
    bool create(int width, int height, std::string* error = nullptr);

    // Gives the context a new buffer of another size and makes it current.
    bool resize(int width, int height, std::string* error = nullptr);

    int width() const { return width_; }
    int height() const { return height_; }

    // RGBA bytes of the colour buffer, bottom row first, width() x height()
    // pixels. Call glFinish (or present the frame) before reading.
    const std::uint8_t* rgba() const;

    // The RGBA pixel at column x, row y counted from the top as windows
    // count client positions.
    std::uint32_t pixel_from_top(int x, int y) const;

  private:
    void* context_ = nullptr; // OSMesaContext, or the WGL context (HGLRC)
    void* window_ = nullptr;  // Windows: the hidden window (HWND) drawn into
    // Linux: the buffer OSMesa draws into. Windows: where rgba() reads the
    // pixels back to.
    mutable std::vector<std::uint8_t> buffer_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace quorbel
