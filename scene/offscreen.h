// Offscreen OpenGL for programs without a window (quorbel-cli, the scene
// tests and benchmarks): an OSMesa context rendering into a buffer in
// memory, with the same fixed-function pipeline the viewer gets from GLX.
//
// Owns the OSMesa context and its colour buffer. One context per process is
// current at a time; the one made current last is the one drawn into.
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

    // RGBA bytes of the colour buffer, bottom row first. Call glFinish (or
    // present the frame) before reading.
    const std::uint8_t* rgba() const { return buffer_.data(); }

    // The RGBA pixel at column x, row y counted from the top as windows
    // count client positions.
    std::uint32_t pixel_from_top(int x, int y) const;

  private:
    void* context_ = nullptr; // OSMesaContext
    std::vector<std::uint8_t> buffer_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace quorbel
