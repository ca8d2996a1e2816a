// The chart fonts: only the shipped files are used, any other is refused
// with the file named; UTF-8 texts are read character by character;
// measuring and drawing agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "scene/picture/font.h"
#include "scene/picture/image.h"
#include "scene/picture/raster.h"
#include "tests/support/test_files.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;

// Checks font loading, text measuring and drawing, and UTF-8 decoding against the real font files.
// The loaded fonts are state shared by the whole process, and load_fonts names its files relative
// to the working directory. The fixture therefore controls both: it unloads the fonts and moves
// into a temporary folder, where each case lays out its own files. The decoding test needs no
// fonts, and the measuring test loads them itself, outside the fixture.
const fs::path FONTS = fs::path(QUORBEL_SOURCE_DIR) / "data" / "fonts";

// Runs the test in a folder of its own whose data/fonts it fills, and
// leaves the fonts unloaded, as it found them, and the folder it came from.
class Fonts : public ::testing::Test {
  protected:
    // Unloading comes first, because fonts loaded by an earlier test would make load_fonts succeed
    // whatever the folder holds. The old working directory is saved before it is changed, so
    // TearDown can go back.
    void SetUp() override {
        unload_fonts();
        saved_ = fs::current_path();
        fs::create_directories(dir_.path() / "data" / "fonts");
        fs::current_path(dir_.path());
    }
    // The process leaves the temporary folder here, before dir_ is destroyed; Windows does not
    // remove a folder that is a process's working directory.
    void TearDown() override {
        fs::current_path(saved_);
        unload_fonts();
    }
    // The name is relative to data and already holds the fonts folder, as the entries of
    // FONT_FILES do.
    void put(const char* name, const std::string& bytes) {
        test::write_file(dir_.path() / "data" / name, bytes);
    }
    static std::string shipped(const char* name) {
        return test::read_file(FONTS.parent_path() / name);
    }

    test::TempDir dir_;
    fs::path saved_;
};

