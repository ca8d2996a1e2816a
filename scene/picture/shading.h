// Counties shaded on the district map: the map picture's texels recoloured,
// county by county, from the county-id picture beside it
// (data/maps/lotto_counties.bmp: each pixel the county row whose shape holds
// it, 0 off the state, KEY_ID under the map's key of the districts), with
// the district borders, county borders and names kept over the colours.
//
// prepare_shading works out once, from both pictures, which texels are a
// county's own fill (runs of them), which are a border's or a name halo's
// blend of a fill with an ink (recoloured as the same blend of the new
// colour), and which are ink alone (kept); shade_texels then writes a
// table of one colour a county into them, and restore_districts the
// district map's own texels back. No OpenGL here: the scene uploads the
// texels.
//
// Owns no process-wide state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/picture/image.h"
#include "scene/picture/raster.h"

namespace quorbel {

// The id of the pixels under the map's key of the districts, which the
// shaded map hides (its swatches name colours the shading does not show).
inline constexpr std::uint8_t KEY_ID = 255;
// The map's colour off the state, which the key takes when hidden.
inline constexpr Rgb MAP_SEA{0xdd, 0xe4, 0xec};

// What the map's fills are blended with, as the generator draws them: the
// county borders, the district borders, the names' white halo, and the sea,
// which shows faintly through the seam between two counties' fills.
inline constexpr Rgb SHADE_INKS[] = {
    {0x4b, 0x55, 0x60}, {0x2f, 0x3a, 0x44}, {255, 255, 255}, MAP_SEA};

// Pixels of one row with one id, from `start` (index of the first, row by
// row from the bottom).
struct ShadeRun {
    std::uint32_t start;
    std::uint16_t length;
    std::uint8_t id;
};

// A pixel that blends a county's fill with up to two inks (SHADE_INKS):
// `keep` (of 255) of the fill, and the inks' share of each channel already
// weighed (the sum of weight x ink level, weights of 255).
struct ShadeBlend {
    std::uint32_t at;
    std::uint8_t id;
    std::uint8_t keep;
    std::uint16_t inks[3];
    std::uint32_t original; // its district map texel
};

// Texels are RGBA bytes in memory order (R first), as the map texture takes
// them.
using Texel = std::uint32_t;
Texel texel(Rgb c);

// A rectangle of texels, from its bottom-left texel (x, y).
struct TexelRect {
    int x, y, width, height;
};

struct ShadeLayout {
    int width = 0, height = 0;
    std::vector<Texel> texels;      // what the map texture is to hold
    std::vector<ShadeRun> runs;     // the counties' own fill
    std::vector<ShadeBlend> blends; // borders' and halos' blends of a fill
    std::vector<ShadeRun> key;      // under the map's key
    std::vector<Texel> key_original;
    std::array<Texel, 256> fills{}; // each id's district fill (for restore_districts)
    bool shaded = false;            // texels hold the county colours
    std::array<Texel, 256> shown{}; // while shaded, each id's colour in the texels
    std::array<bool, 256> shown_hatched{};
    // Each id's extent (its runs, blends or key), x0 x1 y0 y1 inclusive;
    // x0 > x1 for none.
    std::array<std::array<int, 4>, 256> extent{};
    // What the last shade_texels or restore_districts changed, band by band
    // of rows: where the texture must take the texels anew.
    std::vector<TexelRect> changed;
};

// Texels are uploaded in bands of this many rows, each as wide as the
// counties in it that changed.
inline constexpr int SHADE_BAND_ROWS = 64;

// Works out the layout of a district map picture (RGB) and its county ids
// (one channel, the same size). False with `error` saying why when the two
// do not fit together.
bool prepare_shading(const ImageBuffer& map, const ImageBuffer& ids, ShadeLayout& layout,
                     std::string* error);

// One county's look when shaded: a colour, or hatched (neutral, with
// lines) where its figure tells too little.
struct CountyShade {
    Rgb colour;
    bool hatched;
};
// The neutral ground and lines of a hatched county: greys that no colour
// of the scale is, and that show as a pattern in grey print too.
inline constexpr Rgb HATCH_GROUND{0xe4, 0xe4, 0xe4};
inline constexpr Rgb HATCH_LINE{0x9a, 0x9a, 0x9a};
// Hatch lines run diagonally, HATCH_WIDTH of every HATCH_PERIOD texels.
inline constexpr int HATCH_PERIOD = 12;
inline constexpr int HATCH_WIDTH = 3;
// The hatch's colour at texel (x, y).
Rgb hatch_at(int x, int y);

// Writes the counties' shades (by county row; ids without a county keep
// their texels) into the layout's texels, and hides the key. A county whose
// shade is the one its texels already show is left as it is; `changed`
// says where texels changed. Where the toolchain has threads, four share
// the writing; it returns when all are done.
void shade_texels(ShadeLayout& layout, const std::array<CountyShade, 256>& shades);
// Puts the district map's own texels back.
void restore_districts(ShadeLayout& layout);

} // namespace quorbel
