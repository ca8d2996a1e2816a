/*
 * Measures and draws UTF-8 text with two font files that are checked against known hashes and
 * parsed by stb_truetype. load_fonts must succeed first; until then the measuring and drawing
 * functions return zeros or do nothing. Text is decoded to code points, these are mapped to glyph
 * indices, and walk_glyphs places the glyphs for both text_width and draw_text, so the two agree.
 * Glyphs, indices and kerning are cached in `fonts` on first use. Even measuring writes to those
 * caches without a lock, so calls must not overlap between threads.
 */
#include "scene/picture/font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "os/os_file.h"
#include "scene/picture/data_path.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace quorbel {

namespace {

// The shipped files, by Face: their size and the 64-bit FNV-1a hash of
// their bytes.
struct KnownFont {
    long size;
    std::uint64_t hash;
};
// In the order of Face and FONT_FILES. Replacing a font file means changing its size and hash here
// too, or load_fonts refuses it.
constexpr KnownFont KNOWN_FONTS[FACE_COUNT] = {
    {759720, 0xadadfef763426946u},
    {708920, 0x1b3be1b9d0324063u},
};

// The byte is mixed in before the multiplication, as FNV-1a demands. The product wraps modulo
// 2^64, which is part of the hash.
std::uint64_t fnv1a(const std::vector<unsigned char>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 0x100000001b3u;
    }
    return h;
}

// A glyph without ink, such as a space, has zero width and height and no coverage but still an
// advance.
struct Glyph {
    float advance = 0; // pixels
    int x_offset = 0;  // bitmap's left edge from the pen
    int y_offset = 0;  // bitmap's top edge from the baseline (negative: above)
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage; // width * height bytes, top row first
};

struct FontState {
    bool loaded = false;
    std::vector<unsigned char> bytes[FACE_COUNT];
    // stb_truetype keeps a pointer to the font data in here, so `bytes` must neither be changed
    // nor freed while `info` is in use.
    stbtt_fontinfo info[FACE_COUNT]{};
    // Glyph index of each code point below 256 (-1: not looked up yet).
    std::array<int, 256> ascii_glyph[FACE_COUNT];
    // Keyed by face and code point, for code points from 256 up.
    std::unordered_map<std::uint64_t, int> other_glyph;
    // Rasterised glyphs by face, size and glyph index.
    std::unordered_map<std::uint64_t, Glyph> glyphs;
    // Kerning in font units by face and glyph pair.
    std::unordered_map<std::uint64_t, int> kerning;
};

FontState fonts;

