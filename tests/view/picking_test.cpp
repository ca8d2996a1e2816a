// County picking: the camera maths against OpenGL's own matrices, the rules
// of a pick, and picks at the pixels where the frame draws each county.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/scene.h"
#include "scene/view_state.h"
#include "tests/scene/scene_support.h"
#include "view/picking.h"

namespace quorbel::test {
namespace {

struct Pose {
    const char* what;
    float zoom, pitch, yaw;
    Vec3 target;
};
const Pose POSES[] = {
    {"start view", 2500, 0, 0, {941, 694, 0}},
    {"tilted and turned", 1800, 50, 30, {941, 694, 0}},
    {"tilted back, turned the other way, moved", 1500, -40, -120, {600, 900, 0}},
    {"nearly edge-on", 3000, 75, 170, {1200, 500, 0}},
    {"close, odd angles, target above the map", 300, 33.3f, -71.7f, {1000, 700, 12}},
};
// Poses at the ends of the ranges, for the matrices only: edge-on to the map
// every ground point lies on the horizon, where a pixel spans any distance.
const Pose LIMIT_POSES[] = {
    {"level, turned half round", 100, 90, -180, {941, 694, 0}},
    {"level from the other side", 5000, -90, 180, {0, 0, 0}},
};

// Puts the camera of `v` in pose `p`.
void set_pose(ViewState& v, const Pose& p) {
    v.zoom_distance = p.zoom;
    v.pitch = p.pitch;
    v.yaw = p.yaw;
    v.view_target = p.target;
}

void expect_matrix_near(const float* got, const float* want) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(got[i], want[i], 2e-6f * std::max(1.0f, std::fabs(want[i]))) << "element " << i;
    }
}

TEST(PickingMaths, CameraMatricesMatchOpenGL) {
    OffscreenContext gl;
    ASSERT_TRUE(gl.create(8, 8));
    glMatrixMode(GL_MODELVIEW);
    std::vector<Pose> poses(std::begin(POSES), std::end(POSES));
    poses.insert(poses.end(), std::begin(LIMIT_POSES), std::end(LIMIT_POSES));
    for (const Pose& p : poses) {
        SCOPED_TRACE(p.what);
        ViewState v = START_VIEW_STATE;
        set_pose(v, p);

        float mine[16], theirs[16];
        scene_to_eye_matrix(v, mine);
        glLoadIdentity();
        glTranslatef(0, 0, -v.zoom_distance);
        glRotatef(-v.pitch, 1, 0, 0);
        glRotatef(-v.yaw, 0, 0, 1);
        glTranslatef(-v.view_target.x, -v.view_target.y, -v.view_target.z);
        glScalef(1, 1, 4);
        glGetFloatv(GL_MODELVIEW_MATRIX, theirs);
        expect_matrix_near(mine, theirs);

        eye_to_scene_matrix(v, mine);
        glLoadIdentity();
        glScalef(1, 1, 0.25f);
        glTranslatef(v.view_target.x, v.view_target.y, v.view_target.z);
        glRotatef(v.yaw, 0, 0, 1);
        glRotatef(v.pitch, 1, 0, 0);
        glTranslatef(0, 0, v.zoom_distance);
        glGetFloatv(GL_MODELVIEW_MATRIX, theirs);
        expect_matrix_near(mine, theirs);
    }
    // A rotation about a slanted axis and a scale on a non-identity matrix.
    float mine[16], theirs[16];
    mat4_identity(mine);
    mat4_translate(mine, 3, -4, 5);
    mat4_rotate(mine, 33, 1, 2, 3);
    mat4_scale(mine, 2, 0.5f, -1);
    mat4_rotate(mine, -71, 0, -1, 0);
    glLoadIdentity();
    glTranslatef(3, -4, 5);
    glRotatef(33, 1, 2, 3);
    glScalef(2, 0.5f, -1);
    glRotatef(-71, 0, -1, 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, theirs);
    expect_matrix_near(mine, theirs);
}

TEST(PickingMaths, EyeToSceneUndoesTheFrameTransform) {
    for (const Pose& p : POSES) {
        ViewState v = START_VIEW_STATE;
        set_pose(v, p);
        float forward[16], back[16];
        scene_to_eye_matrix(v, forward);
        eye_to_scene_matrix(v, back);
        Vec3 q{};
        transform_point(forward, Vec3{1234, 567, 8}, 1, q);
        transform_point(back, q, 1, q); // output may be the input
        EXPECT_NEAR(q.x, 1234, 0.01f) << p.what;
        EXPECT_NEAR(q.y, 567, 0.01f) << p.what;
        EXPECT_NEAR(q.z, 8, 0.01f) << p.what;
    }
}

