// Plain raster drawing into RGB pictures (ImageBuffer), addressed as a
// screen is: x to the right, y downward from the top row, although the
// buffer keeps its bottom row first. What the chart pictures are made of:
// filled rectangles and coverage masks (glyphs) blended in one colour.
//
// Owns no state.
#pragma once

#include <cstdint>

#include "scene/picture/image.h"

namespace quorbel {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The viridis scale from t = 0 (dark blue-violet) to 1 (yellow), nine stops
// joined in straight lines: even steps of lightness that a reader with any
// of the common colour-vision deficiencies still tells apart, and that
// print in grey as a ramp. The charts' answers and the shaded map take
// their colours from it.
Rgb viridis(float t);

// Fills the part of the rectangle (x, y) to (x + w, y + h) that lies inside
// the picture.
void fill_rect(ImageBuffer& image, int x, int y, int w, int h, Rgb colour);

// Blends `colour` over the picture through a coverage mask of w x h bytes
// (0 nothing, 255 all), `stride` bytes a row, its top-left pixel at (x, y).
// Whatever falls outside the picture is left out.
void blend_mask(ImageBuffer& image, int x, int y, const std::uint8_t* mask, int w, int h,
                int stride, Rgb colour);

// The colour of pixel (x, y), for tests and checks; black outside.
Rgb pixel_at(const ImageBuffer& image, int x, int y);

} // namespace quorbel
