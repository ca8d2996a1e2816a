/*
 * Turns the tallied county figures into columns standing on the map and records them as two OpenGL
 * display lists. build_scene drives it: it recounts, works out a height and a ColumnGeometry for
 * each county row, lays these out as SceneQuads and has emit_quads record them. The steps between
 * figures and quads are plain calculations without OpenGL, so they can be called without a
 * rendering context. Heights depend on the global height_mode and on the tables the tally fills,
 * so those must be up to date before the geometry is made.
 */
#include "scene/scene.h"

#include <cmath>

#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/gl_check.h"
#include "scene/legend.h"
#include "scene/marks.h"
#include "scene/renderer.h"
#include "scene/shading.h"
#include "tally/compare.h"
#include "tally/tally.h"

namespace quorbel {

namespace {

constexpr float COLUMN_SIDE = 2.0f * COLUMN_HALF_SIDE;
constexpr float MAP_W = static_cast<float>(MAP_WIDTH);
constexpr float MAP_H = static_cast<float>(MAP_HEIGHT);

// The map quad: texture (0, 0) at scene (0, 0), the picture over the map.
constexpr SceneQuad MAP_QUAD{
    1.0f,
    {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}},
    {{0.0f, 0.0f, 0.0f}, {MAP_W, 0.0f, 0.0f}, {MAP_W, MAP_H, 0.0f}, {0.0f, MAP_H, 0.0f}},
};

// Colour and texture coordinate are current state that glVertex picks up, so both must be set
// before the vertex they belong to. One glColor3f therefore serves all four corners of a quad.
void emit_quads(std::span<const SceneQuad> quads) {
    glBegin(GL_QUADS);
    for (const SceneQuad& q : quads) {
        glColor3f(q.shade, q.shade, q.shade);
        for (int k = 0; k < 4; ++k) {
            glTexCoord2fv(q.texture[k]);
            glVertex3fv(q.vertex[k]);
        }
    }
    glEnd();
}

BuildListener listener_in_force = nullptr;

} // namespace

// Changing it alters nothing on screen by itself: the columns keep their heights until the next
// build_scene reads it.
HeightMode height_mode = HeightMode::count;

bool is_flagged(const UnitFigures& county, HeightMode mode) {
    return mode == HeightMode::share_of_base && county.flag == BaseFlag::too_small;
}

// In share mode 3 matches on a base of 12 give 3 * 100 / 12 = 25.0. Difference mode has no branch
// here; county_height deals with it before calling.
float column_height(std::uint16_t count, const UnitFigures& county, HeightMode mode) {
    if (is_flagged(county, mode)) return EMPTY_COLUMN_HEIGHT;
    if (count == 0) return EMPTY_COLUMN_HEIGHT;
    if (mode == HeightMode::count) return static_cast<float>(count);
    // The share of those who answered, in percentage points.
    return static_cast<float>(static_cast<double>(county.count) * 100.0 /
                              static_cast<double>(county.base));
}

// Difference mode takes its flag from `comparison`, which build_scene tallies only in that mode;
// the other modes go by `figures`.
bool county_flagged(unsigned row, HeightMode mode) {
    if (mode == HeightMode::difference) return comparison.county[row].flag == BaseFlag::too_small;
    return is_flagged(figures.county[row], mode);
}

float county_height(unsigned row, HeightMode mode) {
    if (mode != HeightMode::difference)
        return column_height(county_table[row].count, figures.county[row], mode);
    const UnitComparison& u = comparison.county[row];
    if (county_flagged(row, mode) || !was_tested(u) || u.difference == 0.0)
        return EMPTY_COLUMN_HEIGHT;
    // The sign is dropped because a height can't show it: -0.125 and 0.125 both stand 12.5 high.
    // build_scene darkens the cap for the negative one.
    return static_cast<float>(std::fabs(u.difference) * 100.0);
}

void set_build_listener(BuildListener listener) {
    listener_in_force = listener;
}

BuildListener build_listener() {
    return listener_in_force;
}

ColumnGeometry column_geometry(const CountyEntry& county) {
    return column_geometry(county, county.count == 0 ? EMPTY_COLUMN_HEIGHT
                                                     : static_cast<float>(county.count));
}

