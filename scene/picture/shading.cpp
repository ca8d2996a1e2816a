#include "scene/picture/shading.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>

#if defined(_GLIBCXX_HAS_GTHREADS)
#include <thread>
#endif

#include "survey/geography.h"

namespace quorbel {

namespace {

// How far, in levels of 255, a texel may lie from the blend of a fill and
// an ink that it is taken for: the rasteriser rounds each channel.
constexpr int BLEND_TOLERANCE = 2;

Rgb rgb_at(const ImageBuffer& map, std::size_t i) {
    const std::uint8_t* p = map.pixels.get() + 3 * i;
    return {p[0], p[1], p[2]};
}

// The weights (0 to 1) of two inks in a blend of them with `fill` nearest
// to `shown`, by least squares over the three channels: shown - fill =
// w0 (ink0 - fill) + w1 (ink1 - fill). The largest miss of a channel, in
// levels, is the fit's error; -1 when the inks cannot explain the texel
// (negative weights, more than the whole, or the two inks alike).
struct Fit {
    double w[2];
    double error;
};

Fit fit_blend(Rgb shown, Rgb fill, Rgb ink0, std::optional<Rgb> ink1) {
    const double d[3] = {double(shown.r) - fill.r, double(shown.g) - fill.g,
                         double(shown.b) - fill.b};
    const double a[3] = {double(ink0.r) - fill.r, double(ink0.g) - fill.g, double(ink0.b) - fill.b};
    double b[3] = {0, 0, 0};
    if (ink1)
        b[0] = double(ink1->r) - fill.r, b[1] = double(ink1->g) - fill.g,
        b[2] = double(ink1->b) - fill.b;
    const auto dot = [](const double* x, const double* y) {
        return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    };
    Fit f{{0, 0}, -1};
    const double aa = dot(a, a), ab = dot(a, b), bb = dot(b, b), ad = dot(a, d), bd = dot(b, d);
    if (!ink1) {
        if (aa < 24.0 * 24.0) return f;
        f.w[0] = ad / aa;
    } else {
        const double det = aa * bb - ab * ab;
        if (det < 1e-6 * aa * bb || aa < 24.0 * 24.0 || bb < 24.0 * 24.0) return f;
        f.w[0] = (bb * ad - ab * bd) / det;
        f.w[1] = (aa * bd - ab * ad) / det;
    }
    constexpr double SLACK = 1.0 / 255;
    if (f.w[0] < -SLACK || f.w[1] < -SLACK || f.w[0] + f.w[1] > 1.0 + SLACK) return f;
    double error = 0;
    for (int c = 0; c < 3; ++c)
        error = std::max(error, std::abs(f.w[0] * a[c] + f.w[1] * b[c] - d[c]));
    f.error = error;
    return f;
}

int weight_byte(double w) {
    return static_cast<int>(std::clamp(std::lround(w * 255), 0L, 255L));
}

// `under` with the blend's inks over it at their weights.
Texel blend_over(Rgb under, const ShadeBlend& b) {
    const auto one = [&b](int level, int c) {
        return static_cast<std::uint8_t>(std::min(255, (level * b.keep + b.inks[c] + 127) / 255));
    };
    return texel(Rgb{one(under.r, 0), one(under.g, 1), one(under.b, 2)});
}

// The blend of `fill` with SHADE_INKS[k0] and [k1] at weights w0 and w1.
ShadeBlend make_blend(std::uint32_t at, std::uint8_t id, std::size_t k0, double w0, std::size_t k1,
                      double w1, Texel original) {
    const int a = weight_byte(w0), b = weight_byte(w1);
    const int keep = std::max(0, 255 - a - b);
    const Rgb& i0 = SHADE_INKS[k0];
    const Rgb& i1 = SHADE_INKS[k1];
    return {at,
            id,
            static_cast<std::uint8_t>(keep),
            {static_cast<std::uint16_t>(a * i0.r + b * i1.r),
             static_cast<std::uint16_t>(a * i0.g + b * i1.g),
             static_cast<std::uint16_t>(a * i0.b + b * i1.b)},
            original};
}

// Adds pixel `i` to the last run when it continues it, else starts one.
void extend(std::vector<ShadeRun>& runs, std::uint32_t i, std::uint8_t id, bool row_start) {
    if (!row_start && !runs.empty()) {
        ShadeRun& last = runs.back();
        if (last.id == id && last.start + last.length == i && last.length < 0xFFFF) {
            ++last.length;
            return;
        }
    }
    runs.push_back({i, 1, id});
}

void grow_extent(std::array<int, 4>& e, int x0, int x1, int y) {
    e[0] = std::min(e[0], x0);
    e[1] = std::max(e[1], x1);
    e[2] = std::min(e[2], y);
    e[3] = std::max(e[3], y);
}

// The bands of rows (SHADE_BAND_ROWS each) that ids marked in `dirty`
// reach, each as wide as their extents in it.
std::vector<TexelRect> changed_bands(const ShadeLayout& layout, const bool* dirty) {
    const int bands = (layout.height + SHADE_BAND_ROWS - 1) / SHADE_BAND_ROWS;
    std::vector<int> x0(static_cast<std::size_t>(bands), layout.width), x1(x0.size(), -1);
    for (std::size_t id = 0; id < 256; ++id) {
        const std::array<int, 4>& e = layout.extent[id];
        if (!dirty[id] || e[0] > e[1]) continue;
        for (int b = e[2] / SHADE_BAND_ROWS; b <= e[3] / SHADE_BAND_ROWS; ++b) {
            x0[static_cast<std::size_t>(b)] = std::min(x0[static_cast<std::size_t>(b)], e[0]);
            x1[static_cast<std::size_t>(b)] = std::max(x1[static_cast<std::size_t>(b)], e[1]);
        }
    }
    std::vector<TexelRect> rects;
    for (int b = 0; b < bands; ++b) {
        const auto k = static_cast<std::size_t>(b);
        if (x1[k] < x0[k]) continue;
        const int y = b * SHADE_BAND_ROWS;
        rects.push_back(
            {x0[k], y, x1[k] - x0[k] + 1, std::min(SHADE_BAND_ROWS, layout.height - y)});
    }
    return rects;
}

} // namespace

Texel texel(Rgb c) {
    const std::uint8_t bytes[4] = {c.r, c.g, c.b, 255};
    return std::bit_cast<Texel>(bytes);
}

Rgb hatch_at(int x, int y) {
    return (x + y) % HATCH_PERIOD < HATCH_WIDTH ? HATCH_LINE : HATCH_GROUND;
}

bool prepare_shading(const ImageBuffer& map, const ImageBuffer& ids, ShadeLayout& layout,
                     std::string* error) {
    const auto fail = [error](const char* why) {
        if (error != nullptr) *error = why;
        return false;
    };
    layout = ShadeLayout{};
    if (map.pixels == nullptr || map.channels != 3) return fail("there is no map picture");
    if (ids.pixels == nullptr || ids.channels != 1) return fail("it holds no county ids");
    if (ids.width != map.width || ids.height != map.height)
        return fail("its size differs from the map picture's");
    const auto w = static_cast<std::size_t>(map.width);
    const auto h = static_cast<std::size_t>(map.height);
    if (w * h > 0xFFFFFFFFu) return fail("it is larger than the shading takes");
    layout.width = map.width;
    layout.height = map.height;
    layout.texels.resize(w * h);
    for (std::size_t i = 0; i < w * h; ++i) layout.texels[i] = texel(rgb_at(map, i));

    for (std::array<int, 4>& e : layout.extent) e = {map.width, -1, map.height, -1};
    Rgb fill_of[256]{};
    bool county[256]{};
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const unsigned d = county_table[row].district;
        if (d < FIRST_DISTRICT || d > LAST_DISTRICT) continue;
        const MapColour& c = district_map_colours[d];
        fill_of[row] = {c.r, c.g, c.b};
        county[row] = true;
        layout.fills[row] = texel(fill_of[row]);
    }
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            const std::uint8_t id = ids.pixels[i];
            const auto at = static_cast<std::uint32_t>(i);
            const int xi = static_cast<int>(x), yi = static_cast<int>(y);
            if (id == KEY_ID) {
                extend(layout.key, at, id, x == 0);
                layout.key_original.push_back(layout.texels[i]);
                grow_extent(layout.extent[id], xi, xi, yi);
                continue;
            }
            if (!county[id]) continue;
            const Rgb shown = rgb_at(map, i);
            if (shown == fill_of[id]) {
                extend(layout.runs, at, id, x == 0);
                grow_extent(layout.extent[id], xi, xi, yi);
                continue;
            }
            // A blend of the fill with one ink or two, the closest fit.
            ShadeBlend blend{};
            double best = BLEND_TOLERANCE + 0.5;
            constexpr std::size_t inks = std::size(SHADE_INKS);
            for (std::size_t k0 = 0; k0 < inks; ++k0) {
                for (std::size_t k1 = k0; k1 <= inks; ++k1) {
                    if (k1 == k0) continue;
                    const std::optional<Rgb> second =
                        k1 < inks ? std::optional<Rgb>(SHADE_INKS[k1]) : std::nullopt;
                    const Fit f = fit_blend(shown, fill_of[id], SHADE_INKS[k0], second);
                    if (f.error < 0 || f.error >= best) continue;
                    best = f.error;
                    blend = make_blend(at, id, k0, f.w[0], k1 < inks ? k1 : k0,
                                       k1 < inks ? f.w[1] : 0.0, layout.texels[i]);
                }
            }
            // Ink alone, or a blend of two districts' fills: kept as drawn.
            if (best > BLEND_TOLERANCE) continue;
            layout.blends.push_back(blend);
            grow_extent(layout.extent[id], xi, xi, yi);
        }
    }
    return true;
}