TEST(PickingMaths, VectorHelpers) {
    Vec3 v{3, 0, 4};
    EXPECT_EQ(vec3_dot(v, Vec3{1, 2, 3}), 15.0f);
    EXPECT_EQ(vec3_length(v), 5.0f);
    vec3_normalize(v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    Vec3 zero{0, 0, 0};
    vec3_normalize(zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_FALSE(std::isnan(zero.y));
    // w = 0 leaves the translation out; the fourth row is never used.
    float m[16];
    mat4_identity(m);
    m[12] = 100;
    m[3] = m[7] = m[11] = 55;
    Vec3 out{};
    transform_point(m, Vec3{1, 2, 3}, 0, out);
    EXPECT_EQ(out.x, 1.0f);
    transform_point(m, Vec3{1, 2, 3}, 1, out);
    EXPECT_EQ(out.x, 101.0f);
    EXPECT_EQ(out.z, 3.0f);
}

// Picks without OpenGL: the window size is set directly.
class PickingRules : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = std::make_unique<SavedState>();
        view_state = START_VIEW_STATE;
        view_state.window_width = 1025; // centre pixel (512, 384)
        view_state.window_height = 769;
        park_counties(100, 100); // far from the centre
    }
    void TearDown() override { saved_.reset(); }
    static void place(unsigned row, std::uint16_t x, std::uint16_t y) {
        county_table[row].map_x = x;
        county_table[row].map_y = y;
    }
    std::unique_ptr<SavedState> saved_;
};

TEST_F(PickingRules, StartViewCentreLooksStraightDownAtTheMapCentre) {
    PickRay ray{};
    make_pick_ray(512, 384, ray);
    EXPECT_FLOAT_EQ(ray.origin.x, 941);
    EXPECT_FLOAT_EQ(ray.origin.y, 694);
    EXPECT_FLOAT_EQ(ray.origin.z, 625);
    EXPECT_NEAR(ray.direction.x, 0, 1e-7);
    EXPECT_NEAR(ray.direction.y, 0, 1e-7);
    EXPECT_FLOAT_EQ(ray.direction.z, -1);
    EXPECT_EQ(ray.best_distance, 1.0e30f);
    EXPECT_EQ(ray.best_county, 0);

    place(17, 950, 700); // 10.8 from the centre
    place(3, 930, 680);  // 17.8
    unsigned row = 0;
    ASSERT_TRUE(pick_county(512, 384, row));
    EXPECT_EQ(row, 17u);
}

TEST_F(PickingRules, EdgesOfTheWindowMapToTheEdgesOfTheFrustum) {
    // 1250 units from bottom to top at the start distance; left edge at
    // -aspect of the near plane.
    PickRay ray{};
    make_pick_ray(0, 0, ray);
    const float aspect = 1025.0f / 769.0f;
    const float t = -ray.origin.z / ray.direction.z;
    EXPECT_NEAR(ray.origin.x + t * ray.direction.x, 941 - 625 * aspect, 0.05);
    EXPECT_NEAR(ray.origin.y + t * ray.direction.y, 694 + 625, 0.05);
    make_pick_ray(1024, 768, ray);
    EXPECT_NEAR(ray.origin.x + t * ray.direction.x, 941 + 625 * aspect, 0.05);
    EXPECT_NEAR(ray.origin.y + t * ray.direction.y, 694 - 625, 0.05);
}

TEST_F(PickingRules, TiesGoToTheLowerRow) {
    struct Row {
        const char* what;
        unsigned a, b; // rows placed left and right of the centre, 20 away each
    };
    const Row rows[] = {{"lower row on the left", 5, 9}, {"lower row on the right", 9, 5}};
    for (const Row& r : rows) {
        park_counties(100, 100);
        place(r.a, 921, 694);
        place(r.b, 961, 694);
        unsigned row = 0;
        ASSERT_TRUE(pick_county(512, 384, row)) << r.what;
        EXPECT_EQ(row, 5u) << r.what;
    }
}

TEST_F(PickingRules, PickRadiusIsOneHundredInclusive) {
    place(40, 1041, 694); // exactly 100 from the centre
    unsigned row = 0;
    ASSERT_TRUE(pick_county(512, 384, row));
    EXPECT_EQ(row, 40u);

    // The hit point moved 0.01 further away: 100.01 does not pick.
    PickRay ray{Vec3{940.99f, 694, 625}, Vec3{0, 0, -1}, PICK_START_DISTANCE, 0};
    test_county(ray, 40);
    EXPECT_EQ(ray.best_distance, PICK_START_DISTANCE);
    EXPECT_EQ(ray.best_county, 0);
    ray.origin.x = 941.0f;
    test_county(ray, 40);
    EXPECT_EQ(ray.best_distance, 100.0f);
    EXPECT_EQ(ray.best_county, 40);
    // A later county no nearer does not replace it.
    place(41, 841, 694);
    test_county(ray, 41);
    EXPECT_EQ(ray.best_county, 40);
}

