// The BMP readers fed any bytes, from memory: they must refuse what they
// cannot read without reading outside the bytes, and a picture they accept
// must be as large as its header says. A colour one must hold every pixel
// of the file (read here by the format's own layout: bottom row first, rows
// padded to four bytes, blue, green, red) and survive resampling to texture
// sizes.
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
    FUZZ_CHECK(data[0] == 'B' && data[1] == 'M');
    const std::int32_t width = le32(data + 18);
    const std::int32_t height = le32(data + 22);
    FUZZ_CHECK(width > 0 && height > 0);
    FUZZ_CHECK(image.width == width && image.height == height);
    FUZZ_CHECK(image.channels == 3 && image.pixels != nullptr);
    // Every pixel is the file's, blue and red swapped, from the offset the
    // header gives; the rows the file holds are all there.
    const std::uint64_t offset = static_cast<std::uint32_t>(le32(data + 10));
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * 3 + 3) / 4 * 4;
    FUZZ_CHECK(offset + stride * (static_cast<std::uint64_t>(height) - 1) +
                   static_cast<std::uint64_t>(width) * 3 <=
               size);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = data + offset + stride * static_cast<std::uint64_t>(y);
        const std::uint8_t* got =
            image.pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        for (std::int32_t x = 0; x < width; ++x) {
            FUZZ_CHECK(got[x * 3] == row[x * 3 + 2]);
            FUZZ_CHECK(got[x * 3 + 1] == row[x * 3 + 1]);
            FUZZ_CHECK(got[x * 3 + 2] == row[x * 3]);
        }
    }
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
