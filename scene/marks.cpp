#include "scene/marks.h"

#include "scene/gl.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "survey/geography.h"
#include "tally/tally.h"

namespace quorbel {

namespace {

constexpr float PICKED_RING_WIDTH = 3.0f;
constexpr float PICKED_OUTLINE_WIDTH = 6.0f;
constexpr float HOVER_RING_WIDTH = 2.0f;
constexpr float FLAG_WIDTH = 2.0f;

bool mask_ready = false;
// Whether the map picture shows any pixel of each district's colour: a map
// without a district's area (another picture) dims nothing for it.
bool district_shown[DISTRICT_ROWS]{};

// The map quad and the caps once more, with the same vertices and texture
// coordinates as MAP_LIST, so that each lies at its own depth to the bit and
// finds under it the mask of the map it shows.
void map_and_caps(std::span<const SceneQuad> quads) {
    glBegin(GL_QUADS);
    for (const SceneQuad& q : quads) {
        for (int k = 0; k < 4; ++k) {
            glTexCoord2fv(q.texture[k]);
            glVertex3fv(q.vertex[k]);
        }
    }
    glEnd();
}

// Every pixel of the map and of the caps outside district d is multiplied by
// DIMMED_SHADE: where the mask's alpha is below d's and where it is above, in
// two passes, each only where the map or a cap is what shows (depth equal to
// its own), so the column sides keep their shades.
void dim_outside(unsigned d, std::span<const SceneQuad> map_quads) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, DISTRICT_MASK_TEXTURE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glEnable(GL_ALPHA_TEST);
    glColor4f(DIMMED_SHADE, DIMMED_SHADE, DIMMED_SHADE, 1.0f);
    const float at = static_cast<float>(d * MASK_STEP);
    const float half_step = MASK_STEP / 2.0f;
    glAlphaFunc(GL_LESS, (at - half_step) / 255.0f);
    map_and_caps(map_quads);
    glAlphaFunc(GL_GREATER, (at + half_step) / 255.0f);
    map_and_caps(map_quads);
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
}

void square_ring(float x, float y, float half, float z, float width, Colour c) {
    glLineWidth(width);
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_LINE_LOOP);
    glVertex3f(x - half, y - half, z);
    glVertex3f(x + half, y - half, z);
    glVertex3f(x + half, y + half, z);
    glVertex3f(x - half, y + half, z);
    glEnd();
}

void cross(float x, float y, float half, float z) {
    glVertex3f(x - half, y - half, z);
    glVertex3f(x + half, y + half, z);
    glVertex3f(x - half, y + half, z);
    glVertex3f(x + half, y - half, z);
}

// Crosses on the caps of the flagged counties, hidden by columns in front.
void flags() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glLineWidth(FLAG_WIDTH);
    glColor4f(FLAG_COLOUR.r, FLAG_COLOUR.g, FLAG_COLOUR.b, FLAG_COLOUR.a);
    glBegin(GL_LINES);
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        if (!is_flagged(base_tally.county[row], height_mode)) continue;
        cross(county_table[row].map_x, county_table[row].map_y, FLAG_HALF_SIDE,
              EMPTY_COLUMN_HEIGHT);
    }
    glEnd();
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
}

// A ring on the map, drawn over everything so no column hides it.
void county_ring(unsigned row, float half, float width, Colour c) {
    const auto x = static_cast<float>(county_table[row].map_x);
    const auto y = static_cast<float>(county_table[row].map_y);
    square_ring(x, y, half, 0.0f, width, c);
}

bool is_county(unsigned row) {
    return row >= FIRST_COUNTY && row <= LAST_COUNTY;
}

} // namespace

unsigned hovered_county = 0;

std::uint8_t district_of_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (std::uint8_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
        const MapColour& c = district_map_colours[d];
        if (c.r == r && c.g == g && c.b == b) return d;
    }
    return 0;
}

std::vector<std::uint8_t> district_mask(const ImageBuffer& picture) {
    const std::size_t n = static_cast<std::size_t>(picture.width) * picture.height;
    std::vector<std::uint8_t> mask(n, 0);
    if (picture.pixels == nullptr || picture.channels != 3) return mask;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = picture.pixels.get() + 3 * i;
        mask[i] = static_cast<std::uint8_t>(district_of_colour(p[0], p[1], p[2]) * MASK_STEP);
    }
    return mask;
}

