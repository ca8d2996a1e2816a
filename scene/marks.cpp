#include "scene/marks.h"

#include <cstring>

#include "scene/gl.h"
#include "scene/gl_check.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scene/view_state.h"
#include "survey/geography.h"
#include "tally/tally.h"

namespace quorbel {

namespace {

constexpr float PICKED_RING_WIDTH = 3.0f;
constexpr float PICKED_OUTLINE_WIDTH = 6.0f;
constexpr float HOVER_RING_WIDTH = 2.0f;
constexpr float FLAG_WIDTH = 2.0f;
constexpr float SMALL_MARK_WIDTH = 1.5f;
constexpr float LEAN_MARK_WIDTH = 3.0f;
constexpr float LEAN_EDGE = 3.0f;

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
    // The result is the pixel already there times the source colour: at 0.45 a channel of 200
    // becomes 90.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glEnable(GL_ALPHA_TEST);
    glColor4f(DIMMED_SHADE, DIMMED_SHADE, DIMMED_SHADE, 1.0f);
    const float at = static_cast<float>(d * MASK_STEP);
    // For d = 3 the mask holds 60: the first pass takes alpha below 50, the second above 70. So 60
    // passes neither, while 40 and 80 pass one test each and are not darkened twice.
    const float half_step = MASK_STEP / 2.0f;
    glAlphaFunc(GL_LESS, (at - half_step) / 255.0f);
    map_and_caps(map_quads);
    glAlphaFunc(GL_GREATER, (at + half_step) / 255.0f);
    map_and_caps(map_quads);
    // State set in a display list outlasts the call, so the tests and blending are put back;
    // flags() therefore enables the depth test again for itself.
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
    glLineWidth(width * drawing_scale); // as wide to the eye on a HiDPI screen
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_LINE_LOOP);
    glVertex3f(x - half, y - half, z);
    glVertex3f(x + half, y - half, z);
    glVertex3f(x + half, y + half, z);
    glVertex3f(x - half, y + half, z);
    glEnd();
}

// Where a mark stands: a county's position and its cap's height.
struct MarkAt {
    float x, y, z;
};

// One mark's symbols at every place, in one batch of lines.
void marks(MarkKind kind, const std::vector<MarkAt>& at, float half, float width, Colour c) {
    if (at.empty()) return;
    glLineWidth(width * drawing_scale);
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_LINES);
    for (const MarkAt& m : at) {
        for (const MarkPoint& p : mark_lines(kind, m.x, m.y, half, 1.0f)) glVertex3f(p.x, p.y, m.z);
    }
    glEnd();
}

// The marks of share mode on the counties' caps (the crosses on the map,
// where a flagged county's column is flat), hidden by columns in front;
// each kind in one batch, so a rebuild compiles a handful of batches
// rather than one a county.
void share_marks() {
    std::vector<MarkAt> too_small, small, above, below;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const CountyMarks m = county_marks_at(row, height_mode);
        const MarkAt at{static_cast<float>(county_table[row].map_x),
                        static_cast<float>(county_table[row].map_y),
                        county_height(row, height_mode)};
        if (m.too_small) too_small.push_back(at);
        if (m.small) small.push_back(at);
        if (m.lean == VsState::above) above.push_back(at);
        if (m.lean == VsState::below) below.push_back(at);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    marks(MarkKind::too_small, too_small, FLAG_HALF_SIDE, FLAG_WIDTH, FLAG_COLOUR);
    marks(MarkKind::small, small, SMALL_MARK_HALF_SIDE, SMALL_MARK_WIDTH, SMALL_MARK_COLOUR);
    // The triangles' colours would vanish on a district of their own hue:
    // a dark edge under them keeps them apart from every district.
    const float edge = LEAN_MARK_WIDTH + LEAN_EDGE;
    marks(MarkKind::above, above, LEAN_MARK_HALF_SIDE, edge, PICKED_RING_OUTLINE);
    marks(MarkKind::below, below, LEAN_MARK_HALF_SIDE, edge, PICKED_RING_OUTLINE);
    marks(MarkKind::above, above, LEAN_MARK_HALF_SIDE, LEAN_MARK_WIDTH, ABOVE_COLOUR);
    marks(MarkKind::below, below, LEAN_MARK_HALF_SIDE, LEAN_MARK_WIDTH, BELOW_COLOUR);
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
    // A mask the renderer refused highlights nothing rather than dimming by
    // a texture that is not there.
    if (!gl_succeeded("make_district_mask", "the districts' mask of the map")) mask_ready = false;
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

// Samples at pixel centres: column x reads (2x + 1) * width / (2 * to_width), rounded down, which
// stays below width. Going from 5 columns to 4 picks 0, 1, 3 and 4. Sizes below 1 or a mask too
// short give an empty result.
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

// A picked county counts only while it is itself highlighted; otherwise the lowest highlighted row
// decides, whatever districts later rows have.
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
    if (height_mode != HeightMode::count) share_marks();
    if (is_county(picked_county) && county_table[picked_county].highlighted != 0) {
        county_ring(picked_county, PICKED_RING_HALF_SIDE, PICKED_OUTLINE_WIDTH,
                    PICKED_RING_OUTLINE);
        county_ring(picked_county, PICKED_RING_HALF_SIDE, PICKED_RING_WIDTH, PICKED_RING_COLOUR);
    }
    glLineWidth(AXIS_LINE_WIDTH);
    glEndList();
    gl_succeeded("compile_overlay_list", "the marks on the map");
}

