/*
 * Decodes PNG data to RGB with a private copy of stb_image; reading a file loads it whole and
 * passes the bytes to the buffer decoder.
 */
#include "tests/support/png_read.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace quorbel::test {

bool decode_png(std::span<const std::uint8_t> bytes, PngPicture& out) {
    out = {};
    // stb_image takes the length as an int, so a larger buffer could not be passed whole.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    int w = 0, h = 0, n = 0;
    unsigned char* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 3);
    if (pixels == nullptr) return false;
    out.width = w;
    out.height = h;
    // The count stored in the file, such as 4 for RGBA, though rgb always gets 3.
    out.channels = n;
    out.rgb.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 3);
    stbi_image_free(pixels);
    return true;
}

bool read_png(const std::filesystem::path& path, PngPicture& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    return decode_png(bytes, out);
}

} // namespace quorbel::test