std::vector<std::uint8_t> resample_mask(const std::vector<std::uint8_t>& mask, int width,
                                        int height, int to_width, int to_height) {
    std::vector<std::uint8_t> out;
    if (width <= 0 || height <= 0 || to_width <= 0 || to_height <= 0 ||
        mask.size() < static_cast<std::size_t>(width) * height)
        return out;
    out.resize(static_cast<std::size_t>(to_width) * to_height);
    for (int y = 0; y < to_height; ++y) {
        const std::size_t sy = static_cast<std::size_t>((static_cast<std::int64_t>(y) * 2 + 1) *
                                                        height / (2 * std::int64_t{to_height}));
        for (int x = 0; x < to_width; ++x) {
            const std::size_t sx = static_cast<std::size_t>((static_cast<std::int64_t>(x) * 2 + 1) *
                                                            width / (2 * std::int64_t{to_width}));
            out[static_cast<std::size_t>(y) * to_width + x] = mask[sy * width + sx];
        }
    }
    return out;
}

void make_district_mask(const ImageBuffer& picture, bool power_of_two, int max_side) {
    mask_ready = false;
    std::vector<std::uint8_t> mask = district_mask(picture);
    int w = picture.width, h = picture.height;
    if (power_of_two) {
        const int to_w = pow2_side(w, max_side), to_h = pow2_side(h, max_side);
        mask = resample_mask(mask, w, h, to_w, to_h);
        w = to_w;
        h = to_h;
    }
    if (mask.empty()) return;
    for (bool& shown : district_shown) shown = false;
    for (std::uint8_t value : mask) district_shown[value / MASK_STEP] = true;
    glBindTexture(GL_TEXTURE_2D, DISTRICT_MASK_TEXTURE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, mask.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // Nearest texels only: a blend of two districts' values is no district.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    mask_ready = true;
}

bool district_mask_ready() {
    return mask_ready;
}

bool district_on_map(unsigned district) {
    return mask_ready && district >= FIRST_DISTRICT && district <= LAST_DISTRICT &&
           district_shown[district];
}

unsigned highlighted_district() {
    if (is_county(picked_county) && county_table[picked_county].highlighted != 0)
        return county_table[picked_county].district;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        if (county_table[row].highlighted != 0) return county_table[row].district;
    }
    return 0;
}

void compile_overlay_list(std::span<const SceneQuad> map_quads) {
    glNewList(OVERLAY_LIST, GL_COMPILE);
    const unsigned d = highlighted_district();
    if (district_on_map(d)) dim_outside(d, map_quads);
    if (height_mode == HeightMode::share_of_base) flags();
    if (is_county(picked_county) && county_table[picked_county].highlighted != 0) {
        county_ring(picked_county, PICKED_RING_HALF_SIDE, PICKED_OUTLINE_WIDTH,
                    PICKED_RING_OUTLINE);
        county_ring(picked_county, PICKED_RING_HALF_SIDE, PICKED_RING_WIDTH, PICKED_RING_COLOUR);
    }
    glLineWidth(AXIS_LINE_WIDTH);
    glEndList();
}

void draw_marks() {
    glCallList(OVERLAY_LIST);
    if (is_county(hovered_county)) {
        county_ring(hovered_county, HOVER_RING_HALF_SIDE, HOVER_RING_WIDTH, HOVER_RING_COLOUR);
        glLineWidth(AXIS_LINE_WIDTH);
    }
}

void release_mark_objects() {
    const GLuint textures[] = {FONT_TEXTURE, DISTRICT_MASK_TEXTURE};
    glDeleteTextures(2, textures);
    glDeleteLists(OVERLAY_LIST, 1);
    forget_marks();
}

void forget_marks() {
    mask_ready = false;
    for (bool& shown : district_shown) shown = false;
}

void draw_flag_symbol(float x, float y, float half) {
    glLineWidth(FLAG_WIDTH);
    glColor4f(FLAG_COLOUR.r, FLAG_COLOUR.g, FLAG_COLOUR.b, FLAG_COLOUR.a);
    glBegin(GL_LINES);
    glVertex2f(x - half, y - half);
    glVertex2f(x + half, y + half);
    glVertex2f(x - half, y + half);
    glVertex2f(x + half, y - half);
    glEnd();
    glLineWidth(AXIS_LINE_WIDTH);
}

} // namespace quorbel
