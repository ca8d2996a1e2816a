// The scene builder: recounts the tally and compiles the county columns
// standing on the map into the two display lists of the scene.
//
// Owns the display lists MAP_LIST and SIDES_LIST, replaced at every build,
// `height_mode` (written by the Map menu's height commands) and the build
// listener (installed by the shell). The geometry (corners, heights,
// texture coordinates, shades) comes from the plain functions below, which
// use no OpenGL; build_scene only emits it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "survey/geography.h"
#include "tally/figures.h"

namespace quorbel {

// Half the side of a column's square footprint, in map units.
inline constexpr float COLUMN_HALF_SIDE = 5.0f;
// Height of a column with no matches, so its cap lies above the map.
inline constexpr float EMPTY_COLUMN_HEIGHT = 0.1f;
// Cap texture scale: one less than the map quad's sides.
inline constexpr float CAP_TEXTURE_SCALE_X = 1.0f / 1881.0f;
inline constexpr float CAP_TEXTURE_SCALE_Y = 1.0f / 1387.0f;
inline constexpr float CAP_SHADE = 1.0f;
inline constexpr float HIGHLIGHTED_CAP_SHADE = 0.5f;

// The four sides of a column: from corner `from` to corner `to`, and shade.
struct ColumnSide {
    std::uint8_t from;
    std::uint8_t to;
    float shade;
};
inline constexpr std::array<ColumnSide, 4> COLUMN_SIDES{{
    {0, 1, 0.9f},  // along y - 5
    {1, 2, 0.93f}, // along x + 5
    {2, 3, 0.96f}, // along y + 5
    {3, 0, 0.99f}, // along x - 5
}};

// What one county contributes to the scene, worked out from its table row.
struct ColumnGeometry {
    float corner[4][2];      // C0 (x-5, y-5), C1 (x+5, y-5), C2 (x+5, y+5), C3 (x-5, y+5)
    float height;            // the count; EMPTY_COLUMN_HEIGHT for 0
    float cap_texture[4][2]; // corner k times (CAP_TEXTURE_SCALE_X, _Y)
    float cap_shade;         // HIGHLIGHTED_CAP_SHADE or CAP_SHADE
};

ColumnGeometry column_geometry(const CountyEntry& county);
// The same with the height given.
ColumnGeometry column_geometry(const CountyEntry& county, float height);

// What a column's height stands for: the county's count (one unit a
// matching respondent, as the map has always shown it), its count's share
// of the county's base (one unit a percentage point), or while Map >
// Compare is on the size of the difference of two groups' shares
// (tally/compare.h; one unit a percentage point, the caps of a county where
// group B's share is the larger one darker).
enum class HeightMode : std::uint8_t { count, share_of_base, difference };
extern HeightMode height_mode; // starts as count

// The shade a cap of difference mode is drawn in where B's share is the
// larger: darker than the highlight's, which multiplies it further.
inline constexpr float B_LARGER_CAP_SHADE = 0.55f;

// In share mode a county whose base is too small (tally/figures.h: under
// base_thresholds.min_base, 10 unless set) is not drawn to height but
// flagged with a cross: one respondent more or less moves the share of a
// base under 10 by more than 10 percentage points, so such a share tells
// more of chance than of the county (a column from 1 of 1 would stand as
// tall as the surest 100%).
bool is_flagged(const UnitFigures& county, HeightMode mode);

// The height a county's column is built with: its count, or its share of
// the base in percent; EMPTY_COLUMN_HEIGHT where that is 0 and for a flagged
// county.
float column_height(std::uint16_t count, const UnitFigures& county, HeightMode mode);

// The same for county row `row` (1 to 254) from the last rebuild: its count
// and figures, or in difference mode its comparison, where a county whose
// base is too small in either group is flagged and one without a base in
// either has no difference to stand for.
bool county_flagged(unsigned row, HeightMode mode);
float county_height(unsigned row, HeightMode mode);

// One quad of a display list: one colour (grey shade), then four vertices,
// each preceded by its texture coordinate.
struct SceneQuad {
    float shade;
    float texture[4][2];
    float vertex[4][3];
};

// MAP_LIST: the map quad, then one cap per county row 1 to 254.
inline constexpr std::size_t MAP_LIST_QUADS = 1 + 254;
// SIDES_LIST: four sides per county row 1 to 254.
inline constexpr std::size_t SIDES_LIST_QUADS = 4 * 254;

// The quads of both lists from `columns` (indexed by county row, 0 unused).
void map_list_quads(std::span<const ColumnGeometry, 255> columns,
                    std::span<SceneQuad, MAP_LIST_QUADS> out);
void sides_list_quads(std::span<const ColumnGeometry, 255> columns,
                      std::span<SceneQuad, SIDES_LIST_QUADS> out);

// Clears the counts and tallies (counts and figures), shades the map's
// counties when a shading is chosen (shade_map_texture), compiles MAP_LIST and
// SIDES_LIST from county rows 1 to 254 in the height mode, the legend and
// the marks, tells the build listener, draws a shown chart again
// (redraw_chart), then draws and presents one frame. Precondition: a
// rendering context is current.
void build_scene();

// Called by every build_scene once the counts, figures and lists are new and
// before the frame is drawn: the shell writes its status texts here. Null
// for none.
using BuildListener = void (*)();
void set_build_listener(BuildListener listener);
BuildListener build_listener();

} // namespace quorbel
