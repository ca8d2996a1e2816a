// PNG encoding of RGB pictures, for the pictures quorbel-cli writes (the
// rendered scene and the charts). stb_image_write lays out the file; its
// deflate step goes to zlib, by default at its fastest level with no row
// filter: on the program's pictures (flat map colours, bars and text) that
// is both the quickest encode and, at that level, the smallest file.
//
// Owns no state that outlives a call. Uses no OpenGL, so programs without a
// renderer can link it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/picture/image.h"

namespace quorbel {

// The largest picture encoded: width x height x 3 bytes must fit the int
// sizes of the encoder (the offscreen limit of 8192 x 8192 fits).
inline constexpr std::int64_t PNG_MAX_BYTES = std::int64_t{1} << 30;

// How the rows are packed: the zlib level (1 fastest to 9 smallest) and the
// PNG row filter (0 none to 4 Paeth, or -1 for the encoder's guess per
// row). The defaults are the program's; benchmarks compare others.
struct PngSettings {
    int zlib_level = 1;
    int row_filter = 0;
};

// Encodes `height` rows of `width` RGB pixels as a PNG file's bytes. The
// first row of the picture (its top) starts at `top_row`; each next row
// starts `row_step` bytes further on, so a buffer stored bottom row first
// is passed with its last row and a negative step. False when a size is not
// positive or too large, a setting is out of range, or memory runs out;
// `out` is then empty.
bool encode_png_rgb(const std::uint8_t* top_row, int width, int height, std::ptrdiff_t row_step,
                    std::vector<std::uint8_t>& out, const PngSettings& settings = {});

// The same for an RGB ImageBuffer (bottom row first).
bool encode_png(const ImageBuffer& image, std::vector<std::uint8_t>& out);

} // namespace quorbel
