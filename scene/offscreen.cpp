/*
 * Renders OpenGL into a byte buffer that the object itself holds. The context is made once and
 * kept, so textures and display lists outlast a change of size; resize ties it to a new buffer,
 * and create ends in resize for that reason.
 */
#include <GL/osmesa.h>

#include "scene/gl.h"
#include "scene/offscreen.h"

namespace quorbel {

OffscreenContext::~OffscreenContext() {
    if (context_ == nullptr) return;
    // Mesa does not survive destroying a context with drawing still queued.
    if (OSMesaGetCurrentContext() == context_) glFinish();
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
}

// After a failed resize the context stays, so a second call only tries the size again.
bool OffscreenContext::create(int width, int height, std::string* error) {
    if (context_ == nullptr) {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        if (context_ == nullptr) {
            if (error != nullptr) *error = "can't create an offscreen OpenGL context";
            return false;
        }
    }
    return resize(width, height, error);
}

bool OffscreenContext::resize(int width, int height, std::string* error) {
    if (context_ == nullptr || width < 1 || height < 1 || width > OFFSCREEN_MAX_SIDE ||
        height > OFFSCREEN_MAX_SIDE) {
        if (error != nullptr) *error = "offscreen buffer size out of range";
        return false;
    }
    // May move the storage, so pointers from an earlier rgba() go stale and the context has to be
    // given the new address at once.
    buffer_.assign(static_cast<std::size_t>(width) * height * 4, 0);
    if (!OSMesaMakeCurrent(static_cast<OSMesaContext>(context_), buffer_.data(), GL_UNSIGNED_BYTE,
                           width, height)) {
        if (error != nullptr) *error = "can't make the offscreen OpenGL context current";
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

const std::uint8_t* OffscreenContext::rgba() const {
    return buffer_.data();
}

std::uint32_t OffscreenContext::pixel_from_top(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    // Rows are stored bottom first: with a height of 100, y = 0 reads row 99. Red ends up in the
    // highest byte.
    const std::size_t at = (static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4;
    return std::uint32_t{buffer_[at]} << 24 | std::uint32_t{buffer_[at + 1]} << 16 |
           std::uint32_t{buffer_[at + 2]} << 8 | buffer_[at + 3];
}

} // namespace quorbel
