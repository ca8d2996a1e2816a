// Reading PNG files back in tests, with stb_image: a decoder written apart
// from the encoder the program uses, so a test that reads back what the
// program wrote checks the file, not the encoder against itself.
//
// Owns no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace quorbel::test {

struct PngPicture {
    int width = 0;
    int height = 0;
    int channels = 0;              // as stored in the file
    std::vector<std::uint8_t> rgb; // width * height * 3 bytes, top row first
    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// Decodes a whole PNG file or buffer into RGB; false when it is not one.
bool read_png(const std::filesystem::path& path, PngPicture& out);
bool decode_png(std::span<const std::uint8_t> bytes, PngPicture& out);

} // namespace quorbel::test
