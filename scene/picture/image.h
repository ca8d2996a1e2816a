// Pictures: reading 24-bit BMP files into RGB pixel buffers and resampling
// them to power-of-two sizes for textures; reading 8-bit BMP files whose
// pixel bytes are numbers rather than colours (the county-id picture).
//
// Owns no process-wide state. An ImageBuffer owns its pixel bytes and frees
// them when it goes (or is given others); it is a temporary of one load,
// kept until its pixels are in a texture. It moves and is never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "survey/limits.h"

namespace quorbel {

struct ImageBuffer {
    std::int32_t width;    // pixels per row
    std::int32_t height;   // rows
    std::int32_t channels; // bytes per pixel: 3 (R G B), or 1 for an 8-bit picture's indices
    // width * height * channels bytes, bottom row first; null when the
    // image is empty.
    std::unique_ptr<std::uint8_t[]> pixels;
};

// The reader's limits (BMP_MAX_WIDTH, BMP_MAX_PIXELS) and the chart
// textures' (CHART_MAX_SIDE) are in survey/limits.h.

// The only header layout written for our pictures puts the pixels here.
inline constexpr std::int64_t BMP_MIN_PIXEL_OFFSET = 54;

// Why read_bmp refused a file.
enum class BmpError {
    none,
    cannot_open,   // missing or unreadable (errno says why)
    not_regular,   // a folder, a FIFO, a device
    not_bmp,       // no "BM" signature
    truncated,     // the header or the pixel rows end early
    bad_size,      // width or height 0 or less
    too_wide,      // a row wider than BMP_MAX_WIDTH pixels
    too_large,     // width x height beyond BMP_MAX_PIXELS
    not_24_bit,    // bits per pixel other than 24
    not_8_bit,     // bits per pixel other than 8, where indices are read
    compressed,    // compression other than none
    bad_offset,    // pixel data said to start inside the header or past the end
    out_of_memory, // the pixel bytes could not be had
};

// Sets the three sizes and gives the image width * height * channels zeroed
// bytes, in place of any it had. When the bytes cannot be had (or a size is
// not positive) the image is left empty: sizes 0, no pixels.
void image_alloc(std::int32_t w, std::int32_t h, std::int32_t channels, ImageBuffer& image);

// Reads an uncompressed, bottom-up 24-bit BMP file. Returns 1 with the image
// filled or 0 with the image empty; `error`, when
// given, says why, and after cannot_open errno holds the cause. Only a
// regular file is read (a FIFO would block the program).
int read_bmp(const char* path, ImageBuffer& image, BmpError* error = nullptr);

// The same for the bytes of a BMP file in memory.
int read_bmp_bytes(std::span<const std::uint8_t> bytes, ImageBuffer& image,
                   BmpError* error = nullptr);

// Reads an uncompressed, bottom-up 8-bit BMP file's pixel bytes as they
// are, one channel: each byte the palette index the file stores (its
// palette is not read). Refuses and reports as read_bmp does.
int read_bmp_indices(const char* path, ImageBuffer& image, BmpError* error = nullptr);
int read_bmp_indices_bytes(std::span<const std::uint8_t> bytes, ImageBuffer& image,
                           BmpError* error = nullptr);

// What is wrong with a picture that read_bmp refused, as the end of a
// sentence about it: "it is no BMP picture".
const char* bmp_error_text(BmpError error);

// Copies `pixels` pixels from R, G, B to R, G, B, A with A = 255: how
// textures are handed to OpenGL (see upload_rgb_texture).
void rgb_to_rgba(const std::uint8_t* rgb, std::uint8_t* rgba, std::size_t pixels);

// The smallest power of two not below `size`, at most `max_side`.
std::int32_t pow2_side(std::int32_t size, std::int32_t max_side);

// Fills the empty `target` with a bilinear resampling of `source` to
// power-of-two sides of at most CHART_MAX_SIDE.
void resample_pow2(const ImageBuffer& source, ImageBuffer& target);

// The same with another cap on the sides (the map is resampled uncapped,
// only where the renderer needs power-of-two textures).
void resample_pow2_max(const ImageBuffer& source, ImageBuffer& target, std::int32_t max_side);

} // namespace quorbel
