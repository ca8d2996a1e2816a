// County picking: which county lies nearest to where the line of sight under
// a window position meets the map plane; and the camera maths it uses,
// plain single-precision C++ reproducing glTranslatef, glRotatef and
// glScalef, so a pick needs no OpenGL.
//
// Owns no state; reads view_state and county_table.
#pragma once

#include <cstdint>

#include "scene/view_state.h"

namespace quorbel {

// A matrix is 16 floats, column-major as OpenGL keeps it: element (row r,
// column c) at index 4c + r.
inline constexpr float PICK_RADIUS = 100.0f;
inline constexpr float PICK_START_DISTANCE = 1.0e30f;
inline constexpr float PICK_NEAR_DEPTH = -4.00001f;

float vec3_dot(const Vec3& a, const Vec3& b);
float vec3_length(const Vec3& v);
// Divides by the length when it is not 0; a zero vector stays as it is.
void vec3_normalize(Vec3& v);

// out = rows 0 to 2 of m times (p.x, p.y, p.z, w); no division. out may be p.
void transform_point(const float m[16], const Vec3& p, float w, Vec3& out);

// The matrix operations as OpenGL applies them to the current matrix m
// (m = m * op), in single precision.
void mat4_identity(float m[16]);
void mat4_translate(float m[16], float x, float y, float z);
void mat4_rotate(float m[16], float angle_degrees, float x, float y, float z);
void mat4_scale(float m[16], float x, float y, float z);

// The frame's model-view matrix for `view`: T(0, 0, -zoom) Rx(-pitch)
// Rz(-yaw) T(-target) S(1, 1, HEIGHT_STRETCH).
void scene_to_eye_matrix(const ViewState& view, float m[16]);
// Its inverse as the pick builds it: S(1, 1, 1 / HEIGHT_STRETCH) T(target)
// Rz(yaw) Rx(pitch) T(0, 0, zoom).
void eye_to_scene_matrix(const ViewState& view, float m[16]);

struct PickRay {
    Vec3 origin;              // the eye, scene coordinates
    Vec3 direction;           // unit vector from the eye through the position
    float best_distance;      // nearest county centre so far; starts at 1.0e30
    std::uint8_t best_county; // its row; starts at 0
};

// The ray through client position (x, y) (origin top left, y down) for
// view_state's camera and drawing-area size.
void make_pick_ray(std::int16_t x, std::int16_t y, PickRay& ray);

// Takes county `row` as the new best when the ray meets the map plane at
// most PICK_RADIUS from its centre and strictly nearer than the best so far.
void test_county(PickRay& ray, unsigned row);

// Tests rows 1 to 254 in order; true with `row` set when a county lies
// within reach, false (row untouched) otherwise, and always false in a
// drawing area less than 2 pixels wide or high.
bool pick_county(std::int16_t x, std::int16_t y, unsigned& row);

} // namespace quorbel