TEST_F(PickingRules, NothingWithinReachPicksNothing) {
    park_counties(941, 694);
    unsigned row = 77;
    // The top-left corner is about 1000 units from the centre.
    EXPECT_FALSE(pick_county(0, 0, row));
    EXPECT_EQ(row, 77u) << "the out-parameter stays untouched";
    // Rows 0 and 255 are never picked.
    park_counties(100, 100);
    county_table[0].map_x = county_table[255].map_x = 941;
    county_table[0].map_y = county_table[255].map_y = 694;
    EXPECT_FALSE(pick_county(512, 384, row));
}

TEST_F(PickingRules, DrawingAreaUnderTwoPixelsPicksNothing) {
    park_counties(941, 694); // a county under every position
    struct Row {
        std::int16_t w, h;
        const char* what;
    };
    const Row rows[] = {{1, 769, "1 pixel wide"},
                        {1025, 1, "1 pixel high"},
                        {1, 1, "1 x 1"},
                        {0, 0, "before the first size report"}};
    for (const Row& r : rows) {
        view_state.window_width = r.w;
        view_state.window_height = r.h;
        unsigned row = 77;
        EXPECT_FALSE(pick_county(0, 0, row)) << r.what;
        EXPECT_EQ(row, 77u) << r.what;
    }
    // In 2 x 2 every position is a corner of the view: (1, 1) is the
    // bottom-right one, 625 units right of and below the centre.
    view_state.window_width = 2;
    view_state.window_height = 2;
    place(12, 941 + 625, 694 - 625);
    unsigned row = 0;
    EXPECT_TRUE(pick_county(1, 1, row)) << "2 x 2 is enough";
    EXPECT_EQ(row, 12u);
}

// The target goes home and a chart dragged away comes back to its place;
// the zoom and the angles stay.
TEST(PickingViewState, DefaultLocationMovesTheTargetAndTheChartBack) {
    SavedState saved;
    view_state = START_VIEW_STATE;
    view_state.view_target = Vec3{300, 200, 5};
    view_state.zoom_distance = 900;
    view_state.pitch = 12;
    view_state.yaw = -40;
    view_state.chart_offset_x = 7;
    view_state.chart_offset_y = -300;
    default_location();
    EXPECT_EQ(view_state.view_target.x, 941.0f);
    EXPECT_EQ(view_state.view_target.y, 694.0f);
    EXPECT_EQ(view_state.view_target.z, 0.0f);
    EXPECT_EQ(view_state.zoom_distance, 900.0f);
    EXPECT_EQ(view_state.pitch, 12.0f);
    EXPECT_EQ(view_state.yaw, -40.0f);
    EXPECT_EQ(view_state.chart_offset_x, 0);
    EXPECT_EQ(view_state.chart_offset_y, 0);
    EXPECT_EQ(view_state.axis_origin.x, 941.0f);
}

// For several camera poses, each county centre the frame draws inside the
// window is projected with OpenGL's own matrices to the pixel where it
// appears; a pick there gives that county.
class PickingFrame : public SceneGl {};

bool table_is_filled() {
    std::set<std::pair<int, int>> seen;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        if (county_table[row].map_x == 0) return false;
        seen.insert({county_table[row].map_x, county_table[row].map_y});
    }
    return seen.size() == LAST_COUNTY;
}

TEST_F(PickingFrame, PickAtTheDrawnCentreOfEachCountyGivesThatCounty) {
    ASSERT_TRUE(table_is_filled()) << "the committed county table places every county apart";
    start_renderer();
    int picks = 0;
    for (const Pose& p : POSES) {
        SCOPED_TRACE(p.what);
        set_pose(view_state, p);
        draw_frame();
        for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
            double nx = 0, ny = 0;
            if (!ndc_of(county_table[row].map_x, county_table[row].map_y, 0, nx, ny)) continue;
            if (std::fabs(nx) > 0.98 || std::fabs(ny) > 0.98) continue;
            // Client positions as a pick reads them: x = 0 at the left edge,
            // width - 1 at the right, y = 0 at the top.
            const auto x = static_cast<std::int16_t>(std::lround((nx + 1) / 2 * (width_ - 1)));
            const auto y = static_cast<std::int16_t>(std::lround((1 - ny) / 2 * (height_ - 1)));
            unsigned picked = 0;
            ASSERT_TRUE(pick_county(x, y, picked)) << "row " << row;
            if (picked != row) {
                // Only a county at the same distance from the hit point may win.
                PickRay ray{};
                make_pick_ray(x, y, ray);
                PickRay alone = ray;
                test_county(alone, row);
                EXPECT_NEAR(alone.best_distance, ray.best_distance, 0.0f);
                test_county(ray, picked);
                EXPECT_NEAR(alone.best_distance, ray.best_distance, 1e-3f)
                    << "row " << row << " picked as " << picked;
            }
            ++picks;
        }
    }
    EXPECT_GT(picks, 500) << "most counties are in view in most poses";
}

} // namespace
} // namespace quorbel::test
