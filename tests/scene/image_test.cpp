// The BMP reader and the power-of-two resampling.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "scene/picture/image.h"
#include "tests/scene/scene_support.h"

namespace quorbel::test {
namespace {

// Covers the path of a picture from BMP bytes to a texture-sized buffer. Most reader tests
// describe a file by a BmpLayout, write it, read it back and compare either the pixels or the
// reason for refusal. The later tests fill buffers directly and check ownership, widening to four
// channels and resampling to powers of two. Colour buffers hold three bytes a pixel without row
// filler, so pixel x, y starts at (y * width + x) * 3.
struct Accepted {
    const char* what; // the fault this row would catch
    // Its pixel function both fills the file and gives the expected colours.
    BmpLayout layout;
};

// Files the reader must take, checked pixel by pixel against the colours
// the file was written with (bottom row first, red first).
TEST(SceneBmp, ReadsEveryPixelOfSoundFiles) {
    // Every channel depends on the position in its own way, so swapped channels, rows or columns
    // show: pixel 2, 1 is 12, 101, 203. The largest value used, 216 in the 13 x 5 picture, still
    // fits a byte.
    const auto distinct = [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(10 + x), static_cast<std::uint8_t>(100 + y),
                   static_cast<std::uint8_t>(200 + x + y)};
    };
    BmpLayout three_wide;
    three_wide.width = 3;
    three_wide.height = 2;
    three_wide.pixel = distinct;
    BmpLayout four_wide = three_wide;
    four_wide.width = 4;
    BmpLayout one_pixel = three_wide;
    one_pixel.width = 1;
    one_pixel.height = 1;
    BmpLayout later_pixels = three_wide; // a larger info header moves the pixel data
    // The 14-byte file header and the 124-byte info header together make 138; both fields have to
    // change together.
    later_pixels.pixel_offset = 138;
    later_pixels.info_size = 124;
    BmpLayout thirteen = three_wide; // eight pixels at a time, five one by one, one filler byte
    thirteen.width = 13;
    thirteen.height = 5;
    BmpLayout widest = three_wide; // more rows than one read takes
    widest.width = BMP_MAX_WIDTH;
    widest.height = 7;
    // A column number here does not fit one byte, so it is split over red and green: column 300
    // gives 44 and 1. A plain cast would repeat every 256 columns and hide a shift by that much.
    widest.pixel = [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8),
                   static_cast<std::uint8_t>(y)};
    };
    const Accepted rows[] = {
        {"3 wide: rows of 9 bytes need 3 filler bytes", three_wide},
        {"4 wide: rows of 12 bytes have no filler", four_wide},
        {"a single pixel", one_pixel},
        {"13 wide: 39 bytes and 1 filler byte a row", thirteen},
        {"pixel data read from the offset the header gives", later_pixels},
        {"rows as wide as the reader takes, over several reads", widest},
    };
    TempDir dir;
    for (const Accepted& row : rows) {
        SCOPED_TRACE(row.what);
        const auto path = dir.path() / "p.bmp";
        write_bmp(path, row.layout);
        ImageBuffer image{};
        // Starts as a failure, so that none afterwards proves the reader set it.
        BmpError error = BmpError::out_of_memory;
        ASSERT_EQ(read_bmp(test::utf8_path(path).c_str(), image, &error), 1);
        EXPECT_EQ(error, BmpError::none);
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.width, row.layout.width);
        EXPECT_EQ(image.height, row.layout.height);
        EXPECT_EQ(image.channels, 3);
        // Mismatches are counted and reported once per file, as a wide picture would otherwise
        // print thousands of lines.
        int wrong = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::uint8_t* p = image.pixels.get() + (y * image.width + x) * 3;
                if (!(Rgb{p[0], p[1], p[2]} == row.layout.pixel(x, y))) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(SceneBmp, StoredBlueGreenRedBecomesRedGreenBlue) {
    TempDir dir;
    // The headers take 54 bytes, so the only pixel is stored in bytes 54 to 56.
    std::vector<std::uint8_t> bytes = bmp_bytes(BmpLayout{.width = 1, .height = 1});
    bytes[54] = 10; // blue
    bytes[55] = 20; // green
    bytes[56] = 30; // red
    write_file(dir.path() / "p.bmp", bytes);
    ImageBuffer image{};
    ASSERT_EQ(read_bmp(dir.path("p.bmp").c_str(), image), 1);
    EXPECT_EQ(image.pixels[0], 30);
    EXPECT_EQ(image.pixels[1], 20);
    EXPECT_EQ(image.pixels[2], 10);
}

