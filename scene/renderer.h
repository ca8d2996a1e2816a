// Renderer set-up: the OpenGL state every frame relies on, the map and
// column textures, and the fixed names of all OpenGL objects.
//
// Owns the OpenGL objects MAP_TEXTURE and COLUMN_TEXTURE (created once at
// start-up). Object names are fixed numbers, never requested from OpenGL.
#pragma once

#include <string>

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

// The map picture's name in the map folder.
inline constexpr const char* MAP_FILE_NAME = "lotto_dist.bmp";

// Precondition: a rendering context is current. Sets the fixed state,
// creates both textures and builds the first scene (which draws a frame).
void init_renderer();

// Creates COLUMN_TEXTURE.
void make_column_texture();

// Loads ./data/maps/<file_name> into MAP_TEXTURE; on failure shows
// "make_map() - can't read map!" and leaves the texture as it was.
void make_map(const char* file_name);

// The path make_map reads for `file_name`: the map folder below the
// working directory.
std::string map_path(const char* file_name);

} // namespace quorbel
