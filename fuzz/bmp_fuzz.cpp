// The BMP readers fed any bytes, from memory: they must refuse what they
// cannot read without reading outside the bytes, and a picture they accept
// must be as large as its header says; a colour one must survive
// resampling to texture sizes.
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

// The 8-bit reader on the same bytes: refused without pixels, or accepted
// with one byte a pixel, the file's own first one first.
void read_as_indices(const std::uint8_t* data, std::size_t size) {
    ImageBuffer ids{};
    BmpError error = BmpError::none;
    if (read_bmp_indices_bytes(std::span(data, size), ids, &error) == 0) {
        FUZZ_CHECK(error != BmpError::none && ids.pixels == nullptr && ids.width == 0);
        return;
    }
    FUZZ_CHECK(error == BmpError::none && ids.channels == 1 && ids.pixels != nullptr);
    FUZZ_CHECK(ids.width == le32(data + 18) && ids.height == le32(data + 22));
    FUZZ_CHECK(ids.pixels[0] == data[static_cast<std::uint32_t>(le32(data + 10))]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_as_indices(data, size);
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