TEST(SceneBmp, APathWithNonAsciiLettersIsRead) {
    // The path is UTF-8; on Windows the letters are outside the ANSI code
    // page's reach unless the file is opened by its wide-character name.
    TempDir dir;
    // A hex escape runs on for as long as hex digits follow. The characters after these escapes
    // are not hex digits; a changed name starting with a letter from a to f there would need the
    // literal split.
    const std::string folder = dir.path("Mapas de \xc3\x8d\xc3\xb1igo \xce\xa9");
    // File system calls get a converted path, while read_bmp gets the UTF-8 text itself. Both the
    // folder and the file name have letters outside ASCII.
    std::filesystem::create_directory(test::path_of_utf8(folder));
    const std::string path = folder + "/lotto_dist \xe2\x82\xac.bmp";
    std::vector<std::uint8_t> bytes = bmp_bytes(BmpLayout{.width = 2, .height = 1});
    // The first stored byte is the blue of the first pixel and must come out at index 2, which
    // shows that this very file was read.
    bytes[54] = 10;
    write_file(test::path_of_utf8(path), bytes);
    ImageBuffer image{};
    ASSERT_EQ(read_bmp(path.c_str(), image), 1) << path;
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.pixels[2], 10);
}

// One fault per row, made in two stages: spoil changes the layout before the bytes are built, cut
// changes the finished bytes. A header can thus promise more than the file holds.
struct Refused {
    const char* what;
    std::function<void(BmpLayout&)> spoil;               // change to the header
    std::function<void(std::vector<std::uint8_t>&)> cut; // change to the bytes
    BmpError expected;
};

TEST(SceneBmp, RefusesBadFilesWithTheirReason) {
    const auto none = [](BmpLayout&) {};
    const auto keep = [](std::vector<std::uint8_t>&) {};
    // The sizes are picked so that careless arithmetic would accept them. A depth of 25 divided by
    // 8 gives 3 bytes, like 24. A picture of 6144 x 2^30 has a pixel count whose low 32 bits are
    // all zero, so a 32-bit product would look empty. An offset of 14 points at the start of the
    // info header, and 100000 lies far beyond the 102 bytes kept.
    const Refused rows[] = {
        {"wrong signature", [](BmpLayout& s) { s.signature[0] = 'M'; }, keep, BmpError::not_bmp},
        {"8-bit palette picture", [](BmpLayout& s) { s.bits_per_pixel = 8; }, keep,
         BmpError::not_24_bit},
        {"32-bit picture", [](BmpLayout& s) { s.bits_per_pixel = 32; }, keep, BmpError::not_24_bit},
        {"a depth that is 24 only after dropping the remainder",
         [](BmpLayout& s) { s.bits_per_pixel = 25; }, keep, BmpError::not_24_bit},
        {"compressed", [](BmpLayout& s) { s.compression = 1; }, keep, BmpError::compressed},
        {"header cut short", none, [](auto& b) { b.resize(40); }, BmpError::truncated},
        {"last row cut short", none, [](auto& b) { b.pop_back(); }, BmpError::truncated},
        {"no pixel rows at all", none, [](auto& b) { b.resize(54); }, BmpError::truncated},
        {"width 0", [](BmpLayout& s) { s.width = 0; }, keep, BmpError::bad_size},
        {"height 0", [](BmpLayout& s) { s.height = 0; }, keep, BmpError::bad_size},
        {"negative height (top-down rows)", [](BmpLayout& s) { s.height = -4; }, keep,
         BmpError::bad_size},
        {"negative width", [](BmpLayout& s) { s.width = -4; }, keep, BmpError::bad_size},
        {"row wider than the row buffer", [](BmpLayout& s) { s.width = BMP_MAX_WIDTH + 1; }, keep,
         BmpError::too_wide},
        {"pixel count beyond any picture", [](BmpLayout& s) { s.width = 6144, s.height = 1 << 30; },
         keep, BmpError::too_large},
        {"width x height that overflows 32 bits",
         [](BmpLayout& s) { s.width = 6000, s.height = 0x7FFFFFFF; }, keep, BmpError::too_large},
        {"pixel data inside the header", [](BmpLayout& s) { s.pixel_offset = 14; }, keep,
         BmpError::bad_offset},
        {"pixel data past the end", [](BmpLayout& s) { s.pixel_offset = 100000; },
         [](auto& b) { b.resize(54 + 48); }, BmpError::bad_offset},
    };
    TempDir dir;
    for (const Refused& row : rows) {
        SCOPED_TRACE(row.what);
        BmpLayout layout;
        row.spoil(layout);
        std::vector<std::uint8_t> bytes = bmp_bytes(layout);
        row.cut(bytes);
        const auto path = dir.path() / "bad.bmp";
        write_file(path, bytes);
        // Starts with a size but no pixels, so the zeros checked below must come from the reader:
        // a refusal empties the buffer and leaves no old size behind.
        ImageBuffer image{1, 1, 3, nullptr};
        // Starts as none, so a refusal that sets no reason fails the comparison.
        BmpError error = BmpError::none;
        EXPECT_EQ(read_bmp(test::utf8_path(path).c_str(), image, &error), 0);
        EXPECT_EQ(error, row.expected);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.channels, 0);
    }
    // A file that does not exist has its own reason, apart from those for bad contents.
    ImageBuffer image{};
    BmpError error = BmpError::none;
    EXPECT_EQ(read_bmp(dir.path("missing.bmp").c_str(), image, &error), 0);
    EXPECT_EQ(error, BmpError::cannot_open);
}

