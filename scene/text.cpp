#include "scene/text.h"

#include <vector>

#include "scene/gl.h"
#include "scene/renderer.h"

namespace quorbel {

namespace {

#include "scene/font_data.inc"

static_assert(sizeof FONT_ATLAS * 2 >=
                  static_cast<std::size_t>(FONT_ATLAS_WIDTH) * FONT_ATLAS_HEIGHT,
              "the atlas holds every pixel");
static_assert((FONT_ATLAS_WIDTH & (FONT_ATLAS_WIDTH - 1)) == 0 &&
                  (FONT_ATLAS_HEIGHT & (FONT_ATLAS_HEIGHT - 1)) == 0,
              "power-of-two sides, as every OpenGL 1.1 texture needs");

constexpr bool glyphs_lie_in_the_atlas() {
    for (const FontFace& f : FONT_FACES) {
        for (const Glyph& g : f.glyphs) {
            if (g.x < 0 || g.y < 0 || g.w < 0 || g.h < 0 || g.x + g.w > FONT_ATLAS_WIDTH ||
                g.y + g.h > FONT_ATLAS_HEIGHT || g.advance < 0)
                return false;
        }
    }
    return true;
}
static_assert(glyphs_lie_in_the_atlas(), "every glyph within the atlas");

} // namespace

const FontFace& font_face(TextFace face) {
    return FONT_FACES[face == TextFace::bold ? 1 : 0];
}

const Glyph& glyph_of(TextFace face, char c) {
    if (c < FIRST_CHARACTER || c > LAST_CHARACTER) c = MISSING_CHARACTER;
    return font_face(face).glyphs[c - FIRST_CHARACTER];
}

int text_width(std::string_view text, TextFace face) {
    int width = 0;
    for (char c : text) width += glyph_of(face, c).advance;
    return width;
}

void make_font_texture() {
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(FONT_ATLAS_WIDTH) * FONT_ATLAS_HEIGHT);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        const unsigned pair = FONT_ATLAS[i / 2];
        const unsigned level = (i % 2 == 0) ? pair >> 4 : pair & 0x0Fu;
        alpha[i] = static_cast<std::uint8_t>(level * 17); // 0..15 to 0..255
    }
    glBindTexture(GL_TEXTURE_2D, FONT_TEXTURE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, FONT_ATLAS_WIDTH, FONT_ATLAS_HEIGHT, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, alpha.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void begin_screen_drawing(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
}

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
    glLineWidth(width);
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_LINES);
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glEnd();
}

int draw_text(int x, int y, std::string_view text, TextFace face, Colour c) {
    constexpr float SX = 1.0f / FONT_ATLAS_WIDTH;
    constexpr float SY = 1.0f / FONT_ATLAS_HEIGHT;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, FONT_TEXTURE);
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_QUADS);
    for (char ch : text) {
        const Glyph& g = glyph_of(face, ch);
        if (g.w > 0 && g.h > 0) {
            const auto x0 = static_cast<float>(x + g.x_offset);
            const auto y0 = static_cast<float>(y + g.y_offset);
            const float s0 = g.x * SX, t0 = g.y * SY;
            const float s1 = (g.x + g.w) * SX, t1 = (g.y + g.h) * SY;
            glTexCoord2f(s0, t0);
            glVertex2f(x0, y0);
            glTexCoord2f(s1, t0);
            glVertex2f(x0 + g.w, y0);
            glTexCoord2f(s1, t1);
            glVertex2f(x0 + g.w, y0 + g.h);
            glTexCoord2f(s0, t1);
            glVertex2f(x0, y0 + g.h);
        }
        x += g.advance;
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    return x;
}

} // namespace quorbel
