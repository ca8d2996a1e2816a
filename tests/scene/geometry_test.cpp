// The scene geometry as the display lists receive it, without OpenGL.
#include <gtest/gtest.h>

#include <vector>

#include "scene/frame.h"
#include "scene/scene.h"

namespace quorbel {
namespace {

// Checks the scene's geometry functions on plain numbers, with no OpenGL context. County entries
// built here go through column_geometry, which gives the four ground corners, height, cap texture
// and shade of a column; the list builders then turn a table of 255 columns into quads. Table row
// 0 is never emitted: the map list uses its first slot for the map itself, and the side list
// starts at row 1. The free-rectangle test stands apart and needs none of this.
CountyEntry county_at(std::uint16_t x, std::uint16_t y, std::uint16_t count, std::uint8_t lit) {
    CountyEntry c{};
    c.map_x = x;
    c.map_y = y;
    c.count = count;
    c.highlighted = lit;
    return c;
}

// The part of the drawing area the panels over it leave free, one row per
// arrangement.
TEST(SceneGeometry, TheLargestRectangleThePanelsLeaveFree) {
    // Rectangles are x, y, width, height with y growing downwards. The largest area wins: with the
    // top strip and the left column, 750 x 600 beats the 200 x 700 band at the right and the 1000
    // x 100 band below. A panel in the middle leaves two equal halves, and the left one is
    // expected. Parts outside the area count for nothing, so a panel from -50, 300 wide, covers up
    // to 250. When nothing is free the whole area comes back, not an empty rectangle.
    const struct {
        const char* what;
        std::vector<AreaRect> covering;
        AreaRect free;
    } cases[] = {
        {"no panel", {}, {0, 0, 1000, 700}},
        {"the top strip and the left column",
         {{0, 0, 800, 100}, {0, 100, 250, 500}},
         {250, 100, 750, 600}},
        {"the strip across the whole top", {{0, 0, 1000, 120}}, {0, 120, 1000, 580}},
        {"the Info panel at the bottom as well",
         {{0, 0, 800, 100}, {0, 100, 250, 500}, {250, 550, 400, 150}},
         {250, 100, 750, 450}},
        {"a panel moved to the middle", {{400, 0, 200, 700}}, {0, 0, 400, 700}},
        {"a panel partly outside", {{-50, -20, 300, 720}}, {250, 0, 750, 700}},
        {"everything covered", {{0, 0, 1000, 700}}, {0, 0, 1000, 700}},
        {"an empty panel rectangle", {{10, 10, 0, 0}}, {0, 0, 1000, 700}},
    };
    for (const auto& c : cases) {
        const AreaRect r = largest_free_rect(1000, 700, c.covering);
        EXPECT_EQ(r.x, c.free.x) << c.what;
        EXPECT_EQ(r.y, c.free.y) << c.what;
        EXPECT_EQ(r.width, c.free.width) << c.what;
        EXPECT_EQ(r.height, c.free.height) << c.what;
    }
}

TEST(SceneGeometry, ColumnCornersHeightAndShade) {
    struct Row {
        const char* what;
        CountyEntry county;
        float x0, y0;
        float height;
        float shade;
    };
    // The footprint reaches 5 to each side of the position: 941 gives 936 to 946. A count of 0
    // still gets a height of 0.1, and the highlight changes the shade but not the height. The
    // values compare exactly because whole numbers of this size, 65535 included, have an exact
    // float form.
    const Row rows[] = {
        {"a 10 x 10 square centred on the position", county_at(941, 694, 7, 0), 936, 689, 7, 1.0f},
        {"no matches: a thin column of 0.1", county_at(500, 300, 0, 0), 495, 295, 0.1f, 1.0f},
        {"highlighted cap at half shade", county_at(500, 300, 3, 1), 495, 295, 3, 0.5f},
        {"highlighted with no matches", county_at(200, 60, 0, 1), 195, 55, 0.1f, 0.5f},
        {"near the edge: corners beyond the map are kept", county_at(3, 2, 1, 0), -2, -3, 1, 1.0f},
        {"the largest count", county_at(1761, 1360, 65535, 0), 1756, 1355, 65535, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ColumnGeometry g = column_geometry(row.county);
        // Corners run around the footprint from low x, low y. The side quads pick their edges by
        // these indices, so another order here would move every side.
        const float expected[4][2] = {{row.x0, row.y0},
                                      {row.x0 + 10, row.y0},
                                      {row.x0 + 10, row.y0 + 10},
                                      {row.x0, row.y0 + 10}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(g.corner[k][0], expected[k][0]) << "corner " << k;
            EXPECT_EQ(g.corner[k][1], expected[k][1]) << "corner " << k;
            // The cap shows the picture under its footprint: the corner over
            // one less than the map's sides.
            EXPECT_FLOAT_EQ(g.cap_texture[k][0], expected[k][0] / 1881.0f);
            // The quotient is compared within a few float steps, since its last bits depend on how
            // the division is done: 936 / 1881 is about 0.4976.
            EXPECT_FLOAT_EQ(g.cap_texture[k][1], expected[k][1] / 1387.0f);
        }
        EXPECT_EQ(g.height, row.height);
        EXPECT_EQ(g.cap_shade, row.shade);
    }
}

// The input table and both output lists for one build. The table index is the county row. The
// quads do not follow later changes to the columns, so a test fills the table first and then calls
// build().
struct Lists {
    std::vector<ColumnGeometry> columns = std::vector<ColumnGeometry>(255);
    std::vector<SceneQuad> map = std::vector<SceneQuad>(MAP_LIST_QUADS);
    std::vector<SceneQuad> sides = std::vector<SceneQuad>(SIDES_LIST_QUADS);
    void build() {
        // The spans carry their length in the type, so the vectors must keep exactly these sizes;
        // a shorter one would be read or written past its end.
        map_list_quads(std::span<const ColumnGeometry, 255>(columns.data(), 255),
                       std::span<SceneQuad, MAP_LIST_QUADS>(map.data(), MAP_LIST_QUADS));
        sides_list_quads(std::span<const ColumnGeometry, 255>(columns.data(), 255),
                         std::span<SceneQuad, SIDES_LIST_QUADS>(sides.data(), SIDES_LIST_QUADS));
    }
};

TEST(SceneGeometry, MapListIsTheMapQuadThenOneCapPerCounty) {
    Lists lists;
    // Row 0 gets a column of its own here to show it is never emitted.
    lists.columns[0] = column_geometry(county_at(900, 900, 40, 0));
    // Each row gets its own x, from 106 to 1624, so a cap stored one slot off is noticed. Counts
    // cycle through 0 to 3, which puts the 0.1 height in every fourth row, and only row 9 is
    // highlighted.
    for (unsigned row = 1; row <= 254; ++row) {
        lists.columns[row] =
            column_geometry(county_at(static_cast<std::uint16_t>(100 + 6 * row), 400,
                                      static_cast<std::uint16_t>(row % 4), row == 9));
    }
    lists.build();

    const SceneQuad& map = lists.map[0];
    EXPECT_EQ(map.shade, 1.0f);
    // The map quad has the full 1882 x 1388 size, while cap textures divide by one less.
    const float map_vertices[4][3] = {{0, 0, 0}, {1882, 0, 0}, {1882, 1388, 0}, {0, 1388, 0}};
    const float map_texture[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(map.vertex[k][i], map_vertices[k][i]);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(map.texture[k][i], map_texture[k][i]);
    }
    for (unsigned row = 1; row <= 254; ++row) {
        SCOPED_TRACE(row);
        // The map quad holds slot 0, so a cap's slot equals its county row.
        const SceneQuad& cap = lists.map[row];
        const ColumnGeometry& g = lists.columns[row];
        EXPECT_EQ(cap.shade, row == 9 ? 0.5f : 1.0f);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(cap.vertex[k][0], g.corner[k][0]);
            EXPECT_EQ(cap.vertex[k][1], g.corner[k][1]);
            EXPECT_EQ(cap.vertex[k][2], row % 4 == 0 ? 0.1f : static_cast<float>(row % 4));
            EXPECT_EQ(cap.texture[k][0], g.cap_texture[k][0]);
            EXPECT_EQ(cap.texture[k][1], g.cap_texture[k][1]);
        }
    }
}

TEST(SceneGeometry, SidesRunFootToTopWithTheirShades) {
    Lists lists;
    for (unsigned row = 1; row <= 254; ++row) {
        lists.columns[row] =
            column_geometry(county_at(static_cast<std::uint16_t>(100 + 6 * row), 700, 3, 0));
    }
    // Replaces one ordinary row by a highlighted one without matches: its sides must keep their
    // usual shades, as only the cap is dimmed, and end at 0.1.
    lists.columns[200] = column_geometry(county_at(1000, 500, 0, 1));
    lists.build();

    struct Side {
        const char* what;
        int from, to;
        float shade;
    };
    // The last side runs from corner 3 back to 0 and closes the column.
    const Side sides[] = {{"side 1 along y - 5", 0, 1, 0.9f},
                          {"side 2 along x + 5", 1, 2, 0.93f},
                          {"side 3 along y + 5", 2, 3, 0.96f},
                          {"side 4 along x - 5", 3, 0, 0.99f}};
    // The first, an inner and the last row, whose sides start at slots 0, 796 and 1012.
    for (unsigned row : {1u, 200u, 254u}) {
        const ColumnGeometry& g = lists.columns[row];
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", " << sides[s].what);
            const SceneQuad& q = lists.sides[(row - 1) * 4 + s];
            const float* a = g.corner[sides[s].from];
            const float* b = g.corner[sides[s].to];
            const float h = g.height;
            EXPECT_EQ(q.shade, sides[s].shade);
            const float vertices[4][3] = {
                {a[0], a[1], 0}, {b[0], b[1], 0}, {b[0], b[1], h}, {a[0], a[1], h}};
            // The second texture coordinate runs up to the height, not to 1: a column of height 3
            // ends at 3.
            const float texture[4][2] = {{0, 0}, {1, 0}, {1, h}, {0, h}};
            for (int k = 0; k < 4; ++k) {
                for (int i = 0; i < 3; ++i) EXPECT_EQ(q.vertex[k][i], vertices[k][i]);
                for (int i = 0; i < 2; ++i) EXPECT_EQ(q.texture[k][i], texture[k][i]);
            }
        }
    }
    // The loop takes the expected top from the same column, so the small height needs its own
    // check.
    EXPECT_EQ(lists.columns[200].height, 0.1f);
}

} // namespace
} // namespace quorbel