// The 8-bit reader gives each pixel's byte as it is, bottom row first,
// whatever the rows' filler; it takes no other depth and no short file.
TEST(SceneBmp, IndexedPicturesGiveTheirBytesAsTheyAre) {
    // The index goes into the first component. With widths up to 13 and a step of 40 a row, no two
    // pixels share a value, and the largest is 92.
    const auto index = [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(40 * y + x), 0, 0};
    };
    TempDir dir;
    // Rows are padded to a multiple of four bytes, so these widths need 3, 1, 0, 3 and 3 filler
    // bytes.
    for (const int width : {1, 3, 4, 5, 13}) {
        SCOPED_TRACE(width);
        // With a palette of 256 entries before the pixels, as written for
        // the county ids.
        const BmpLayout layout{.width = width,
                               .height = 3,
                               .bits_per_pixel = 8,
                               .pixel_offset = 54 + 1024,
                               .pixel = index};
        // The pixel data starts after the 54 header bytes and a palette of 256 entries of 4 bytes.
        // The reader must skip the palette and not look colours up in it.
        write_bmp(dir.path() / "ids.bmp", layout);
        ImageBuffer image{};
        BmpError error = BmpError::out_of_memory;
        ASSERT_EQ(read_bmp_indices(dir.path("ids.bmp").c_str(), image, &error), 1);
        EXPECT_EQ(error, BmpError::none);
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, 3);
        EXPECT_EQ(image.channels, 1);
        int wrong = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) wrong += image.pixels[y * width + x] != 40 * y + x;
        EXPECT_EQ(wrong, 0);
        // The colour reader refuses it, as before.
        EXPECT_EQ(read_bmp(dir.path("ids.bmp").c_str(), image, &error), 0);
        // The error still held none from the successful read, so this reason is the colour
        // reader's own.
        EXPECT_EQ(error, BmpError::not_24_bit);
    }
    // Here cut is the number of bytes taken off the end; 0 leaves the file whole, and the header
    // alone is the reason for refusal.
    const struct {
        const char* what;
        BmpLayout layout;
        std::size_t cut;
        BmpError expected;
    } refused[] = {
        {"a 24-bit picture", BmpLayout{}, 0, BmpError::not_8_bit},
        {"the last row cut short", BmpLayout{.width = 5, .height = 2, .bits_per_pixel = 8}, 1,
         BmpError::truncated},
        {"a negative height", BmpLayout{.width = 5, .height = -2, .bits_per_pixel = 8}, 0,
         BmpError::bad_size},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        std::vector<std::uint8_t> bytes = bmp_bytes(r.layout);
        bytes.resize(bytes.size() - r.cut);
        ImageBuffer image{};
        BmpError error = BmpError::none;
        // This variant takes the bytes from memory, so no file is written.
        EXPECT_EQ(read_bmp_indices_bytes(bytes, image, &error), 0);
        EXPECT_EQ(error, r.expected);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// The buffer owns its bytes: a new allocation replaces them, a move hands
// them over and leaves the source empty, an emptied buffer has none (the
// sanitizer build sees a byte lost or freed twice).
TEST(SceneBmp, AllocGivesZeroedBytesAndTheBufferOwnsThem) {
    ImageBuffer image{};
    image_alloc(5, 3, 3, image);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.channels, 3);
    int nonzero = 0;
    // 5 x 3 pixels of 3 channels make 45 bytes.
    for (int i = 0; i < 45; ++i) nonzero += image.pixels[i] != 0;
    EXPECT_EQ(nonzero, 0);
    // Writes the last byte, so an allocation that is too small shows in a sanitizer build.
    image.pixels[44] = 7;
    // Allocates into a buffer that is still filled; the old bytes must be released and the new
    // size taken over. Its 12 bytes end at index 11.
    image_alloc(2, 2, 3, image);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width * image.height, 4);
    EXPECT_EQ(image.pixels[11], 0) << "the new bytes are zeroed too";

    // Keeps the address to show that the move hands over the same block and makes no copy.
    const std::uint8_t* bytes = image.pixels.get();
    ImageBuffer taken = std::move(image);
    EXPECT_EQ(taken.pixels.get(), bytes);
    EXPECT_EQ(image.pixels, nullptr);
    taken = {};
    EXPECT_EQ(taken.pixels, nullptr);
    // The combined bits are zero only if all three fields are.
    EXPECT_EQ(taken.width | taken.height | taken.channels, 0);
    // A side of 0 gives an empty buffer with every field 0; the other side and the channel count
    // are not kept.
    image_alloc(0, 3, 3, taken);
    EXPECT_EQ(taken.pixels, nullptr);
    EXPECT_EQ(taken.width | taken.height | taken.channels, 0);
}

