/*
 * Recolours the map texture county by county from the last tally's figures, and puts the district
 * picture back when shading ends. shade_map_texture drives the work: shading_ready reads and
 * prepares the two pictures, county_shades turns figures into colours and legend facts,
 * shade_texels writes them into the layout, and upload sends the changed texels to the texture.
 * The prepared layout, or the failure to make one, is kept until forget_shading. shaded_load ties
 * the texture's contents to one load of the map picture, so a newly loaded picture is not restored
 * over.
 */
#include "scene/shading.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "os/os_file.h"
#include "scene/gl.h"
#include "scene/picture/image.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "survey/geography.h"
#include "tally/figures.h"
#include "tally/tally.h"

namespace quorbel {

namespace {

// The prepared shading and whether preparing it failed (not tried again:
// the files do not change while the program runs).
struct Prepared {
    std::unique_ptr<ShadeLayout> layout;
    bool failed = false;
    std::string error;
};
Prepared prepared;

// Which load of the map picture (MapTextureInfo::loads) the texture holds
// shaded counties of; 0 for none: it holds the district map.
std::uint32_t shaded_load = 0;

bool read_picture(const std::string& path, bool ids, ImageBuffer& image, std::string* error) {
    BmpError why = BmpError::none;
    const int ok =
        ids ? read_bmp_indices(path.c_str(), image, &why) : read_bmp(path.c_str(), image, &why);
    if (ok != 0) return true;
    if (error != nullptr) {
        *error = path + ": " +
                 (why == BmpError::cannot_open ? os_error_text(errno)
                                               : std::string(bmp_error_text(why)));
    }
    return false;
}

// The texels the last recolouring changed into MAP_TEXTURE, band by band
// in place, or the whole picture resampled where the renderer took it so.
void upload(const ShadeLayout& layout) {
    const MapTextureInfo& info = map_texture_info();
    if (info.path.empty() || layout.changed.empty()) return; // nothing to recolour
    glBindTexture(GL_TEXTURE_2D, MAP_TEXTURE);
    // Rectangles of the layout fit the texture only while both have the same size, texel for
    // texel; otherwise the whole picture is resampled and sent below.
    if (!info.resampled && info.texture_width == layout.width &&
        info.texture_height == layout.height) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // A rectangle's rows lie a whole picture width apart, so OpenGL skips to its corner itself
        // and the data pointer stays at the picture's start. With a width of 1882, a rectangle at
        // (100, 20) is read from texel 20 * 1882 + 100 = 37740.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, layout.width);
        for (const TexelRect& r : layout.changed) {
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, r.x);
            glPixelStorei(GL_UNPACK_SKIP_ROWS, r.y);
            glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.width, r.height, GL_RGBA,
                            GL_UNSIGNED_BYTE, layout.texels.data());
        }
        // These settings belong to the context, not the texture: left set, they would shift later
        // uploads such as the font atlas, which sets the alignment alone.
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return;
    }
    ImageBuffer rgb{};
    image_alloc(layout.width, layout.height, 3, rgb);
    if (rgb.pixels == nullptr) return;
    for (std::size_t i = 0; i < layout.texels.size(); ++i) {
        const Texel t = layout.texels[i];
        // Drops the fourth byte of each texel, since the resampled upload takes three bytes a
        // pixel.
        std::memcpy(rgb.pixels.get() + 3 * i, &t, 3);
    }
    ImageBuffer resampled{};
    resample_pow2_max(rgb, resampled, info.max_side);
    if (resampled.pixels != nullptr) upload_rgb_texture(resampled);
}

} // namespace

ShadeMode shade_mode = ShadeMode::districts;
ShadeLegend shade_legend{ShadeMode::districts, 0.0f, 0, 0, {}};

Rgb shade_colour(float t) {
    // Light for low figures, dark for high ones.
    return viridis(1.0f - std::clamp(t, 0.0f, 1.0f));
}

float shade_position(float figure, float top, ShadeMode mode) {
    // Written as negations so that a NaN also lands at 0, and a top of 0 is never divided by.
    if (!(top > 0.0f) || !(figure > 0.0f)) return 0.0f;
    const float r = std::min(1.0f, figure / top);
    // A count of 25 under a top of 100 lies at 0.5, a share of 25 under the same top at 0.25.
    return mode == ShadeMode::count ? std::sqrt(r) : r;
}

