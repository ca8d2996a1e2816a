#include "scene/marks.h"

#include <cstring>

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
// The mask made with the map and not yet uploaded, with its sides.
std::vector<std::uint8_t> pending_mask;
int pending_width = 0;
int pending_height = 0;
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

// The district colours by a hash of the colour, so that a pixel's colour
// is found, or found to be no district's, mostly with one compare instead
// of a search of all ten. Open addressing: a colour whose slot is taken
// goes to the next free one, and a look-up walks on to the first empty slot.
struct ColourIndex {
    static constexpr std::uint32_t EMPTY = 0xFFFFFFFFu; // no 24-bit colour
    std::uint32_t colour[256];
    std::uint8_t district_at[256];

    static unsigned slot(std::uint32_t colour) { return (colour * 0x9E3779B1u) >> 24; }

    // The district of a colour (red in the low byte, then green, blue), as
    // district_of_colour gives it.
    std::uint8_t district(std::uint32_t c) const {
        for (unsigned s = slot(c); colour[s] != EMPTY; s = (s + 1) & 255u) {
            if (colour[s] == c) return district_at[s];
        }
        return 0;
    }
};

ColourIndex make_colour_index() {
    ColourIndex index{};
    for (std::uint32_t& c : index.colour) c = ColourIndex::EMPTY;
    for (std::uint8_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
        const MapColour& m = district_map_colours[d];
        const std::uint32_t c = m.r | (std::uint32_t{m.g} << 8) | (std::uint32_t{m.b} << 16);
        unsigned s = ColourIndex::slot(c);
        while (index.colour[s] != ColourIndex::EMPTY && index.colour[s] != c) s = (s + 1) & 255u;
        // A colour two districts share stays the first one's, as the search
        // finds it.
        if (index.colour[s] == ColourIndex::EMPTY) {
            index.colour[s] = c;
            index.district_at[s] = d;
        }
    }
    return index;
}

// The kept mask into DISTRICT_MASK_TEXTURE, once; outside any display list
// (a list being compiled would keep the upload instead of doing it).
void upload_pending_mask() {
    if (pending_mask.empty()) return;
    glBindTexture(GL_TEXTURE_2D, DISTRICT_MASK_TEXTURE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, pending_width, pending_height, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, pending_mask.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // Nearest texels only: a blend of two districts' values is no district.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::vector<std::uint8_t>().swap(pending_mask);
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
    const ColourIndex index = make_colour_index();
    // A district map is mostly wide fills: sixteen pixels (48 bytes) at a
    // time are of one colour when every byte equals the one three bytes on
    // (six overlapping 8-byte compares cover bytes 0 to 44 against 3 to 47),
    // and such a block takes one value. The pixels of the other blocks
    // (borders, labels, their blends) are looked up one by one.
    constexpr std::size_t BLOCK = 16;
    const auto word = [](const std::uint8_t* q) {
        std::uint64_t v;
        std::memcpy(&v, q, sizeof v);
        return v;
    };
    const auto value_at = [&index](const std::uint8_t* px) {
        return static_cast<std::uint8_t>(
            index.district(px[0] | (std::uint32_t{px[1]} << 8) | (std::uint32_t{px[2]} << 16)) *
            MASK_STEP);
    };
    const std::uint8_t* p = picture.pixels.get();
    std::size_t i = 0;
    for (; i + BLOCK <= n; i += BLOCK, p += 3 * BLOCK) {
        const std::uint64_t differ = (word(p) ^ word(p + 3)) | (word(p + 8) ^ word(p + 11)) |
                                     (word(p + 16) ^ word(p + 19)) | (word(p + 24) ^ word(p + 27)) |
                                     (word(p + 32) ^ word(p + 35)) | (word(p + 37) ^ word(p + 40));
        if (differ == 0) {
            std::memset(mask.data() + i, value_at(p), BLOCK);
            continue;
        }
        for (std::size_t k = 0; k < BLOCK; ++k) mask[i + k] = value_at(p + 3 * k);
    }
    for (; i < n; ++i, p += 3) mask[i] = value_at(p);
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
    make_district_mask(district_mask(picture), picture.width, picture.height, power_of_two,
                       max_side);
}

void make_district_mask(std::vector<std::uint8_t> mask, int width, int height, bool power_of_two,
                        int max_side) {
    mask_ready = false;
    pending_mask.clear();
    int w = width, h = height;
    if (power_of_two) {
        const int to_w = pow2_side(w, max_side), to_h = pow2_side(h, max_side);
        mask = resample_mask(mask, w, h, to_w, to_h);
        w = to_w;
        h = to_h;
    }
    if (mask.empty() || mask.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        return;
    for (bool& shown : district_shown) shown = false;
    // Eight values at a time: a word like the one before it shows no
    // district that one did not.
    std::uint64_t last = 0;
    std::size_t i = 0;
    for (; i + 8 <= mask.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, mask.data() + i, sizeof word);
        if (i > 0 && word == last) continue;
        last = word;
        for (std::size_t k = 0; k < 8; ++k) district_shown[mask[i + k] / MASK_STEP] = true;
    }
    for (; i < mask.size(); ++i) district_shown[mask[i] / MASK_STEP] = true;
    pending_mask = std::move(mask);
    pending_width = w;
    pending_height = h;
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
    const unsigned d = highlighted_district();
    if (district_on_map(d)) upload_pending_mask();
    glNewList(OVERLAY_LIST, GL_COMPILE);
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
    std::vector<std::uint8_t>().swap(pending_mask);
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
