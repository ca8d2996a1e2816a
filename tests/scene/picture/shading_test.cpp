// The shaded map's texels, on small made-up pictures: which texels a
// county's colour replaces (its own fill, the blends of its fill with the
// borders, the halo and the sea seam), which it keeps (ink alone), the key
// hidden, the hatch, what changed between two shadings, and the district
// map put back texel for texel.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scene/picture/image.h"
#include "scene/picture/shading.h"
#include "survey/geography.h"

namespace quorbel {
namespace {

Rgb fill_of(unsigned row) {
    const MapColour& c = district_map_colours[county_table[row].district];
    return {c.r, c.g, c.b};
}

// `weights` of `inks` over `under`, rounded as a rasteriser rounds.
Rgb over(Rgb under, std::initializer_list<std::pair<Rgb, double>> inks) {
    double c[3] = {double(under.r), double(under.g), double(under.b)};
    for (const auto& [ink, w] : inks) {
        c[0] += w * (ink.r - under.r);
        c[1] += w * (ink.g - under.g);
        c[2] += w * (ink.b - under.b);
    }
    return {static_cast<std::uint8_t>(c[0] + 0.5), static_cast<std::uint8_t>(c[1] + 0.5),
            static_cast<std::uint8_t>(c[2] + 0.5)};
}

Rgb rgb_of(Texel t) {
    std::uint8_t b[4];
    std::memcpy(b, &t, 4);
    return {b[0], b[1], b[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

constexpr Rgb COUNTY_BORDER = SHADE_INKS[0];
constexpr Rgb DISTRICT_BORDER = SHADE_INKS[1];
constexpr Rgb HALO = SHADE_INKS[2];
constexpr Rgb NAME_INK{0x1f, 0x29, 0x33};

// One texel of the made-up map: its id, what the district map shows and
// what the shaded map must show for it (given the county's colour).
struct Cell {
    std::uint8_t id;
    Rgb shown;
    const char* what;
};

TEST(ShadeTexels, ReplaceEachCountysFillAndKeepItsInks) {
    const unsigned a = 1, b = 200; // two counties
    ASSERT_NE(county_table[a].district, 0);
    ASSERT_NE(county_table[b].district, 0);
    const Rgb fa = fill_of(a), fb = fill_of(b);
    const Cell cells[] = {
        {std::uint8_t(a), fa, "the county's own fill"},
        {std::uint8_t(a), over(fa, {{COUNTY_BORDER, 0.5}}), "a county border at half opacity"},
        {std::uint8_t(a), over(fa, {{COUNTY_BORDER, 0.2}}), "a county border's faint edge"},
        {std::uint8_t(a), over(fa, {{MAP_SEA, 0.1}, {COUNTY_BORDER, 0.4}}),
         "a border over the seam the sea shows through"},
        {std::uint8_t(a), over(fa, {{DISTRICT_BORDER, 0.7}}), "a district border's edge"},
        {std::uint8_t(a), over(fa, {{HALO, 0.9}}), "a name's halo"},
        {std::uint8_t(a), NAME_INK, "a name's ink: kept"},
        {std::uint8_t(b), fb, "another county's fill"},
        {std::uint8_t(b), over(fb, {{HALO, 0.5}}), "another county's halo"},
        {0, MAP_SEA, "off the state: kept"},
        {KEY_ID, Rgb{0x55, 0x66, 0x77}, "the key: hidden"},
        {KEY_ID, fa, "a key's swatch of a district colour: hidden"},
    };
    constexpr int W = static_cast<int>(std::size(cells)), H = 2;
    ImageBuffer map{}, ids{};
    image_alloc(W, H, 3, map);
    image_alloc(W, H, 1, ids);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Cell& c = cells[x];
            std::uint8_t* p = map.pixels.get() + 3 * (y * W + x);
            p[0] = c.shown.r, p[1] = c.shown.g, p[2] = c.shown.b;
            ids.pixels[y * W + x] = c.id;
        }
    }
    ShadeLayout layout;
    std::string error;
    ASSERT_TRUE(prepare_shading(map, ids, layout, &error)) << error;
    const std::vector<Texel> original = layout.texels;

    // County a takes a dark violet, county b is hatched.
    std::array<CountyShade, 256> shades{};
    const Rgb violet{68, 1, 84};
    shades[a] = {violet, false};
    shades[b] = {Rgb{}, true};
    shade_texels(layout, shades);
    const auto expected = [&](int x, int y) -> Rgb {
        const Cell& c = cells[x];
        if (c.id == 0) return c.shown;
        if (c.id == KEY_ID) return MAP_SEA;
        if (std::strstr(c.what, "kept") != nullptr) return c.shown;
        const Rgb under = c.id == a ? violet : hatch_at(x, y);
        const Rgb fill = c.id == a ? fa : fb;
        // The same blend over the new colour: what the fill was replaced by.
        if (c.shown == fill) return under;
        for (const auto& [ink, w1] :
             {std::pair{COUNTY_BORDER, 0.5}, std::pair{COUNTY_BORDER, 0.2},
              std::pair{DISTRICT_BORDER, 0.7}, std::pair{HALO, 0.9}, std::pair{HALO, 0.5}}) {
            if (c.shown == over(fill, {{ink, w1}})) return over(under, {{ink, w1}});
        }
        return over(under, {{MAP_SEA, 0.1}, {COUNTY_BORDER, 0.4}});
    };
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Rgb got = rgb_of(layout.texels[static_cast<std::size_t>(y * W + x)]);
            const Rgb want = expected(x, y);
            EXPECT_TRUE(near(got, want, 2))
                << cells[x].what << " at " << x << "," << y << ": " << int(got.r) << ","
                << int(got.g) << "," << int(got.b) << " for " << int(want.r) << "," << int(want.g)
                << "," << int(want.b);
        }
    }
    EXPECT_FALSE(layout.changed.empty());