TEST(SceneImage, WideningToRgbaKeepsEveryColourByteAndAddsOpaqueAlpha) {
    // Pixel counts around the four-at-a-time steps; the bytes after the
    // last pixel must stay untouched.
    for (std::size_t pixels = 0; pixels <= 13; ++pixels) {
        std::vector<std::uint8_t> rgb(pixels * 3);
        // Neighbouring bytes differ by 37, modulo 256. As 37 is odd, none of the at most 39 bytes
        // repeats, so a byte taken from the wrong place is noticed.
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37 + 1);
        // Eight extra bytes hold a marker that differs from the alpha value, so alpha written too
        // far shows as well. Counts from 0 to 13 reach every remainder of a four-pixel step, with
        // none and with several full steps before it.
        std::vector<std::uint8_t> rgba(pixels * 4 + 8, 0xA5);
        rgb_to_rgba(rgb.data(), rgba.data(), pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(rgba[i * 4 + c], rgb[i * 3 + c]) << pixels << " pixels, pixel " << i;
            ASSERT_EQ(rgba[i * 4 + 3], 0xFF) << pixels << " pixels, pixel " << i;
        }
        for (std::size_t i = pixels * 4; i < rgba.size(); ++i)
            ASSERT_EQ(rgba[i], 0xA5) << pixels << " pixels: written past the end";
    }
}

// Builds a three-channel picture from a colour function, which may vary by position despite the
// name. Row 0 comes first in memory, and the caller owns the returned bytes.
ImageBuffer solid(int w, int h, std::function<Rgb(int, int)> colour) {
    ImageBuffer image{};
    image_alloc(w, h, 3, image);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgb c = colour(x, y);
            std::uint8_t* p = image.pixels.get() + (y * w + x) * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return image;
}

