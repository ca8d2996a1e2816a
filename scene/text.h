// Text drawn into the frame: the printable ASCII characters of both faces
// of DejaVu Sans (the chart pictures' font, scene/picture/font.h) at
// SCENE_TEXT_SIZE pixels times the drawing scale (scene/view_state.h),
// rasterised into one alpha texture atlas, again when the scale changes;
// and the
// screen-space drawing the legend uses: pixel positions from the top-left
// corner of the drawing area, so every text is upright and sharp whatever
// the camera does.
//
// Owns the glyph table and atlas of the scene text (filled by
// load_scene_text at the size the drawing scale asks for, kept while it
// stays; unload_scene_text empties them for the tests), whether
// make_font_texture has told that they cannot be had (set by it, cleared
// by forget_text_report, the program's reset), and the OpenGL object
// FONT_TEXTURE (made by init_renderer, made again by refresh_scene_text at
// another scale, deleted by release_gl_objects).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scene/picture/font.h"

namespace quorbel {

inline constexpr unsigned FONT_TEXTURE = 13;
// The em square in pixels: the size of the status bar's own text on a
// desktop of 96 dots an inch, small enough for a legend of five lines to
// leave the map alone.
inline constexpr int SCENE_TEXT_SIZE = 13;

// The characters the scene text has: printable ASCII, every county and
// district name included. Any other byte is drawn as MISSING_CHARACTER.
inline constexpr char FIRST_CHARACTER = ' ';
inline constexpr char LAST_CHARACTER = '~';
inline constexpr char MISSING_CHARACTER = '?';

// Loads the fonts (load_fonts) and rasterises the glyph table and atlas at
// scene_text_pixels(); later calls at the same size return at once. False
// with `error` saying why when the fonts cannot be used: then every width
// is 0 and nothing is drawn. Needs no rendering context.
bool load_scene_text(std::string* error = nullptr);
bool scene_text_loaded();
void unload_scene_text();
// The em square the scene text is drawn at: SCENE_TEXT_SIZE at the drawing
// scale.
int scene_text_pixels();

// Before drawing text: when the drawing scale changed since the atlas was
// made, makes it again at the new size and uploads it into FONT_TEXTURE.
// Precondition: a rendering context is current.
void refresh_scene_text();

// From one line's top to the next, the same for both faces.
int scene_line_height();
// How far the pen moves over `text`, in whole pixels (rounded up).
int scene_text_width(std::string_view text, Face face);

// Uploads the atlas into FONT_TEXTURE (alpha only, nearest filtering, so
// glyphs drawn at whole pixels are copied texel for texel), loading the
// scene text first; a failure to load is reported on standard error once
// and leaves the scene without text. Precondition: a rendering context is
// current.
void make_font_texture();

// The next failure of make_font_texture is reported again, as at the
// start of a run.
void forget_text_report();

// Screen-space drawing: begin_screen_drawing sets a projection of window
// pixels, (0, 0) the top-left corner of the drawing area and y downward,
// with the model-view identity, blending on and depth test off;
// end_screen_drawing restores both matrices and the axis line width and
// leaves the model-view matrix selected, blending and texturing off. Between
// them:
void begin_screen_drawing(int width, int height);
void end_screen_drawing();

struct Colour {
    float r, g, b, a;
};

// A filled rectangle from (x, y) to (x + w, y + h).
void fill_rectangle(float x, float y, float w, float h, Colour colour);
// A line `width` pixels wide.
void draw_line(float x0, float y0, float x1, float y1, float width, Colour colour);
// `text` on one line, the line's top-left at (x, y); returns the pen's x at
// its end.
int draw_scene_text(int x, int y, std::string_view text, Face face, Colour colour);

} // namespace quorbel
