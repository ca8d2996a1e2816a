// Renderer set-up: the OpenGL state every frame relies on, the map and
// column textures, and the fixed names of all OpenGL objects.
//
// Owns the OpenGL objects MAP_TEXTURE and COLUMN_TEXTURE (created once at
// start-up). Object names are fixed numbers, never requested from OpenGL.
#pragma once

#include <cstdint>
#include <string>

#include "scene/picture/image.h"

namespace quorbel {

inline constexpr unsigned MAP_TEXTURE = 10;    // the state map picture
inline constexpr unsigned COLUMN_TEXTURE = 11; // striped column sides
inline constexpr unsigned CHART_TEXTURE = 12;  // the current chart picture
inline constexpr unsigned MAP_LIST = 10;       // map quad and county caps
inline constexpr unsigned SIDES_LIST = 11;     // the four sides of every column
inline constexpr unsigned CHART_LIST = 12;     // the chart overlay quad

// The column-side image: 64 x 64 RGB, rows 0 to 55 white, 56 to 63 black,
// so each unit of t shows a white band topped by a dark stripe.
inline constexpr int COLUMN_TEXTURE_SIZE = 64;
inline constexpr int COLUMN_WHITE_ROWS = 56;

// Width of the axis lines, which every frame draws with the width in force:
// whatever draws lines of another width sets this one back.
inline constexpr float AXIS_LINE_WIDTH = 2.0f;

// The map picture's name in the map folder.
inline constexpr const char* MAP_FILE_NAME = "lotto_dist.bmp";

// What make_map put into MAP_TEXTURE: the picture's file and size, and the
// texture's sides (the picture's own, or the power-of-two sides at most
// `max_side` that an old renderer needs); `loads` counts make_map's
// successes, so that whoever changes the texture's texels knows a new
// picture replaced them. Empty (no path) until a map is loaded, and after
// release.
struct MapTextureInfo {
    std::uint32_t loads = 0;
    std::string path;
    std::int32_t picture_width = 0, picture_height = 0;
    std::int32_t texture_width = 0, texture_height = 0;
    std::int32_t max_side = 0;
    bool resampled = false;
};
const MapTextureInfo& map_texture_info();
// Forgets it, when the texture goes (at quit, or the program's reset).
void forget_map_texture();

// Precondition: a rendering context is current. Sets the fixed state,
// creates both textures and builds the first scene (which draws a frame).
// False when the map could not be read (the scene is built all the same,
// on an untextured map).
bool init_renderer();

// Creates COLUMN_TEXTURE.
void make_column_texture();

// Loads the map folder's <file_name> (map_path) into MAP_TEXTURE, resampled
// where the renderer needs (needs_resampled_texture); on failure shows
// "make_map() - can't read map!" with a second line naming the file and
// why and a third saying where the program looked, leaves the texture as
// it was and returns false. A texture OpenGL refuses is told as
// gl_succeeded tells it, and false (map_texture_info then empty). A picture
// of the same file read ahead by begin_map_read is taken instead of reading
// the file again.
bool make_map(const char* file_name);

// Starts reading the map picture (MAP_FILE_NAME) on a thread of its own,
// which does nothing but read that file into memory and make its district
// mask: the viewer calls it before it creates its window, so both are in
// memory when make_map needs them. The next make_map waits for the thread
// before it uses anything of it, whichever file it loads. Without threads it does nothing.
void begin_map_read();

// Waits for a read begun by begin_map_read that no make_map has taken and
// drops its picture, so that none is left in memory.
void forget_map_read();

// Whether a picture of w x h must be resampled to power-of-two sides before
// it can be a texture: only on a renderer older than OpenGL 2.0 without
// GL_ARB_texture_non_power_of_two. `gl_version` and `gl_extensions` are the
// strings glGetString gives (either may be null).
bool needs_pow2_texture(std::int32_t w, std::int32_t h, const char* gl_version,
                        const char* gl_extensions);

// Whether a picture of w x h must be resampled before it is a texture of
// this renderer: it needs power-of-two sides (`pow2`, needs_pow2_texture),
// or a side is longer than the largest texture it takes (`max_side`,
// GL_MAX_TEXTURE_SIZE). The map is then resampled to power-of-two sides of
// at most `max_side`.
bool needs_resampled_texture(std::int32_t w, std::int32_t h, bool pow2, std::int32_t max_side);

// Specifies level 0 of the bound 2-D texture from a 3-channel image, as an
// RGBA texture with every alpha 255 (drawn exactly as an RGB one): the
// pixels are widened to four bytes strip by strip on the way.
void upload_rgb_texture(const ImageBuffer& image);

// The path make_map reads for `file_name`: data/maps/<file_name> below the
// working directory, else in the installed data folder (scene/picture/data_path.h).
std::string map_path(const char* file_name);

} // namespace quorbel