TEST(SceneResample, TargetSizes) {
    struct Row {
        int w, h, max_side, tw, th;
        const char* what;
    };
    // Each side grows to the next power of two and is then limited by max_side: 600 gives 1024 and
    // 400 gives 512, while 1388 would give 2048 but stops at 1024 under the chart cap. The sides
    // are handled apart, so the proportions may change.
    const Row rows[] = {
        {600, 400, 1024, 1024, 512, "each side to the next power of two"},
        {1882, 1388, 1024, 1024, 1024, "capped at 1024"},
        {1024, 700, 1024, 1024, 1024, "a side already a power of two stays"},
        {512, 512, 1024, 512, 512, "both sides already powers of two"},
        {2, 2, 1024, 2, 2, "the smallest picture the formula needs"},
        {1, 1, 1024, 1, 1, "one pixel"},
        {1, 5, 1024, 1, 8, "one pixel wide"},
        {3, 1, 1024, 4, 1, "one pixel high"},
        {1882, 1388, 1 << 14, 2048, 2048, "the map without the chart cap"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ImageBuffer source = solid(row.w, row.h, [](int, int) { return Rgb{1, 2, 3}; });
        // A new target for each row, so a size left from the row before cannot pass.
        ImageBuffer target{};
        resample_pow2_max(source, target, row.max_side);
        ASSERT_NE(target.pixels, nullptr);
        EXPECT_EQ(target.width, row.tw);
        EXPECT_EQ(target.height, row.th);
        EXPECT_EQ(target.channels, 3);
    }
}

// Source columns hold 0, 90, 180 (and rows likewise in green). Resampled to
// 4, sample positions are (3 - 2) * j / 3 = 0, 1/3, 2/3, 1: values 0, 30,
// 60, 90; the last source column (180) never contributes. The thirds are not
// exact in single precision and the result is truncated, so an inner value
// may come out one lower.
TEST(SceneResample, BilinearSamplesLeaveOutTheLastColumnAndRow) {
    // Blue is the same everywhere, so blending must return exactly 77 whatever the weights are.
    ImageBuffer source = solid(3, 3, [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(90 * x), static_cast<std::uint8_t>(90 * y), 77};
    });
    ImageBuffer target{};
    resample_pow2(source, target);
    ASSERT_EQ(target.width, 4);
    ASSERT_EQ(target.height, 4);
    const std::uint8_t expected[4] = {0, 30, 60, 90};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const std::uint8_t* p = target.pixels.get() + (i * 4 + j) * 3;
            // Samples 0 and 3 fall on whole source positions and must be exact; only the two
            // between them may be one lower.
            EXPECT_NEAR(p[0], expected[j], j % 3 == 0 ? 0 : 1) << "row " << i << " column " << j;
            EXPECT_NEAR(p[1], expected[i], i % 3 == 0 ? 0 : 1) << "row " << i << " column " << j;
            EXPECT_EQ(p[2], 77);
        }
    }

    // 2 x 2: every target pixel samples source (0, 0) with weight 0 beyond it.
    source = solid(2, 2, [](int x, int y) {
        // The other three pixels are 110, 60 and 160, so any weight on them would lift the result
        // above 10. The sample positions are (2 - 2) * j / 1, which is 0 throughout.
        return Rgb{static_cast<std::uint8_t>(10 + 100 * x + 50 * y), 0, 0};
    });
    resample_pow2(source, target);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(target.pixels[k * 3], 10);
}

// Along a side of one pixel the one pixel is sampled; nothing is read
// outside the source (the sanitizer build checks that) and nothing is
// divided by zero.
TEST(SceneResample, OnePixelSidesSampleThatPixel) {
    // Only the height is interpolated: 3 rows become 4, sampled at 0, 1/3, 2/3 and 1 as in the
    // square picture, while the width stays 1.
    ImageBuffer tall = solid(1, 3, [](int, int y) {
        return Rgb{static_cast<std::uint8_t>(90 * y), 5, 6};
    });
    ImageBuffer target{};
    resample_pow2(tall, target);
    ASSERT_EQ(target.width, 1);
    ASSERT_EQ(target.height, 4);
    const std::uint8_t expected[4] = {0, 30, 60, 90};
    for (int i = 0; i < 4; ++i) {
        // With a width of 1, the row number alone gives the pixel's place.
        EXPECT_NEAR(target.pixels[i * 3], expected[i], i % 3 == 0 ? 0 : 1);
        EXPECT_EQ(target.pixels[i * 3 + 1], 5);
    }

    ImageBuffer dot = solid(1, 1, [](int, int) { return Rgb{9, 8, 7}; });
    resample_pow2(dot, target);
    ASSERT_EQ(target.width * target.height, 1);
    EXPECT_EQ((Rgb{target.pixels[0], target.pixels[1], target.pixels[2]}), (Rgb{9, 8, 7}));

    // The target still holds the single pixel from before; an empty source must clear it and not
    // leave the old picture.
    ImageBuffer empty{};
    resample_pow2(empty, target);
    EXPECT_EQ(target.pixels, nullptr);
}

} // namespace
} // namespace quorbel::test
