// Counties shaded by their figure (Map > Shade Counties): the map texture
// recoloured, at every rebuild, with one colour a county from a sequential
// scale (viridis, light for low figures, dark for high ones: safe for the
// common colour-vision deficiencies and a ramp of greys in print), the
// district borders and names kept over it, the columns standing on it as
// ever. By share of base, a county whose base is too small for its share
// to mean much is hatched instead (is_flagged, as its column is flagged);
// by count every county has its colour, on a square-root scale, since a few
// large counties hold most respondents.
//
// Owns `shade_mode` (written by the Map menu's Shade Counties items and
// quorbel-cli render --shade), `shade_legend` (made anew by every
// build_scene) and the shading's layout of the map (scene/picture/
// shading.h), prepared from the map picture and the county-id picture the
// first time a shading is asked for and kept for the run; forget_shading
// drops it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "scene/picture/raster.h"
#include "scene/picture/shading.h"

namespace quorbel {

// The county-id picture's name in the map folder.
inline constexpr const char* COUNTY_IDS_FILE_NAME = "lotto_counties.bmp";

enum class ShadeMode : std::uint8_t {
    districts,     // the district map as it is (the program's own map)
    share_of_base, // each county by its count's share of its base
    count,         // each county by its count of matching respondents
};
extern ShadeMode shade_mode; // starts as districts

// What a shaded map's colours stand for, for the legend.
struct ShadeLegend {
    ShadeMode mode;         // districts: no shading shown
    float top;              // the figure the scale's dark end stands for (percent or respondents)
    unsigned hatched;       // counties hatched (share of base only)
    std::uint32_t min_base; // the base under which a county is hatched
    std::string base;       // who the base is (base_description), by share
};
extern ShadeLegend shade_legend;

// The colour of a figure at `t` along the scale (0 the lowest, 1 the top).
Rgb shade_colour(float t);
// Where a figure lies along the scale of `mode` whose top is `top`: a share
// in a straight line, a count by its square root; 0 to 1.
float shade_position(float figure, float top, ShadeMode mode);
// The scale's top for the largest figure shown: a share rounded up to a
// multiple of 10 points (10 to 100), a count up to 1, 1.5, 2, 2.5, 3, 4, 5,
// 6 or 8 times a power of ten (at least 1), so the largest lies near the
// dark end.
float shade_top(float largest, ShadeMode mode);

// Every county's shade for `mode` from the counts and bases of the last
// tally (county rows 1 to 254; others unused), with the legend's facts.
std::array<CountyShade, 256> county_shades(ShadeMode mode, ShadeLegend& legend);

// Prepares the shading (reading both pictures of the map folder) when it
// has not been; false with `error` naming the file and why when it cannot
// be had. Needs no rendering context.
bool shading_ready(std::string* error = nullptr);

// Part of every build_scene: in a shading mode, recolours the map's texels
// from the counties' figures and uploads them into MAP_TEXTURE, writing
// shade_legend; back in districts mode, puts the district map back once.
// A shading that cannot be had leaves the district map. Precondition: a
// rendering context is current.
void shade_map_texture();

// Drops the prepared shading and sets the mode and legend back, for the
// program's reset.
void forget_shading();

} // namespace quorbel