TEST_F(Fonts, OnlyTheShippedFilesAreUsed) {
    const std::string regular = shipped(FONT_FILES[0]);
    const std::string bold = shipped(FONT_FILES[1]);
    // Guards the cases below: an empty string there means "no file", and flipping the middle byte
    // or cutting to a third needs a real file to start from.
    ASSERT_GT(regular.size(), 100000u);
    std::string changed = regular;
    // Flips the lowest bit of the middle byte. The length stays the same, so a check of the size
    // alone would not notice.
    changed[changed.size() / 2] ^= 1;
    struct Case {
        std::string regular_bytes; // empty: no file
        std::string bold_bytes;
        const char* file; // named in the error
        const char* cause;
        const char* what;
    };
    // Where one face is bad the other is intact, so the error can only be about the bad one. With
    // both missing, the regular face is the one named.
    const Case cases[] = {
        {"", bold, "DejaVuSans.ttf", "it can't be opened", "the regular face missing"},
        {regular, "", "DejaVuSans-Bold.ttf", "it can't be opened", "the bold face missing"},
        {bold, bold, "DejaVuSans.ttf", "not the font file", "another font in its place"},
        {regular.substr(0, regular.size() / 3), bold, "DejaVuSans.ttf", "not the font file",
         "a file cut short"},
        {changed, bold, "DejaVuSans.ttf", "not the font file", "one bit changed"},
        {regular + std::string(FONT_MAX_BYTES, 'x'), bold, "DejaVuSans.ttf", "not the font file",
         "a file past the size limit"},
        {"", "", "DejaVuSans.ttf", "it can't be opened", "no fonts at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from an empty folder; otherwise a file put there by the case before
        // would stand in for one meant to be missing.
        fs::remove_all(dir_.path() / "data" / "fonts");
        fs::create_directories(dir_.path() / "data" / "fonts");
        if (!c.regular_bytes.empty()) put(FONT_FILES[0], c.regular_bytes);
        if (!c.bold_bytes.empty()) put(FONT_FILES[1], c.bold_bytes);
        std::string error;
        EXPECT_FALSE(load_fonts(&error));
        EXPECT_FALSE(fonts_loaded());
        EXPECT_NE(error.find(std::string("./data/fonts/") + c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        EXPECT_EQ(text_width({Face::regular, 13}, "Yes"), 0) << "nothing measured without fonts";
    }
    // A folder or a FIFO in the regular face's place is refused unread: the
    // FIFO would block the open.
    const struct {
        std::function<bool(const fs::path&)> make;
        const char* what;
    } specials[] = {
        {[](const fs::path& p) { return fs::create_directory(p); }, "a folder"},
#if !defined(_WIN32)
        {[](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "a FIFO"},
#endif
    };
    for (const auto& c : specials) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_.path() / "data" / "fonts");
        fs::create_directories(dir_.path() / "data" / "fonts");
        ASSERT_TRUE(c.make(dir_.path() / "data" / FONT_FILES[0]));
        // The bold face is valid, so the refusal must come from the folder or FIFO in the regular
        // face's place.
        put(FONT_FILES[1], bold);
        std::string error;
        EXPECT_FALSE(load_fonts(&error));
        EXPECT_EQ(error, std::string("can't use the chart font ./data/") + FONT_FILES[0] +
                             ": it is no regular file");
    }
    // The last special entry must go before put writes to the same path: opening a FIFO for
    // writing waits for a reader, and a folder can't be opened as a file.
    fs::remove_all(dir_.path() / "data" / "fonts");
    fs::create_directories(dir_.path() / "data" / "fonts");
    // The shipped files, copied, are taken; later calls keep them.
    put(FONT_FILES[0], regular);
    put(FONT_FILES[1], bold);
    std::string error;
    ASSERT_TRUE(load_fonts(&error)) << error;
    EXPECT_TRUE(fonts_loaded());
    // With the files gone, the next load can succeed only from what is already in memory.
    fs::remove_all(dir_.path() / "data" / "fonts");
    EXPECT_TRUE(load_fonts(&error)) << "loaded once for the run";
    EXPECT_GT(text_width({Face::regular, 13}, "Yes"), 0);
}

TEST(Utf8, CodePointsAndMalformedBytes) {
    struct Case {
        std::string text;
        std::vector<char32_t> expected;
        const char* what;
    };
    // C3 A9 gives 3 << 6 | 0x29 = 0xE9. Malformed input yields one U+FFFD per byte: in E2 80 '!'
    // the lead byte lacks its third byte and gives one, the stray 80 gives another, and the '!'
    // survives.
    const Case cases[] = {
        {"Ab", {'A', 'b'}, "ASCII"},
        {"\xC3\xA9", {0xE9}, "two bytes"},
        {"\xE2\x80\x94", {0x2014}, "three bytes: an em dash"},
        {"\xF0\x9F\x98\x80", {0x1F600}, "four bytes"},
        {"\xC3", {0xFFFD}, "cut after the lead byte"},
        {"\xE2\x80!", {0xFFFD, 0xFFFD, '!'}, "cut before the last byte"},
        {"\x80x", {0xFFFD, 'x'}, "a lone continuation byte"},
        {"\xC0\x80", {0xFFFD, 0xFFFD}, "an overlong NUL"},
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, "a surrogate"},
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, "past U+10FFFF"},
        {"\xFF", {0xFFFD}, "a byte no UTF-8 text holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char32_t> got;
        // The loop has no step of its own: next_code_point moves `at` forward, and must do so on
        // malformed bytes too or the loop would not end.
        for (std::size_t at = 0; at < c.text.size();) got.push_back(next_code_point(c.text, at));
        EXPECT_EQ(got, c.expected);
    }
}

// The leftmost and rightmost columns with ink, or -1.
std::pair<int, int> ink_columns(const ImageBuffer& image) {
    // One inked pixel settles a column, so the inner loop stops there. The first such column is
    // kept, while the last is overwritten as the scan moves right. A blank picture gives -1 for
    // both.
    int first = -1, last = -1;
    for (int x = 0; x < image.width; ++x) {
        for (int y = 0; y < image.height; ++y) {
            if (!(pixel_at(image, x, y) == Rgb{255, 255, 255})) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

TEST(FontMeasure, DrawingStaysWithinTheMeasuredWidth) {
    std::string error;
    ASSERT_TRUE(load_fonts(&error)) << error;
    const TextStyle styles[] = {{Face::regular, 12}, {Face::regular, 13}, {Face::bold, 15}};
    const char* samples[] = {"Has not played Kelvo Day in the past year", "n=5,000", "AVAWAY",
                             "Statewide \xE2\x80\x94 2,999 respondents",
                             "\xEE\x80\x80 private use"};
    for (const TextStyle& style : styles) {
        for (const char* text : samples) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(style.size));
            const int width = text_width(style, text);
            ASSERT_GT(width, 0);
            const LineMetrics m = line_metrics(style);
            EXPECT_GE(m.line_height, m.ascent + m.descent);
            ImageBuffer image{};
            // Leaves 20 pixels on either side of the text, so ink past the measured width lands in
            // the picture and is counted instead of being clipped.
            image_alloc(width + 40, m.line_height + 10, 3, image);
            // ink_columns takes every pixel that is not pure white for ink, so the whole buffer
            // must be white before drawing.
            fill_rect(image, 0, 0, image.width, image.height, Rgb{255, 255, 255});
            draw_text(image, style, 20, 5 + m.ascent, Rgb{0, 0, 0}, text);
            const auto [first, last] = ink_columns(image);
            // Glyphs may reach a pixel or two past their advance (bearings),
            // never a whole character.
            EXPECT_GE(first, 20 - 2);
            // For size 13 and a width of 100, the last inked column must lie between 20 + 100 - 13
            // = 107 and 20 + 100 + 2 = 122.
            EXPECT_LE(last, 20 + width + 2);
            EXPECT_GE(last, 20 + width - style.size) << "ink reaches the end of the text";
        }
    }
    // Kerning is applied: a kerned pair is narrower than its two letters.
    const TextStyle text{Face::regular, 13};
    EXPECT_LT(text_width(text, "AV"), text_width(text, "A") + text_width(text, "V"));
    EXPECT_GT(text_width({Face::bold, 13}, "Refused"), text_width(text, "Refused"));
    // The fonts are loaded here, so this 0 comes from the empty text, not from missing fonts.
    EXPECT_EQ(text_width(text, ""), 0);
}

} // namespace
} // namespace quorbel
