/*
 * Draws into and reads back from three-byte pixel buffers using top-down coordinates. The drawing
 * calls first clip their rectangle to the picture, then turn each remaining row into an address,
 * flipping y because the bottom row is stored first. Pixels are changed in place, so later calls
 * paint over earlier ones, and an image without pixels is left alone.
 */
#include "scene/picture/raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace quorbel {

namespace {

constexpr Rgb VIRIDIS[] = {{68, 1, 84},    {71, 45, 123},  {59, 82, 139},
                           {44, 114, 142}, {33, 145, 140}, {40, 174, 128},
                           {94, 201, 98},  {173, 220, 48}, {253, 231, 37}};

} // namespace

Rgb viridis(float t) {
    const float at = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(std::size(VIRIDIS) - 1);
    // Capped at the last but one stop so that i + 1 stays in the table: t = 1 gives at = 8, i = 7,
    // f = 1, which is exactly the last stop.
    const auto i = std::min(static_cast<std::size_t>(at), std::size(VIRIDIS) - 2);
    const float f = at - static_cast<float>(i);
    // Channels may fall between stops: t = 0.3 gives i = 2, f = 0.4, and red 59 + (44 - 59) * 0.4
    // = 53.
    const auto mix = [f](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
    };
    return {mix(VIRIDIS[i].r, VIRIDIS[i + 1].r), mix(VIRIDIS[i].g, VIRIDIS[i + 1].g),
            mix(VIRIDIS[i].b, VIRIDIS[i + 1].b)};
}

namespace {

// Needs y within 0 to height - 1; callers clip first. Widening before the multiplication keeps
// large offsets out of int.
std::uint8_t* row_start(ImageBuffer& image, int y) {
    return image.pixels.get() + static_cast<std::size_t>(image.height - 1 - y) * image.width * 3;
}

} // namespace

void fill_rect(ImageBuffer& image, int x, int y, int w, int h, Rgb colour) {
    if (image.pixels == nullptr) return;
    const int x0 = std::max(x, 0), x1 = std::min(x + w, image.width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, image.height);
    // Without this, a rectangle wholly outside would give a negative width, and so a huge byte
    // count below.
    if (x0 >= x1 || y0 >= y1) return;
    // One row is filled pixel by pixel, the others copied from it.
    std::uint8_t* first = row_start(image, y0) + x0 * 3;
    for (int i = 0; i < x1 - x0; ++i) {
        first[i * 3] = colour.r;
        first[i * 3 + 1] = colour.g;
        first[i * 3 + 2] = colour.b;
    }
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 3;
    for (int row = y0 + 1; row < y1; ++row)
        std::copy_n(first, bytes, row_start(image, row) + x0 * 3);
}

void blend_mask(ImageBuffer& image, int x, int y, const std::uint8_t* mask, int w, int h,
                int stride, Rgb colour) {
    if (image.pixels == nullptr || mask == nullptr) return;
    const int x0 = std::max(x, 0), x1 = std::min(x + w, image.width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, image.height);
    for (int py = y0; py < y1; ++py) {
        // Skips the mask's clipped rows and columns: with x = -3, reading starts three bytes into
        // each mask row.
        const std::uint8_t* m = mask + static_cast<std::ptrdiff_t>(py - y) * stride + (x0 - x);
        std::uint8_t* p = row_start(image, py) + x0 * 3;
        for (int px = x0; px < x1; ++px, ++m, p += 3) {
            const unsigned a = *m;
            if (a == 0) continue;
            const unsigned keep = 255 - a;
            // (v * 255 + 127) / 255 rounding, done as shifts.
            const auto mix = [a, keep](unsigned under, unsigned over) {
                // For under 100, over 200, a = 128: t = 38428 and the result is 150. At a = 255
                // the result is exactly `over`.
                const unsigned t = under * keep + over * a + 128;
                return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
            };
            p[0] = mix(p[0], colour.r);
            p[1] = mix(p[1], colour.g);
            p[2] = mix(p[2], colour.b);
        }
    }
}

Rgb pixel_at(const ImageBuffer& image, int x, int y) {
    if (image.pixels == nullptr || x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return Rgb{0, 0, 0};
    }
    const std::uint8_t* p =
        image.pixels.get() + (static_cast<std::size_t>(image.height - 1 - y) * image.width + x) * 3;
    return Rgb{p[0], p[1], p[2]};
}

} // namespace quorbel