ColumnGeometry column_geometry(const CountyEntry& county, float height) {
    ColumnGeometry g{};
    const float x0 = static_cast<float>(county.map_x) - COLUMN_HALF_SIDE;
    const float y0 = static_cast<float>(county.map_y) - COLUMN_HALF_SIDE;
    const float x1 = x0 + COLUMN_SIDE;
    const float y1 = y0 + COLUMN_SIDE;
    // Counter-clockwise seen from above, the order COLUMN_SIDES indexes. A county at (100, 200)
    // gets x from 95 to 105 and y from 195 to 205.
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int k = 0; k < 4; ++k) {
        g.corner[k][0] = corners[k][0];
        g.corner[k][1] = corners[k][1];
        // Taken from the map position, so the cap carries roughly the piece of the picture that
        // the column covers.
        g.cap_texture[k][0] = corners[k][0] * CAP_TEXTURE_SCALE_X;
        g.cap_texture[k][1] = corners[k][1] * CAP_TEXTURE_SCALE_Y;
    }
    g.height = height;
    g.cap_shade = county.highlighted != 0 ? HIGHLIGHTED_CAP_SHADE : CAP_SHADE;
    return g;
}

void map_list_quads(std::span<const ColumnGeometry, 255> columns,
                    std::span<SceneQuad, MAP_LIST_QUADS> out) {
    out[0] = MAP_QUAD;
    // Quad 0 is the map, so a county's cap sits at the index of its own row.
    for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const ColumnGeometry& g = columns[row];
        SceneQuad& q = out[row];
        q.shade = g.cap_shade;
        for (int k = 0; k < 4; ++k) {
            q.texture[k][0] = g.cap_texture[k][0];
            q.texture[k][1] = g.cap_texture[k][1];
            q.vertex[k][0] = g.corner[k][0];
            q.vertex[k][1] = g.corner[k][1];
            q.vertex[k][2] = g.height;
        }
    }
}

void sides_list_quads(std::span<const ColumnGeometry, 255> columns,
                      std::span<SceneQuad, SIDES_LIST_QUADS> out) {
    std::size_t n = 0;
    for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const ColumnGeometry& g = columns[row];
        for (const ColumnSide& side : COLUMN_SIDES) {
            const float* a = g.corner[side.from];
            const float* b = g.corner[side.to];
            const float h = g.height;
            // The t coordinate runs to the height itself and the column texture repeats, so each
            // unit of height shows one white and dark band: a column of 7 has seven.
            out[n++] = SceneQuad{
                side.shade,
                {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, h}, {0.0f, h}},
                {{a[0], a[1], 0.0f}, {b[0], b[1], 0.0f}, {b[0], b[1], h}, {a[0], a[1], h}},
            };
        }
    }
}

void build_scene() {
    clear_counts();
    tally_records();
    tally_figures();
    if (height_mode == HeightMode::difference) tally_comparison();
    shade_map_texture();

    ColumnGeometry columns[LAST_COUNTY + 1]{};
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        columns[row] = column_geometry(county_table[row], county_height(row, height_mode));
        // Multiplied rather than assigned, so a highlighted county stays distinguishable: 0.5 *
        // 0.55 = 0.275 against 0.55 for a plain one.
        if (height_mode == HeightMode::difference && comparison.county[row].difference < 0.0)
            columns[row].cap_shade *= B_LARGER_CAP_SHADE;
    }
    static_assert(LAST_COUNTY + 1 == 255 && MAP_LIST_QUADS == 255);
    // Shared by both lists: the map list fills only the first 255 entries, and the sides later
    // overwrite them. Everything that needs the map's quads, compile_overlay_list included, must
    // run before sides_list_quads.
    SceneQuad quads[SIDES_LIST_QUADS];

    map_list_quads(columns, std::span<SceneQuad, MAP_LIST_QUADS>(quads, MAP_LIST_QUADS));
    // GL_COMPILE records without drawing and copies the vertex values, so the local array may be
    // reused once the list is ended.
    glNewList(MAP_LIST, GL_COMPILE);
    emit_quads(std::span<const SceneQuad>(quads, MAP_LIST_QUADS));
    glEndList();
    height_legend = make_height_legend(height_mode);
    compile_overlay_list(std::span<const SceneQuad>(quads, MAP_LIST_QUADS));

    sides_list_quads(columns, quads);
    glNewList(SIDES_LIST, GL_COMPILE);
    emit_quads(quads);
    glEndList();
    gl_succeeded("build_scene", "the map's columns");

    if (listener_in_force != nullptr) listener_in_force();
    redraw_chart();
    redraw_frame();
}

} // namespace quorbel