void shade_texels(ShadeLayout& layout, const std::array<CountyShade, 256>& shades) {
    const auto w = static_cast<std::uint32_t>(layout.width);
    Texel* texels = layout.texels.data();
    // The hatch's texels along a diagonal, twice over, so that a run of
    // any phase reads them straight on.
    Texel hatch[2 * HATCH_PERIOD];
    for (int k = 0; k < 2 * HATCH_PERIOD; ++k) hatch[k] = texel(hatch_at(k, 0));
    Texel colour[256];
    bool same[256];
    for (std::size_t id = 0; id < shades.size(); ++id) {
        colour[id] = texel(shades[id].colour);
        same[id] = layout.shaded && layout.shown_hatched[id] == shades[id].hatched &&
                   (shades[id].hatched || layout.shown[id] == colour[id]);
    }
    // Runs and blends each write texels of their own: a few threads share
    // them out, as the writes are bound by memory, not by arithmetic.
    const auto paint = [&](std::size_t part, std::size_t parts) {
        const std::size_t r0 = layout.runs.size() * part / parts;
        const std::size_t r1 = layout.runs.size() * (part + 1) / parts;
        for (std::size_t i = r0; i < r1; ++i) {
            const ShadeRun& r = layout.runs[i];
            if (same[r.id]) continue;
            if (!shades[r.id].hatched) {
                std::fill_n(texels + r.start, r.length, colour[r.id]);
                continue;
            }
            int phase = static_cast<int>((r.start % w + r.start / w) % HATCH_PERIOD);
            Texel* out = texels + r.start;
            for (int left = r.length; left > 0;) {
                const int n = std::min(left, HATCH_PERIOD);
                std::copy_n(hatch + phase, n, out);
                out += n;
                left -= n;
                phase = (phase + n) % HATCH_PERIOD;
            }
        }
        const std::size_t b0 = layout.blends.size() * part / parts;
        const std::size_t b1 = layout.blends.size() * (part + 1) / parts;
        for (std::size_t i = b0; i < b1; ++i) {
            const ShadeBlend& b = layout.blends[i];
            if (same[b.id]) continue;
            const CountyShade& s = shades[b.id];
            const Rgb under = s.hatched
                                  ? hatch_at(static_cast<int>(b.at % w), static_cast<int>(b.at / w))
                                  : s.colour;
            texels[b.at] = blend_over(under, b);
        }
    };
#if defined(_GLIBCXX_HAS_GTHREADS)
    constexpr std::size_t PARTS = 4;
    std::thread helpers[PARTS - 1];
    for (std::size_t k = 1; k < PARTS; ++k) helpers[k - 1] = std::thread(paint, k, PARTS);
    paint(0, PARTS);
    for (std::thread& t : helpers) t.join();
#else
    paint(0, 1);
#endif
    // The key is hidden once, as the shading begins.
    if (!layout.shaded) {
        for (const ShadeRun& r : layout.key)
            std::fill_n(texels + r.start, r.length, texel(MAP_SEA));
    }
    bool dirty[256];
    for (std::size_t id = 0; id < shades.size(); ++id) {
        dirty[id] = !same[id];
        layout.shown[id] = colour[id];
        layout.shown_hatched[id] = shades[id].hatched;
    }
    dirty[KEY_ID] = !layout.shaded;
    layout.changed = changed_bands(layout, dirty);
    layout.shaded = true;
}

void restore_districts(ShadeLayout& layout) {
    Texel* texels = layout.texels.data();
    for (const ShadeRun& r : layout.runs)
        std::fill_n(texels + r.start, r.length, layout.fills[r.id]);
    for (const ShadeBlend& b : layout.blends) texels[b.at] = b.original;
    std::size_t k = 0;
    for (const ShadeRun& r : layout.key) {
        std::copy_n(layout.key_original.begin() + static_cast<std::ptrdiff_t>(k), r.length,
                    texels + r.start);
        k += r.length;
    }
    bool all[256];
    std::fill_n(all, 256, true);
    layout.changed = changed_bands(layout, all);
    layout.shaded = false;
}

} // namespace quorbel