float shade_top(float largest, ShadeMode mode) {
    if (mode == ShadeMode::share_of_base) {
        // The small slack absorbs rounding: 30.0005 still gives 30, while 31 gives 40.
        const float tens = std::ceil(std::max(largest, 0.0f) / 10.0f - 1e-4f);
        return std::clamp(tens * 10.0f, 10.0f, 100.0f);
    }
    constexpr float STEPS[] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f};
    // Takes the first step not below the largest figure: 130 passes 100 and gives 150; 85 passes
    // 80, the last step of its decade, and gives 100.
    for (float decade = 1.0f; decade <= 1.0e6f; decade *= 10.0f) {
        for (const float step : STEPS) {
            if (step * decade >= largest) return step * decade;
        }
    }
    return 1.0e7f;
}

std::array<CountyShade, 256> county_shades(ShadeMode mode, ShadeLegend& legend) {
    std::array<CountyShade, 256> shades{};
    legend = ShadeLegend{mode, 0.0f, 0, figures.thresholds.min_base, base_description(figures)};
    if (mode == ShadeMode::districts) return shades;
    float figure[COUNTY_ROWS]{};
    bool hatched[COUNTY_ROWS]{};
    float largest = 0.0f;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const UnitFigures& u = figures.county[row];
        if (mode == ShadeMode::share_of_base) {
            // The rule the heights by share use, and its share.
            hatched[row] = is_flagged(u, HeightMode::share_of_base);
            // A hatched county is held at 0 and kept out of `largest`, so an extreme share from a
            // small base cannot stretch the scale of the others.
            figure[row] = hatched[row] ? 0.0f : share_of_state(u.count, u.base);
        } else {
            figure[row] = static_cast<float>(county_table[row].count);
        }
        if (hatched[row]) {
            ++legend.hatched;
        } else {
            largest = std::max(largest, figure[row]);
        }
    }
    legend.top = shade_top(largest, mode);
    // A second pass, because no colour can be chosen before the largest figure has fixed the top.
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        shades[row] = {shade_colour(shade_position(figure[row], legend.top, mode)), hatched[row]};
    }
    return shades;
}

bool shading_ready(std::string* error) {
    if (prepared.layout) return true;
    if (!prepared.failed) {
        ImageBuffer map{}, ids{};
        std::string why;
        const std::string& loaded = map_texture_info().path;
        // The picture already in the texture is preferred, so that the layout matches what is on
        // show.
        const std::string map_file = loaded.empty() ? map_path(MAP_FILE_NAME) : loaded;
        const std::string ids_file = map_path(COUNTY_IDS_FILE_NAME);
        auto layout = std::make_unique<ShadeLayout>();
        if (read_picture(map_file, false, map, &why) && read_picture(ids_file, true, ids, &why)) {
            if (prepare_shading(map, ids, *layout, &why)) {
                // Moved in only when complete, so a layout that is present can be used without
                // another check.
                prepared.layout = std::move(layout);
                return true;
            }
            why = ids_file + ": " + why;
        }
        prepared.failed = true;
        prepared.error = why;
    }
    if (error != nullptr) *error = prepared.error;
    return false;
}

void shade_map_texture() {
    const MapTextureInfo& map = map_texture_info();
    if (shade_mode == ShadeMode::districts || !shading_ready()) {
        shade_legend = ShadeLegend{ShadeMode::districts, 0.0f, 0, 0, {}};
        // Only a texture still holding shaded counties is put back: a new
        // load of the picture brought the district map itself.
        if (shaded_load != 0 && shaded_load == map.loads && prepared.layout) {
            restore_districts(*prepared.layout);
            upload(*prepared.layout);
        }
        // At 0, later rebuilds in districts mode upload nothing.
        shaded_load = 0;
        return;
    }
    shade_texels(*prepared.layout, county_shades(shade_mode, shade_legend));
    upload(*prepared.layout);
    // Without a loaded picture upload sent nothing, so there is nothing to put back later.
    shaded_load = map.path.empty() ? 0 : map.loads;
}

void forget_shading() {
    // Clears the remembered failure too, so the next request reads the files again.
    prepared = Prepared{};
    shaded_load = 0;
    shade_mode = ShadeMode::districts;
    shade_legend = ShadeLegend{ShadeMode::districts, 0.0f, 0, 0, {}};
}

} // namespace quorbel