// On failure `bytes` may hold part of the file; load_fonts then drops the whole state it belongs
// to.
bool read_font_file(std::size_t face, std::vector<unsigned char>& bytes, std::string* error) {
    const std::string path = data_path(FONT_FILES[face]);
    const auto refuse = [&](const char* why) {
        if (error != nullptr) *error = "can't use the chart font " + path + ": " + why;
        return false;
    };
    // Opened without blocking and read only when it is a regular file.
    const InputFile in = os_open_input(path);
    if (!in.file) return refuse(in.cause != 0 ? "it can't be opened" : "it is no regular file");
    std::FILE* f = in.file.get();
    bytes.clear();
    unsigned char chunk[64 * 1024];
    std::size_t got = 0;
    bool too_large = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        // Tested before appending, so `bytes` never grows past the limit, whatever the file's
        // length.
        if (bytes.size() + got > static_cast<std::size_t>(FONT_MAX_BYTES)) {
            too_large = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(f) != 0;
    // Tested before the size, since a read that broke off would otherwise be reported as a wrong
    // font file.
    if (failed) return refuse("reading it failed");
    const KnownFont& known = KNOWN_FONTS[face];
    // The hash comes last, so it is computed just for a file of the right size.
    if (too_large || static_cast<long>(bytes.size()) != known.size || fnv1a(bytes) != known.hash) {
        return refuse("it is not the font file the program comes with");
    }
    return true;
}

// A character the font lacks gets index 0, the missing-glyph box. That is cached like any other
// index, because only negative values mean "not looked up".
int glyph_index(std::size_t face, char32_t cp) {
    if (cp < 256) {
        int& g = fonts.ascii_glyph[face][cp];
        if (g < 0) g = stbtt_FindGlyphIndex(&fonts.info[face], static_cast<int>(cp));
        return g;
    }
    // The face sits above the 32 bits of the code point: U+20AC in bold has the key 0x1000020AC.
    const std::uint64_t key = std::uint64_t{face} << 32 | cp;
    const auto found = fonts.other_glyph.find(key);
    if (found != fonts.other_glyph.end()) return found->second;
    const int g = stbtt_FindGlyphIndex(&fonts.info[face], static_cast<int>(cp));
    fonts.other_glyph.emplace(key, g);
    return g;
}

// Pixels per font unit. In a font of 2048 units to the em, size 16 gives 16 / 2048 = 1/128, so an
// advance of 1280 units is 10 pixels.
float scale_of(TextStyle style) {
    return stbtt_ScaleForMappingEmToPixels(&fonts.info[static_cast<std::size_t>(style.face)],
                                           static_cast<float>(style.size));
}

// Rasterises on the first request and answers from the cache afterwards. The returned reference
// survives later insertions, since std::unordered_map does not move its elements when it grows.
const Glyph& glyph_of(TextStyle style, int index) {
    const auto face = static_cast<std::size_t>(style.face);
    // Face from bit 56, size from bit 32, glyph index below. A size must stay under 2^24, or it
    // would run into the face.
    const std::uint64_t key = std::uint64_t{face} << 56 |
                              std::uint64_t{static_cast<std::uint32_t>(style.size)} << 32 |
                              static_cast<std::uint32_t>(index);
    const auto found = fonts.glyphs.find(key);
    if (found != fonts.glyphs.end()) return found->second;

    const stbtt_fontinfo* info = &fonts.info[face];
    const float scale = scale_of(style);
    Glyph g;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(info, index, &advance, &bearing);
    g.advance = static_cast<float>(advance) * scale;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(info, index, scale, scale, &x0, &y0, &x1, &y1);
    // An empty box means no ink: offsets and size stay 0 and no mask is made.
    if (x1 > x0 && y1 > y0) {
        g.x_offset = x0;
        g.y_offset = y0;
        g.width = x1 - x0;
        g.height = y1 - y0;
        g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
        stbtt_MakeGlyphBitmap(info, g.coverage.data(), g.width, g.height, g.width, scale, scale,
                              index);
    }
    return fonts.glyphs.emplace(key, std::move(g)).first->second;
}

// Cached in font units, so one entry serves all sizes and callers multiply by scale_of. The pair
// is ordered: left and right swapped is another key.
int kerning_of(std::size_t face, int left, int right) {
    const std::uint64_t key = std::uint64_t{face} << 48 |
                              std::uint64_t{static_cast<std::uint32_t>(left) & 0xFFFFFFu} << 24 |
                              (static_cast<std::uint32_t>(right) & 0xFFFFFFu);
    const auto found = fonts.kerning.find(key);
    if (found != fonts.kerning.end()) return found->second;
    const int k = stbtt_GetGlyphKernAdvance(&fonts.info[face], left, right);
    fonts.kerning.emplace(key, k);
    return k;
}

// Walks the text's glyphs, calling `visit(glyph, pen x)` with the pen
// position in pixels, kerning applied; returns the pen's end.
template <typename Visit> float walk_glyphs(TextStyle style, std::string_view text, Visit visit) {
    const auto face = static_cast<std::size_t>(style.face);
    const float scale = scale_of(style);
    float pen = 0;
    int previous = -1;
    // No increment here: next_code_point moves `at` on by at least one byte, which ends the loop.
    for (std::size_t at = 0; at < text.size();) {
        const int index = glyph_index(face, next_code_point(text, at));
        // Kerning moves the pen before the glyph is visited. Advances of 8.5 and 7 with a kerning
        // of -0.5 visit at 0 and 8, and the pen ends at 15.
        if (previous >= 0) pen += static_cast<float>(kerning_of(face, previous, index)) * scale;
        const Glyph& g = glyph_of(style, index);
        visit(g, pen);
        pen += g.advance;
        previous = index;
    }
    return pen;
}

} // namespace

