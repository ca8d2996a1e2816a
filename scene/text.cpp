/*
 * Draws text, lines and rectangles over the scene in window pixels, taking the letters from one
 * texture that holds both faces. load_scene_text rasterises and packs the glyphs into `text`, and
 * upload_atlas copies them to the texture, first for make_font_texture and again for
 * refresh_scene_text when the drawing scale has changed. Measuring and drawing both go through
 * walk, so a text's width agrees with where its pen ends. Drawing calls belong between
 * begin_screen_drawing and end_screen_drawing, which set up the projection and blending they rely
 * on.
 */
#include "scene/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "scene/gl.h"
#include "scene/gl_check.h"
#include "scene/picture/image.h"
#include "scene/renderer.h"
#include "scene/view_state.h"
#include "winsys/winsys.h"

namespace quorbel {

namespace {

constexpr int CHARACTERS = LAST_CHARACTER - FIRST_CHARACTER + 1;
constexpr int ATLAS_WIDTH = 256;
constexpr int GAP = 1; // empty texels between glyphs, so none bleeds into the next

// One glyph: its place in the atlas, where its ink lies from the pen (the
// pen at the left of the line's top), and how far it moves the pen.
struct AtlasGlyph {
    int x, y, w, h;
    int x_offset, y_offset;
    float advance;
};

struct SceneText {
    bool loaded = false;
    int size = 0; // the em square the atlas holds, in pixels
    int line_height = 0;
    AtlasGlyph glyphs[FACE_COUNT][CHARACTERS]{};
    int atlas_height = 0;            // a power of two
    std::vector<std::uint8_t> atlas; // ATLAS_WIDTH x atlas_height alpha bytes, top row first
};

SceneText text;
// Whether make_font_texture has told that the scene text cannot be had.
bool load_reported = false;
int uploaded_size = 0; // the size FONT_TEXTURE holds, 0 before make_font_texture

void upload_atlas() {
    glBindTexture(GL_TEXTURE_2D, FONT_TEXTURE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, ATLAS_WIDTH, text.atlas_height, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, text.atlas.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // Only level 0 is uploaded, and OpenGL's default minifying filter expects mipmaps: without
    // this line the texture would be incomplete and not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_succeeded("make_font_texture", "the legend's letters");
    uploaded_size = text.size;
}

const AtlasGlyph& glyph(Face face, char c) {
    // Keeps the index within 0 to 94. A byte above 127 is replaced whether char is signed or not,
    // so a letter of two UTF-8 bytes shows as two question marks.
    if (c < FIRST_CHARACTER || c > LAST_CHARACTER) c = MISSING_CHARACTER;
    return text.glyphs[static_cast<std::size_t>(face)][c - FIRST_CHARACTER];
}

// Walks the text, calling `visit(glyph, pen x)` with the pen rounded to
// the whole pixel the glyph is drawn at; returns the pen's end.
template <typename Visit> float walk(std::string_view s, Face face, Visit visit) {
    float pen = 0.0f;
    for (char c : s) {
        const AtlasGlyph& g = glyph(face, c);
        visit(g, static_cast<int>(std::lround(pen)));
        // The pen keeps its fraction and only the drawn position is rounded, so errors do not add
        // up: ten advances of 7.4 end at 74, not 70.
        pen += g.advance;
    }
    return pen;
}

} // namespace

int scene_text_pixels() {
    // At a drawing scale of 1.5 the 13 pixels become 19.5, rounded to 20.
    return std::max(1, scaled_pixels(static_cast<float>(SCENE_TEXT_SIZE)));
}

bool load_scene_text(std::string* error) {
    const int size = scene_text_pixels();
    if (text.loaded && text.size == size) return true;
    if (!load_fonts(error)) return false;
    // Built aside and moved into `text` at the end, so glyph places, metrics and atlas change
    // together.
    SceneText t;
    t.size = size;
    int ascent = 0;
    for (std::size_t face = 0; face < FACE_COUNT; ++face) {
        const LineMetrics m = line_metrics({static_cast<Face>(face), size});
        // The larger ascent of the two faces serves both, so they share a baseline when mixed on
        // one line.
        ascent = std::max(ascent, m.ascent);
        t.line_height = std::max(t.line_height, m.line_height);
    }
    // Shelf packing, row after row of glyphs as high as the row's tallest.
    int x = 0, y = 0, row_height = 0;
    std::vector<GlyphBitmap> bitmaps;
    for (std::size_t face = 0; face < FACE_COUNT; ++face) {
        for (int c = 0; c < CHARACTERS; ++c) {
            const GlyphBitmap b = glyph_bitmap({static_cast<Face>(face), size},
                                               static_cast<char32_t>(FIRST_CHARACTER + c));
            // The gap is not counted, so a glyph may end exactly at the edge: at x 246 a width of
            // 10 still fits, at 247 it opens a new row.
            if (x + b.width > ATLAS_WIDTH) {
                x = 0;
                y += row_height + GAP;
                row_height = 0;
            }
            // Adding the ascent turns an offset from the baseline into one from the line's top: an
            // ascent of 13 and an offset of -10 give 3.
            t.glyphs[face][c] = {x,        y, b.width, b.height, b.x_offset, ascent + b.y_offset,
                                 b.advance};
            // Kept until every glyph has its place, since the atlas height is not known before.
            // The copying loop below relies on this same order, face by face.
            bitmaps.push_back(b);
            x += b.width + GAP;
            row_height = std::max(row_height, b.height);
        }
    }
    // y is the top of the last row, which is still open, so its height has to be added.
    t.atlas_height = pow2_side(y + row_height, 4096);
    t.atlas.assign(static_cast<std::size_t>(ATLAS_WIDTH) * t.atlas_height, 0);
    std::size_t i = 0;
    for (const auto& face_glyphs : t.glyphs) {
        for (const AtlasGlyph& g : face_glyphs) {
            const GlyphBitmap& b = bitmaps[i++];
            for (int row = 0; row < g.h && b.coverage != nullptr; ++row) {
                // Source rows are g.w bytes apart, atlas rows ATLAS_WIDTH: row 2 of a glyph at
                // (20, 15) goes to byte 17 * 256 + 20 = 4372.
                std::copy_n(b.coverage + static_cast<std::size_t>(row) * g.w, g.w,
                            t.atlas.begin() + static_cast<std::ptrdiff_t>(g.y + row) * ATLAS_WIDTH +
                                g.x);
            }
        }
    }
    t.loaded = true;
    text = std::move(t);
    return true;
}

bool scene_text_loaded() {
    return text.loaded;
}

void unload_scene_text() {
    text = SceneText{};
}

void forget_text_report() {
    load_reported = false;
    // Also keeps refresh_scene_text idle until make_font_texture has uploaded again.
    uploaded_size = 0;
}

int scene_line_height() {
    return text.line_height;
}

int scene_text_width(std::string_view s, Face face) {
    if (!text.loaded) return 0;
    return static_cast<int>(std::ceil(walk(s, face, [](const AtlasGlyph&, int) {})));
}

void make_font_texture() {
    std::string error;
    if (!load_scene_text(&error)) {
        if (!load_reported) ws_warning(("the map has no legend: " + error).c_str());
        load_reported = true;
        return;
    }
    upload_atlas();
}

void refresh_scene_text() {
    // Only a texture made once is made again: without one there is no
    // scene text to draw (no fonts, or no renderer yet).
    if (uploaded_size == 0 || uploaded_size == scene_text_pixels()) return;
    // Glyph places and texture must change together: new places looked up in the old atlas would
    // cut out the wrong texels.
    if (load_scene_text()) upload_atlas();
}

void begin_screen_drawing(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    // OpenGL guarantees a projection stack of only two levels, so these pairs must not be nested.
    glPushMatrix();
    glLoadIdentity();
    // Passing the height as the bottom and 0 as the top makes y run downward.
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
}

// The depth test, turned off at the beginning, is not turned on again here.
void end_screen_drawing() {
    glLineWidth(AXIS_LINE_WIDTH);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void fill_rectangle(float x, float y, float w, float h, Colour c) {
    // With texturing left on, the fill would be mixed with a texel of whatever texture is bound.
    glDisable(GL_TEXTURE_2D);
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_QUADS);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glEnd();
}

void draw_line(float x0, float y0, float x1, float y1, float width, Colour c) {
    glDisable(GL_TEXTURE_2D);
    // Must come before glBegin, as OpenGL refuses a change of line width inside a primitive.
    glLineWidth(width);
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_LINES);
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glEnd();
}

int draw_scene_text(int x, int y, std::string_view s, Face face, Colour c) {
    // Agrees with a measured width of 0, and keeps the division below from meeting an atlas height
    // of 0.
    if (!text.loaded) return x;
    const float sx = 1.0f / ATLAS_WIDTH;
    const float sy = 1.0f / static_cast<float>(text.atlas_height);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, FONT_TEXTURE);
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_QUADS);
    const float end = walk(s, face, [&](const AtlasGlyph& g, int pen) {
        // A glyph without ink, such as a space, needs no quad; walk still moves the pen after this
        // return.
        if (g.w == 0 || g.h == 0) return;
        const auto x0 = static_cast<float>(x + pen + g.x_offset);
        const auto y0 = static_cast<float>(y + g.y_offset);
        // Texels become fractions of the atlas: a glyph at x 64 starts at 64 / 256 = 0.25. The
        // quad has as many pixels as the glyph has texels.
        const float s0 = static_cast<float>(g.x) * sx, t0 = static_cast<float>(g.y) * sy;
        const float s1 = static_cast<float>(g.x + g.w) * sx;
        const float t1 = static_cast<float>(g.y + g.h) * sy;
        glTexCoord2f(s0, t0);
        glVertex2f(x0, y0);
        glTexCoord2f(s1, t0);
        glVertex2f(x0 + static_cast<float>(g.w), y0);
        glTexCoord2f(s1, t1);
        glVertex2f(x0 + static_cast<float>(g.w), y0 + static_cast<float>(g.h));
        glTexCoord2f(s0, t1);
        glVertex2f(x0, y0 + static_cast<float>(g.h));
    });
    glEnd();
    glDisable(GL_TEXTURE_2D);
    return x + static_cast<int>(std::ceil(end));
}

} // namespace quorbel
