/*
 * Finds the county under a window position by casting a ray from the eye onto the map plane z = 0.
 * pick_county has make_pick_ray build the ray from the camera in view_state, then passes it
 * through test_county row by row. The PickRay carries the best distance and row from one test to
 * the next, so it must be set up before the first test. The matrix functions multiply on the
 * right, so the operation written last acts on a point first.
 */
#include "view/picking.h"

#include <cmath>
#include <cstring>

#include "scene/frame.h"
#include "survey/geography.h"

namespace quorbel {

namespace {

constexpr double DEGREES_TO_RADIANS = 3.14159265358979323846 / 180.0;

// product = a * b, column-major, summed in single precision in the order
// OpenGL implementations use (row of a times column of b, left to right).
void mat4_multiply(float m[16], const float b[16]) {
    float a[16];
    // The product is written over m, so the left factor has to be read from a copy.
    std::memcpy(a, m, sizeof a);
    for (int r = 0; r < 4; ++r) {
        const float a0 = a[r], a1 = a[4 + r], a2 = a[8 + r], a3 = a[12 + r];
        for (int c = 0; c < 4; ++c) {
            m[4 * c + r] =
                a0 * b[4 * c] + a1 * b[4 * c + 1] + a2 * b[4 * c + 2] + a3 * b[4 * c + 3];
        }
    }
}

} // namespace

float vec3_dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float vec3_length(const Vec3& v) {
    return std::sqrt(vec3_dot(v, v));
}

void vec3_normalize(Vec3& v) {
    const float length = vec3_length(v);
    if (length == 0.0f) return;
    v.x /= length;
    v.y /= length;
    v.z /= length;
}

void transform_point(const float m[16], const Vec3& p, float w, Vec3& out) {
    // The copy lets out be the same object as p; otherwise y and z would be computed from an
    // already changed x.
    const Vec3 in = p;
    out.x = m[0] * in.x + m[4] * in.y + m[8] * in.z + m[12] * w;
    out.y = m[1] * in.x + m[5] * in.y + m[9] * in.z + m[13] * w;
    out.z = m[2] * in.x + m[6] * in.y + m[10] * in.z + m[14] * w;
}

void mat4_identity(float m[16]) {
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void mat4_translate(float m[16], float x, float y, float z) {
    // A translation changes only the last column, so the full product is not needed.
    for (int r = 0; r < 4; ++r) m[12 + r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

void mat4_scale(float m[16], float x, float y, float z) {
    for (int r = 0; r < 4; ++r) {
        m[r] *= x;
        m[4 + r] *= y;
        m[8 + r] *= z;
    }
}

void mat4_rotate(float m[16], float angle_degrees, float x, float y, float z) {
    // The angle in radians is rounded to single precision before its sine
    // and cosine, as OpenGL does: cos of 90 degrees is then -4.37e-8, not 0.
    const auto radians = static_cast<float>(angle_degrees * DEGREES_TO_RADIANS);
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    float r[16];
    mat4_identity(r);
    // r(row, column) at index 4 * column + row.
    if (y == 0.0f && z == 0.0f && x != 0.0f) {
        // Only the sign of a lone axis component matters, so these branches need no normalizing.
        const float sx = x < 0.0f ? -s : s;
        r[5] = c;
        r[10] = c;
        r[6] = sx;  // (2, 1)
        r[9] = -sx; // (1, 2)
    } else if (x == 0.0f && z == 0.0f && y != 0.0f) {
        const float sy = y < 0.0f ? -s : s;
        r[0] = c;
        r[10] = c;
        r[8] = sy;  // (0, 2)
        r[2] = -sy; // (2, 0)
    } else if (x == 0.0f && y == 0.0f && z != 0.0f) {
        const float sz = z < 0.0f ? -s : s;
        r[0] = c;
        r[5] = c;
        r[1] = sz;  // (1, 0)
        r[4] = -sz; // (0, 1)
    } else {
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length == 0.0f) return; // no axis: OpenGL leaves the matrix alone
        x /= length;
        y /= length;
        z /= length;
        const float t = 1.0f - c;
        r[0] = x * x * t + c;
        r[4] = x * y * t - z * s;
        r[8] = x * z * t + y * s;
        r[1] = y * x * t + z * s;
        r[5] = y * y * t + c;
        r[9] = y * z * t - x * s;
        r[2] = x * z * t - y * s;
        r[6] = y * z * t + x * s;
        r[10] = z * z * t + c;
    }
    mat4_multiply(m, r);
}

// A point is stretched in height, moved so that the target is the origin, turned by yaw, tilted by
// pitch and last pushed away by the zoom distance.
void scene_to_eye_matrix(const ViewState& view, float m[16]) {
    mat4_identity(m);
    mat4_translate(m, 0.0f, 0.0f, -view.zoom_distance);
    mat4_rotate(m, -view.pitch, 1.0f, 0.0f, 0.0f);
    mat4_rotate(m, -view.yaw, 0.0f, 0.0f, 1.0f);
    mat4_translate(m, -view.view_target.x, -view.view_target.y, -view.view_target.z);
    mat4_scale(m, 1.0f, 1.0f, HEIGHT_STRETCH);
}

// Undoes the steps of scene_to_eye_matrix in reverse order, so a change to one must be mirrored in
// the other. With pitch and yaw 0, zoom 500 and target (10, 20, 0), the eye-space origin lands at
// (10, 20, 500 / HEIGHT_STRETCH).
void eye_to_scene_matrix(const ViewState& view, float m[16]) {
    mat4_identity(m);
    mat4_scale(m, 1.0f, 1.0f, 1.0f / HEIGHT_STRETCH);
    mat4_translate(m, view.view_target.x, view.view_target.y, view.view_target.z);
    mat4_rotate(m, view.yaw, 0.0f, 0.0f, 1.0f);
    mat4_rotate(m, view.pitch, 1.0f, 0.0f, 0.0f);
    mat4_translate(m, 0.0f, 0.0f, view.zoom_distance);
}

void make_pick_ray(std::int16_t x, std::int16_t y, PickRay& ray) {
    const ViewState& v = view_state;
    float m[16];
    eye_to_scene_matrix(v, m);
    // The eye is the origin of eye space, so transforming zero gives its scene position.
    transform_point(m, Vec3{0.0f, 0.0f, 0.0f}, 1.0f, ray.origin);
    ray.best_distance = PICK_START_DISTANCE;
    ray.best_county = 0;
    // A drawing area under 2 pixels either way has no pixel spacing to map
    // positions with: the ray gets no direction and so meets no county.
    if (v.window_width < 2 || v.window_height < 2) {
        ray.direction = Vec3{0.0f, 0.0f, 0.0f};
        return;
    }
    const float aspect = static_cast<float>(v.window_width) / static_cast<float>(v.window_height);
    // Pixel 0 maps to -aspect and pixel width - 1 to +aspect; in a width of 801, x = 400 gives 0.
    // The row runs from 1 at the top to -1 at the bottom.
    const float px =
        2.0f * aspect * static_cast<float>(x) / static_cast<float>(v.window_width - 1) - aspect;
    const float py = 1.0f - 2.0f * static_cast<float>(y) / static_cast<float>(v.window_height - 1);
    Vec3 p{};
    transform_point(m, Vec3{px, py, PICK_NEAR_DEPTH}, 1.0f, p);
    ray.direction = Vec3{p.x - ray.origin.x, p.y - ray.origin.y, p.z - ray.origin.z};
    vec3_normalize(ray.direction);
}

void test_county(PickRay& ray, unsigned row) {
    if (row >= COUNTY_ROWS) return;
    const CountyEntry& county = county_table[row];
    const float cx = static_cast<float>(county.map_x);
    const float cy = static_cast<float>(county.map_y);
    const Vec3 normal{0.0f, 0.0f, 1.0f};
    const float d = -vec3_dot(normal, Vec3{cx, cy, 0.0f});
    const float denom = vec3_dot(normal, ray.direction);
    if (denom == 0.0f) return; // parallel to the map
    // With the normal along z and d zero, this is -origin.z / direction.z: an eye at height 500
    // looking straight down gives t = 500.
    const float t = -(vec3_dot(normal, ray.origin) + d) / denom;
    const float hx = ray.origin.x + t * ray.direction.x;
    const float hy = ray.origin.y + t * ray.direction.y;
    const float dist = std::sqrt((hx - cx) * (hx - cx) + (hy - cy) * (hy - cy));
    // A distance of exactly PICK_RADIUS still counts. On a tie the row tested first stays, so of
    // rows 7 and 12 both at 40, row 7 wins.
    if (dist <= PICK_RADIUS && dist < ray.best_distance) {
        ray.best_distance = dist;
        ray.best_county = static_cast<std::uint8_t>(row);
    }
}

bool pick_county(std::int16_t x, std::int16_t y, unsigned& row) {
    if (view_state.window_width < 2 || view_state.window_height < 2) return false;
    PickRay ray{};
    make_pick_ray(x, y, ray);
    for (unsigned i = FIRST_COUNTY; i <= LAST_COUNTY; ++i) test_county(ray, i);
    // The exact comparison works because the start value is stored unchanged and a hit replaces it
    // with at most PICK_RADIUS. best_county cannot tell a miss, as it merely stays 0.
    if (ray.best_distance == PICK_START_DISTANCE) return false;
    row = ray.best_county;
    return true;
}

} // namespace quorbel
