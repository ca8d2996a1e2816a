// The PNG encoder: pictures of every awkward size come back byte for byte
// through a separate decoder, rows in the right order, and sizes it cannot
// encode are refused.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scene/picture/image.h"
#include "scene/picture/png.h"
#include "tests/support/png_read.h"

namespace quorbel::test {
namespace {

// A picture with flat areas and noise, so that both long matches and
// literals occur: pixel (x, y from the top).
std::uint8_t sample_byte(int x, int y, int c) {
    if ((x / 7 + y / 5) % 3 == 0) return static_cast<std::uint8_t>(40 * c + 10);
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                      static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(c) * 83492791u;
    h ^= h >> 13;
    return static_cast<std::uint8_t>(h * 2654435761u >> 24);
}

std::vector<std::uint8_t> top_down_rgb(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] = sample_byte(x, y, c);
    return rgb;
}

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The IHDR fields and the inflated image data of a PNG file.
struct Chunks {
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    std::vector<std::uint8_t> data; // filter byte + row, per row
};

bool read_chunks(const std::vector<std::uint8_t>& png, Chunks& out) {
    const std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin())) return false;
    std::vector<std::uint8_t> idat;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(png, at);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        if (at + 12 + length > png.size()) return false;
        const std::uint8_t* body = png.data() + at + 8;
        if (crc32(crc32(0, png.data() + at + 4, 4), body, length) != be32(png, at + 8 + length)) {
            return false;
        }
        if (type == "IHDR") {
            out.width = be32(png, at + 8);
            out.height = be32(png, at + 12);
            out.bit_depth = body[8];
            out.colour_type = body[9];
            out.interlace = body[12];
        } else if (type == "IDAT") {
            idat.insert(idat.end(), body, body + length);
        }
        at += 12 + length;
    }
    uLongf size = static_cast<uLongf>(out.height) * (out.width * 3 + 1);
    out.data.resize(size);
    return uncompress(out.data.data(), &size, idat.data(), idat.size()) == Z_OK &&
           size == out.data.size();
}

TEST(Png, EveryRowAndByteComesBackThroughAnotherDecoder) {
    struct Size {
        int w, h;
        const char* what;
    };
    const Size sizes[] = {
        {1, 1, "a single pixel"},
        {2, 3, "rows of 6 bytes, not a multiple of 4"},
        {5, 1, "one row only"},
        {1, 9, "one column only"},
        {257, 13, "an odd width past 256"},
        {1024, 768, "the default render size"},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.what);
        const std::vector<std::uint8_t> rgb = top_down_rgb(s.w, s.h);
        std::vector<std::uint8_t> png;
        ASSERT_TRUE(encode_png_rgb(rgb.data(), s.w, s.h, std::ptrdiff_t{s.w} * 3, png));
        PngPicture back;
        ASSERT_TRUE(decode_png(png, back));
        EXPECT_EQ(back.width, s.w);
        EXPECT_EQ(back.height, s.h);
        EXPECT_EQ(back.channels, 3) << "stored as RGB, no alpha";
        EXPECT_EQ(back.rgb, rgb);

        Chunks chunks;
        ASSERT_TRUE(read_chunks(png, chunks)) << "signature, chunk CRCs and zlib stream sound";
        EXPECT_EQ(chunks.bit_depth, 8);
        EXPECT_EQ(chunks.colour_type, 2) << "truecolour";
        EXPECT_EQ(chunks.interlace, 0);
        // Rows go unfiltered: each is its filter byte 0 and the row itself.
        const std::size_t row = static_cast<std::size_t>(s.w) * 3;
        for (int y = 0; y < s.h; ++y) {
            const std::uint8_t* r = chunks.data.data() + y * (row + 1);
            ASSERT_EQ(r[0], 0) << "row " << y;
            ASSERT_TRUE(std::equal(r + 1, r + 1 + row, rgb.begin() + y * row)) << "row " << y;
        }
    }
}

TEST(Png, EverySettingGivesTheSamePixels) {
    // Filters that predict from the row above, the pixel to the left or
    // both, and the per-row guess, each at the fastest and the smallest level.
    const std::vector<std::uint8_t> rgb = top_down_rgb(37, 29);
    std::vector<std::uint8_t> first;
    for (int filter = -1; filter <= 4; ++filter) {
        for (int level : {1, 9}) {
            SCOPED_TRACE("filter " + std::to_string(filter) + " level " + std::to_string(level));
            std::vector<std::uint8_t> png;
            ASSERT_TRUE(encode_png_rgb(rgb.data(), 37, 29, 37 * 3, png, {level, filter}));
            PngPicture back;
            ASSERT_TRUE(decode_png(png, back));
            EXPECT_EQ(back.rgb, rgb);
            if (filter >= 0) {
                Chunks chunks;
                ASSERT_TRUE(read_chunks(png, chunks));
                // Row 0 has no row above: stb writes it with the filter's
                // first-row stand-in, the others with the filter asked for.
                for (int y = 1; y < 29; ++y) EXPECT_EQ(chunks.data[y * (37 * 3 + 1)], filter);
            }
        }
    }
}

TEST(Png, AnImageBufferIsWrittenTopRowFirst) {
    // The buffer keeps its bottom row first; the file its top row first.
    ImageBuffer image{};
    image_alloc(3, 4, 3, image);
    ASSERT_NE(image.pixels, nullptr);
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                image.pixels[(row * 3 + x) * 3 + c] = sample_byte(x, row, c);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(encode_png(image, png));
    PngPicture back;
    ASSERT_TRUE(decode_png(png, back));
    ASSERT_EQ(back.height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(back.at(x, y)[c], sample_byte(x, 3 - y, c)) << x << "," << y;
}

TEST(Png, PicturesItCannotEncodeAreRefusedWithNothingOut) {
    const std::vector<std::uint8_t> rgb = top_down_rgb(4, 4);
    struct Case {
        const std::uint8_t* pixels;
        int w, h;
        std::ptrdiff_t step;
        const char* what;
    };
    const Case cases[] = {
        {nullptr, 4, 4, 12, "no pixels"},
        {rgb.data(), 0, 4, 12, "a width of 0"},
        {rgb.data(), 4, -1, 12, "a negative height"},
        {rgb.data(), 4, 4, 11, "rows that overlap"},
        {rgb.data(), 4, 4, 0, "a step of 0"},
        {rgb.data(), 40000, 40000, 120000, "more bytes than the encoder's sizes hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> png{1, 2, 3};
        EXPECT_FALSE(encode_png_rgb(c.pixels, c.w, c.h, c.step, png));
        EXPECT_TRUE(png.empty());
    }
    const PngSettings bad[] = {{0, 0}, {10, 0}, {1, -2}, {1, 5}};
    for (const PngSettings& settings : bad) {
        SCOPED_TRACE(std::to_string(settings.zlib_level) + "/" +
                     std::to_string(settings.row_filter));
        std::vector<std::uint8_t> png{1};
        EXPECT_FALSE(encode_png_rgb(rgb.data(), 4, 4, 12, png, settings));
        EXPECT_TRUE(png.empty());
    }
    ImageBuffer empty{};
    std::vector<std::uint8_t> png{1};
    EXPECT_FALSE(encode_png(empty, png));
    EXPECT_TRUE(png.empty());
}

} // namespace
} // namespace quorbel::test
