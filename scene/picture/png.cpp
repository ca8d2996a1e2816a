#include "scene/picture/png.h"

#include <climits>
#include <cstdlib>

#include <zlib.h>

namespace {

// The zlib level of the encode under way: stb_image_write passes its own
// setting, not ours, to the deflate step.
int zlib_level = 1;

// The deflate step of stb_image_write, done by zlib. The buffer is
// released by stb with free(), so it is had with malloc().
unsigned char* zlib_compress(unsigned char* data, int data_len, int* out_len, int /*quality*/) {
    uLongf size = compressBound(static_cast<uLong>(data_len));
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (out == nullptr) return nullptr;
    if (compress2(out, &size, data, static_cast<uLong>(data_len), zlib_level) != Z_OK ||
        size > static_cast<uLongf>(INT_MAX)) {
        std::free(out);
        return nullptr;
    }
    *out_len = static_cast<int>(size);
    return out;
}

} // namespace

// Everything of stb_image_write stays inside this file; its stdio writers
// are left out, since files are written through the program's own layer.
#define STBIW_ZLIB_COMPRESS zlib_compress
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace quorbel {

namespace {

constexpr int RGB = 3;
constexpr int LAST_ROW_FILTER = 4; // Paeth

} // namespace

bool encode_png_rgb(const std::uint8_t* top_row, int width, int height, std::ptrdiff_t row_step,
                    std::vector<std::uint8_t>& out, const PngSettings& settings) {
    out.clear();
    if (top_row == nullptr || width <= 0 || height <= 0) return false;
    if (settings.zlib_level < 1 || settings.zlib_level > 9 || settings.row_filter < -1 ||
        settings.row_filter > LAST_ROW_FILTER) {
        return false;
    }
    // The encoder sizes its buffers as int: (width * 3 + 1) * height, and
    // the step is an int too.
    const std::int64_t row_bytes = std::int64_t{width} * RGB;
    if ((row_bytes + 1) * height > PNG_MAX_BYTES || row_step > INT_MAX || row_step < -INT_MAX ||
        (row_step < row_bytes && row_step > -row_bytes)) {
        return false;
    }
    stbi_write_force_png_filter = settings.row_filter;
    zlib_level = settings.zlib_level;
    int size = 0;
    unsigned char* png =
        stbi_write_png_to_mem(top_row, static_cast<int>(row_step), width, height, RGB, &size);
    if (png == nullptr) return false;
    out.assign(png, png + size);
    std::free(png);
    return true;
}

bool encode_png(const ImageBuffer& image, std::vector<std::uint8_t>& out) {
    out.clear();
    if (image.pixels == nullptr || image.channels != RGB || image.width <= 0 || image.height <= 0) {
        return false;
    }
    const std::ptrdiff_t row = std::ptrdiff_t{image.width} * RGB;
    return encode_png_rgb(image.pixels.get() + row * (image.height - 1), image.width, image.height,
                          -row, out);
}

} // namespace quorbel
