// Text in the chart pictures: the two faces of DejaVu Sans shipped in
// data/fonts, read with stb_truetype, each glyph rasterised once per size
// and kept, so that measuring and drawing a picture's texts costs little
// more than copying their pixels.
//
// Owns the process-wide font state: the bytes of both font files, their
// parsed tables, the glyph and kerning caches. Only this module writes it;
// load_fonts fills it once and it stays for the whole run (unload_fonts
// empties it for the program's reset in tests).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scene/picture/image.h"
#include "scene/picture/raster.h"

namespace quorbel {

enum class Face : std::uint8_t { regular, bold };
inline constexpr std::size_t FACE_COUNT = 2;

// The font files in the data folder, by Face.
inline constexpr const char* FONT_FILES[FACE_COUNT] = {"fonts/DejaVuSans.ttf",
                                                       "fonts/DejaVuSans-Bold.ttf"};
// No font file is larger: anything beyond is refused unread.
inline constexpr long FONT_MAX_BYTES = 4 * 1024 * 1024;

// A face at a size: the em square `size` pixels high.
struct TextStyle {
    Face face;
    int size;
};

// Reads both font files once; later calls return at once. The files must
// be the very ones shipped (checked by size and a hash of their bytes),
// since the font reader trusts the tables it is given. False with `error`
// naming the file and the cause when either cannot be used; nothing is
// kept then, and the next call tries again.
bool load_fonts(std::string* error = nullptr);
bool fonts_loaded();
void unload_fonts();

// Vertical metrics of a style in whole pixels: ascent above the baseline,
// descent below it (positive), and the distance between two lines'
// baselines, never less than ascent + descent.
struct LineMetrics {
    int ascent;
    int descent;
    int line_height;
};
LineMetrics line_metrics(TextStyle style);

// The advance width of a UTF-8 text in whole pixels (rounded up), with
// kerning; exactly the span draw_text moves the pen by. 0 when the fonts are
// not loaded.
int text_width(TextStyle style, std::string_view text);

// Draws a UTF-8 text with its pen starting at x and its baseline at y (both
// from the picture's top-left corner). Characters the font lacks are drawn
// as its missing-glyph box. Nothing happens when the fonts are not loaded.
void draw_text(ImageBuffer& image, TextStyle style, int x, int y, Rgb colour,
               std::string_view text);

// One glyph as the rasteriser made it, for text drawn other than into a
// picture (the scene's own text, from a texture atlas): its coverage mask,
// where that lies from the pen (x) and from the baseline (y, negative
// above), and how far it moves the pen. All zero, no mask, when the fonts
// are not loaded. The mask stays valid until unload_fonts.
struct GlyphBitmap {
    int x_offset, y_offset;
    int width, height;
    float advance;
    const std::uint8_t* coverage; // width x height bytes, top row first
};
GlyphBitmap glyph_bitmap(TextStyle style, char32_t code_point);
// The kerning between two code points set side by side, in pixels (as
// text_width and draw_text apply it); 0 when the fonts are not loaded.
float kerning(TextStyle style, char32_t left, char32_t right);

// The code points of a UTF-8 text; a malformed byte reads as U+FFFD.
// Exposed for the layout's own line breaking.
char32_t next_code_point(std::string_view text, std::size_t& at);

} // namespace quorbel