    // The same shades again change nothing; a new colour for a changes only
    // where a lies.
    shade_texels(layout, shades);
    EXPECT_TRUE(layout.changed.empty()) << "texels already shown are uploaded again";
    shades[a] = {Rgb{253, 231, 37}, false};
    shade_texels(layout, shades);
    ASSERT_EQ(layout.changed.size(), 1u);
    EXPECT_EQ(layout.changed[0].x, 0);
    EXPECT_EQ(layout.changed[0].width, 6) << "county a's six texels a row, from the left";
    EXPECT_EQ(layout.changed[0].height, H);

    // The district map comes back texel for texel.
    restore_districts(layout);
    EXPECT_EQ(layout.texels, original);
    EXPECT_FALSE(layout.shaded);
}

TEST(ShadeTexels, PicturesThatDoNotFitAreRefused) {
    ImageBuffer map{}, ids{}, rgb_ids{};
    image_alloc(4, 4, 3, map);
    image_alloc(4, 3, 1, ids);
    image_alloc(4, 4, 3, rgb_ids);
    ShadeLayout layout;
    std::string error;
    EXPECT_FALSE(prepare_shading(map, ids, layout, &error));
    EXPECT_EQ(error, "its size differs from the map picture's");
    EXPECT_FALSE(prepare_shading(map, rgb_ids, layout, &error));
    EXPECT_EQ(error, "it holds no county ids");
    EXPECT_FALSE(prepare_shading(ImageBuffer{}, ids, layout, &error));
    EXPECT_TRUE(layout.texels.empty());
}

// The committed map and its county ids fit together: nearly every texel of
// the state is a county's fill or one of its blends, and what is kept as
// drawn is ink (borders, names), never a fill left in its district colour.
TEST(ShadeTexels, TheCommittedMapIsShadedAlmostWhole) {
    ImageBuffer map{}, ids{};
    ASSERT_EQ(read_bmp(QUORBEL_SOURCE_DIR "/data/maps/lotto_dist.bmp", map), 1);
    ASSERT_EQ(read_bmp_indices(QUORBEL_SOURCE_DIR "/data/maps/lotto_counties.bmp", ids), 1);
    ShadeLayout layout;
    std::string error;
    ASSERT_TRUE(prepare_shading(map, ids, layout, &error)) << error;
    std::vector<char> covered(layout.texels.size(), 0);
    for (const ShadeRun& r : layout.runs) std::fill_n(covered.begin() + r.start, r.length, 1);
    for (const ShadeBlend& b : layout.blends) covered[b.at] = 1;
    std::size_t state = 0, kept = 0, kept_fill = 0;
    for (std::size_t i = 0; i < covered.size(); ++i) {
        const unsigned id = ids.pixels[i];
        if (id < FIRST_COUNTY || id > LAST_COUNTY) continue;
        ++state;
        if (covered[i]) continue;
        ++kept;
        const std::uint8_t* p = map.pixels.get() + 3 * i;
        for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
            const MapColour& c = district_map_colours[d];
            kept_fill += p[0] == c.r && p[1] == c.g && p[2] == c.b;
        }
    }
    EXPECT_EQ(kept_fill, 0u);
    EXPECT_LT(kept * 50, state) << kept << " of " << state << " texels kept as drawn";
}

} // namespace
} // namespace quorbel
