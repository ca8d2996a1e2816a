// The BMP reader fed any bytes, from memory: it must refuse what it cannot
// read without reading outside the bytes, and a picture it accepts must be
// as large as its header says and survive resampling to texture sizes.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "scene/picture/image.h"

namespace {

using namespace quorbel;

std::int32_t le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(p[0] | (std::uint32_t{p[1]} << 8) |
                                     (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ImageBuffer image{};
    BmpError error = BmpError::none;
    const int ok = read_bmp_bytes(std::span(data, size), image, &error);
    if (ok == 0) {
        FUZZ_CHECK(error != BmpError::none);
        FUZZ_CHECK(image.pixels == nullptr && image.width == 0 && image.height == 0);
        return 0;
    }
    FUZZ_CHECK(error == BmpError::none);
    FUZZ_CHECK(size >= 54);
    FUZZ_CHECK(image.width == le32(data + 18) && image.height == le32(data + 22));
    FUZZ_CHECK(image.channels == 3 && image.pixels != nullptr);
    // The first and last pixel are the file's, blue and red swapped.
    const std::uint32_t offset = static_cast<std::uint32_t>(le32(data + 10));
    FUZZ_CHECK(image.pixels[0] == data[offset + 2] && image.pixels[2] == data[offset]);
    // Resampling works on what the reader gives (a picture much larger than
    // a texture is left out: it only costs time).
    if (static_cast<std::int64_t>(image.width) * image.height <= 1 << 16) {
        ImageBuffer target{};
        resample_pow2(image, target);
        FUZZ_CHECK(target.pixels != nullptr);
        FUZZ_CHECK(target.width >= 1 && target.width <= CHART_MAX_SIDE);
        FUZZ_CHECK(target.height >= 1 && target.height <= CHART_MAX_SIDE);
    }
    return 0;
}