// `at` must be below text.size(). E2 82 AC has a three-byte lead with payload 2; the next bytes
// make it 0x82, then 0x20AC, and `at` moves by 3. Malformed input moves `at` by one byte only, so
// decoding resumes at the very next byte.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    constexpr char32_t REPLACEMENT = 0xFFFD;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        ++at;
        return REPLACEMENT;
    }
    if (at + length > text.size()) {
        ++at;
        return REPLACEMENT;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return REPLACEMENT;
        }
        cp = cp << 6 | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are no characters.
    constexpr char32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the 0x80 a two-byte form must reach, so it reads as two
    // replacement characters, one per byte.
    if (cp < SMALLEST[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++at;
        return REPLACEMENT;
    }
    at += length;
    return cp;
}

bool load_fonts(std::string* error) {
    if (fonts.loaded) return true;
    // Filled apart from `fonts`, so a file that is refused leaves the global state as it was.
    FontState state;
    for (std::size_t face = 0; face < FACE_COUNT; ++face) {
        if (!read_font_file(face, state.bytes[face], error)) return false;
        state.ascii_glyph[face].fill(-1);
    }
    fonts = std::move(state);
    for (std::size_t face = 0; face < FACE_COUNT; ++face) {
        // The bytes are the shipped file, so its tables are sound; the
        // parsed tables point into the bytes, which stay put from here on.
        if (stbtt_InitFont(&fonts.info[face], fonts.bytes[face].data(), 0) == 0) {
            if (error != nullptr)
                *error = "can't read the chart font " + data_path(FONT_FILES[face]);
            unload_fonts();
            return false;
        }
    }
    // Set last, because the public functions take this flag as proof that both faces are parsed.
    fonts.loaded = true;
    return true;
}

bool fonts_loaded() {
    return fonts.loaded;
}

void unload_fonts() {
    fonts = FontState{};
}

LineMetrics line_metrics(TextStyle style) {
    if (!fonts.loaded) return {};
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&fonts.info[static_cast<std::size_t>(style.face)], &ascent, &descent,
                          &gap);
    const float scale = scale_of(style);
    const int above = static_cast<int>(std::ceil(static_cast<float>(ascent) * scale));
    // The font's descent is negative below the baseline, hence the sign change. An ascent of 10.2
    // pixels and a descent of 4.2 without a gap give 11 and 5; the rounded step of 14 is then
    // raised to 16.
    const int below = static_cast<int>(std::ceil(static_cast<float>(-descent) * scale));
    // Lines stand apart by at least their whole height, so the boxes of two
    // lines never share a pixel row.
    const int step =
        static_cast<int>(std::lround(static_cast<float>(ascent - descent + gap) * scale));
    return {above, below, std::max(step, above + below)};
}

GlyphBitmap glyph_bitmap(TextStyle style, char32_t code_point) {
    if (!fonts.loaded) return {};
    const Glyph& g = glyph_of(style, glyph_index(static_cast<std::size_t>(style.face), code_point));
    return {g.x_offset, g.y_offset, g.width,
            g.height,   g.advance,  g.coverage.empty() ? nullptr : g.coverage.data()};
}

float kerning(TextStyle style, char32_t left, char32_t right) {
    if (!fonts.loaded) return 0.0f;
    const auto face = static_cast<std::size_t>(style.face);
    return static_cast<float>(kerning_of(face, glyph_index(face, left), glyph_index(face, right))) *
           scale_of(style);
}

int text_width(TextStyle style, std::string_view text) {
    if (!fonts.loaded || text.empty()) return 0;
    return static_cast<int>(std::ceil(walk_glyphs(style, text, [](const Glyph&, float) {})));
}

void draw_text(ImageBuffer& image, TextStyle style, int x, int y, Rgb colour,
               std::string_view text) {
    if (!fonts.loaded) return;
    walk_glyphs(style, text, [&](const Glyph& g, float pen) {
        if (g.coverage.empty()) return;
        // The pen is rounded for each glyph while the walk keeps its fraction, so rounding errors
        // don't add up along the line.
        blend_mask(image, x + static_cast<int>(std::lround(pen)) + g.x_offset, y + g.y_offset,
                   g.coverage.data(), g.width, g.height, g.width, colour);
    });
}

} // namespace quorbel
