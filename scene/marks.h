// Marks on the map that the columns alone do not show at every zoom and
// tilt: the highlighted district's area (the rest of the map dimmed), the
// picked county (a ring apart from the rest of its district), when heights
// are shares the counties whose base is too small (a cross, no column) or
// small (a diamond on the cap) and those whose share stands out from the
// rest of the state (a triangle on the cap, pointing up or down), the same
// marks of two groups compared, and the county under the mouse (a thin
// ring).
//
// Owns the OpenGL objects DISTRICT_MASK_TEXTURE (its mask made with the map
// by make_map, uploaded at the first highlight) and OVERLAY_LIST (compiled
// by every build_scene), and
// `hovered_county`, which the read-out writes and every frame draws. The
// mask and the mark geometry come from the plain functions below.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "scene/picture/image.h"
#include "scene/scene.h"
#include "scene/text.h"
#include "tally/compare.h"

namespace quorbel {

inline constexpr unsigned DISTRICT_MASK_TEXTURE = 14;
inline constexpr unsigned OVERLAY_LIST = 13;

// The mask holds district d as alpha d x MASK_STEP (0 outside every
// district), far enough apart that a test of "not d" can take the values
// half a step either side.
inline constexpr std::uint8_t MASK_STEP = 20;
// What the map outside the highlighted district is multiplied by.
inline constexpr float DIMMED_SHADE = 0.45f;

// Half the side of the square rings around a county's position, and the
// crosses of flagged counties, in map units: wider than the column's
// footprint (COLUMN_HALF_SIDE) so they show around it from straight above.
inline constexpr float PICKED_RING_HALF_SIDE = 17.0f;
inline constexpr float HOVER_RING_HALF_SIDE = 12.0f;
inline constexpr float FLAG_HALF_SIDE = 7.0f;
inline constexpr float SMALL_MARK_HALF_SIDE = 9.0f;
inline constexpr float LEAN_MARK_HALF_SIDE = 16.0f;
inline constexpr Colour PICKED_RING_COLOUR = {1.0f, 0.85f, 0.0f, 1.0f};
inline constexpr Colour PICKED_RING_OUTLINE = {0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Colour HOVER_RING_COLOUR = {1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Colour FLAG_COLOUR = {0.55f, 0.0f, 0.1f, 1.0f};
inline constexpr Colour SMALL_MARK_COLOUR = {0.1f, 0.1f, 0.1f, 1.0f};
// Orange and blue, which stay apart under every common colour-vision
// deficiency; the triangles' directions tell them apart without colour.
inline constexpr Colour ABOVE_COLOUR = {0.85f, 0.37f, 0.0f, 1.0f};
inline constexpr Colour BELOW_COLOUR = {0.0f, 0.35f, 0.8f, 1.0f};

// The symbols of the marks.
enum class MarkKind : std::uint8_t { too_small, small, above, below };

// The marks a county carries: none with heights by count; with heights by
// share a cross for a too-small base, a diamond for a small one and a
// triangle for a share that stands out from the rest of the state after
// Benjamini-Hochberg over the counties tested.
struct CountyMarks {
    bool too_small;
    bool small;
    VsState lean;
};
CountyMarks county_marks(const UnitFigures& county, HeightMode mode);
// The marks of two groups compared (difference mode): a cross where either
// base is too small, a diamond where either is small, and a triangle up
// (A's share the larger) or down where the difference passes Fisher's test
// after Benjamini-Hochberg over the counties tested.
CountyMarks comparison_marks(const UnitComparison& county);
// The marks county row `row` carries in `mode` from the last rebuild.
CountyMarks county_marks_at(unsigned row, HeightMode mode);

// A symbol's outline as line segments (point pairs, as GL_LINES takes
// them) centred on (x, y), `half` from the centre to its outer corners.
// `up` is +1 where y grows upward (the map) and -1 where it grows downward
// (window pixels), so a triangle of `above` points up on screen in both.
struct MarkPoint {
    float x, y;
};
std::vector<MarkPoint> mark_lines(MarkKind kind, float x, float y, float half, float up);
Colour mark_colour(MarkKind kind);

// The county under the mouse, 0 for none: drawn with the hover ring.
extern unsigned hovered_county;

// The district whose fill a map colour is (exactly), 0 for every other
// colour: borders, labels, the sea, their blends.
std::uint8_t district_of_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The mask of a district map picture: one alpha byte a pixel, in the
// picture's row order, district_of_colour x MASK_STEP.
std::vector<std::uint8_t> district_mask(const ImageBuffer& picture);

// A mask taken to another size by the nearest pixel (districts never blend).
std::vector<std::uint8_t> resample_mask(const std::vector<std::uint8_t>& mask, int width,
                                        int height, int to_width, int to_height);

// Makes the mask of `picture` for DISTRICT_MASK_TEXTURE; with
// `power_of_two`, at the power-of-two sides (at most `max_side`) such a
// renderer needs. The mask is kept in memory and uploaded only when a
// district is first marked (compile_overlay_list): a map nobody picks a
// county on costs no texture for it. Uses no OpenGL.
void make_district_mask(const ImageBuffer& picture, bool power_of_two, int max_side);
// The same from the mask district_mask made of a width x height picture.
void make_district_mask(std::vector<std::uint8_t> mask, int width, int height, bool power_of_two,
                        int max_side);
// Whether a mask was made: without one no district area is marked.
bool district_mask_ready();
// Whether the mask holds any pixel of `district`: the map outside a
// district is dimmed only when the map shows that district's area.
bool district_on_map(unsigned district);

// The district to mark: the picked county's, else that of any highlighted
// county; 0 for none.
unsigned highlighted_district();

// Compiles OVERLAY_LIST from the highlight, the picked county and, when
// heights are shares, the flagged counties; `map_quads` are MAP_LIST's (the
// map and the caps), which the highlight dims outside its district. The
// first highlight uploads the mask into DISTRICT_MASK_TEXTURE.
void compile_overlay_list(std::span<const SceneQuad> map_quads);

// The marks of a frame, after the scene lists, with the frame's camera:
// OVERLAY_LIST and the hover ring.
void draw_marks();

// Deletes FONT_TEXTURE, DISTRICT_MASK_TEXTURE and OVERLAY_LIST, at quit.
void release_mark_objects();
// Forgets the mask without OpenGL, for the program's reset: the objects
// went with their context.
void forget_marks();

// A mark's symbol in window pixels, centred on (x, y), `half` pixels from
// the centre to its outer corners (for the legend).
void draw_mark_symbol(MarkKind kind, float x, float y, float half);

} // namespace quorbel