// The hover ring stays out of the list, so moving the mouse needs no recompiling; at 12 units it
// fits inside the picked ring's 17.
void draw_marks() {
    glCallList(OVERLAY_LIST);
    if (is_county(hovered_county)) {
        county_ring(hovered_county, HOVER_RING_HALF_SIDE, HOVER_RING_WIDTH, HOVER_RING_COLOUR);
        glLineWidth(AXIS_LINE_WIDTH);
    }
}

// Needs the context still current. forget_marks comes along so that district_on_map no longer
// answers for a mask whose texture is gone.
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

CountyMarks county_marks(const UnitFigures& county, HeightMode mode) {
    CountyMarks m{false, false, VsState::not_shown};
    if (mode != HeightMode::share_of_base) return m;
    m.too_small = county.flag == BaseFlag::too_small;
    m.small = county.flag == BaseFlag::small;
    m.lean = county.vs_state;
    return m;
}

CountyMarks comparison_marks(const UnitComparison& county) {
    CountyMarks m{false, false, VsState::not_shown};
    m.too_small = county.flag == BaseFlag::too_small;
    m.small = county.flag == BaseFlag::small;
    if (county.significant && county.difference != 0.0)
        m.lean = county.difference > 0.0 ? VsState::above : VsState::below;
    return m;
}

CountyMarks county_marks_at(unsigned row, HeightMode mode) {
    if (mode == HeightMode::difference) return comparison_marks(comparison.county[row]);
    return county_marks(figures.county[row], mode);
}

std::vector<MarkPoint> mark_lines(MarkKind kind, float x, float y, float half, float up) {
    const auto loop = [](std::initializer_list<MarkPoint> corners) {
        std::vector<MarkPoint> lines;
        const MarkPoint* c = corners.begin();
        for (std::size_t i = 0; i < corners.size(); ++i) {
            lines.push_back(c[i]);
            lines.push_back(c[(i + 1) % corners.size()]);
        }
        return lines;
    };
    switch (kind) {
    case MarkKind::too_small:
        return {
            {x - half, y - half}, {x + half, y + half}, {x - half, y + half}, {x + half, y - half}};
    case MarkKind::small:
        return loop({{x, y - half}, {x + half, y}, {x, y + half}, {x - half, y}});
    case MarkKind::above:
    case MarkKind::below: {
        // The apex `half` from the centre, the base half as far the other way.
        const float s = (kind == MarkKind::above ? 1.0f : -1.0f) * up;
        return loop({{x, y + s * half},
                     {x + 0.87f * half, y - s * half / 2},
                     {x - 0.87f * half, y - s * half / 2}});
    }
    }
    return {};
}

Colour mark_colour(MarkKind kind) {
    switch (kind) {
    case MarkKind::too_small:
        return FLAG_COLOUR;
    case MarkKind::small:
        return SMALL_MARK_COLOUR;
    case MarkKind::above:
        return ABOVE_COLOUR;
    case MarkKind::below:
        return BELOW_COLOUR;
    }
    return FLAG_COLOUR;
}

void draw_mark_symbol(MarkKind kind, float x, float y, float half) {
    const auto draw = [&](float width, Colour c) {
        glLineWidth(width * drawing_scale);
        glColor4f(c.r, c.g, c.b, c.a);
        glBegin(GL_LINES);
        for (const MarkPoint& p : mark_lines(kind, x, y, half, -1.0f)) glVertex2f(p.x, p.y);
        glEnd();
    };
    if (kind == MarkKind::above || kind == MarkKind::below) {
        // Thinner than on the map: the symbol is only a dozen pixels.
        draw(3.0f, PICKED_RING_OUTLINE);
        draw(1.5f, mark_colour(kind));
    } else {
        draw(kind == MarkKind::small ? SMALL_MARK_WIDTH : FLAG_WIDTH, mark_colour(kind));
    }
    glLineWidth(AXIS_LINE_WIDTH);
}

} // namespace quorbel
