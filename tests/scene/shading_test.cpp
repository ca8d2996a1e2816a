// Counties shaded by their figure on real frames of the committed map:
// each county's centre shows its figure's colour on the scale (worked out
// here from the test's own records), a county whose base is too small is
// hatched, the borders and names stay, and the district map comes back as
// it was. Also the scale's rules and the colour legend's ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/legend.h"
#include "scene/picture/image.h"
#include "scene/picture/raster.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scene/shading.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/figures.h"
#include "tests/scene/scene_support.h"

namespace quorbel::test {
namespace {

// The test's own records of county `row`: how many answered Q1 and how many
// of them said Yes. Every sixth county's base is under 10.
unsigned base_of(unsigned row) {
    return row % 6 == 0 ? 3 + row % 5 : 12 + row % 9;
}
unsigned yes_of(unsigned row) {
    return (row * 5) % (base_of(row) + 1);
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

Rgb of(quorbel::Rgb c) {
    return {c.r, c.g, c.b};
}

std::string show(const Rgb& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class SceneShading : public SceneGl {
  protected:
    void SetUp() override {
        width_ = 1400;
        height_ = 1100;
        SceneGl::SetUp();
        std::filesystem::create_directories("data/maps");
        for (const char* name : {"lotto_dist.bmp", "lotto_counties.bmp"}) {
            std::filesystem::copy_file(std::string(QUORBEL_SOURCE_DIR) + "/data/maps/" + name,
                                       std::string("data/maps/") + name);
        }
        for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
            for (unsigned i = 0; i < base_of(row); ++i) {
                RespondentRecord& r = record_store.records[record_store.record_count++];
                r = RespondentRecord{};
                store_field(r, Field::Q67, row);
                store_field(r, Field::Q1, i < yes_of(row) ? 1 : 2);
            }
        }
        store_field(selection_filter, Field::Q1, 1);
        // The whole state straight from above, a little room round it: the
        // view spans zoom / 4 map units from its middle to the top edge.
        const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
        view_state.zoom_distance = 4.0f * std::max(694.0f, 941.0f / aspect) * 1.05f;
        forget_shading();
        start_renderer();
        ASSERT_TRUE(message_boxes().empty());
    }
    void TearDown() override {
        forget_shading();
        SceneGl::TearDown();
    }
    // The pixel at the top of county `row`'s column (heights by count).
    Rgb cap_of(unsigned row) const {
        const CountyEntry& c = county_table[row];
        const float h = c.count == 0 ? EMPTY_COLUMN_HEIGHT : static_cast<float>(c.count);
        int x = 0, y = 0;
        EXPECT_TRUE(client_position(c.map_x, c.map_y, h, x, y));
        return pixel(x, y);
    }
    // Dark grey pixels (borders, names' ink; no colour of the scale is one),
    // away from the map's key of the districts, which the shading hides,
    // and from the legend in the bottom-left corner, which says more when
    // shaded.
    int dark_grey_pixels() const {
        ImageBuffer ids{};
        EXPECT_EQ(read_bmp_indices("data/maps/lotto_counties.bmp", ids), 1);
        int key[4] = {ids.width, -1, ids.height, -1}; // x0 x1 y0 y1 in texels
        for (int y = 0; y < ids.height; ++y) {
            for (int x = 0; x < ids.width; ++x) {
                if (ids.pixels[static_cast<std::size_t>(y) * ids.width + x] != 255) continue;
                key[0] = std::min(key[0], x), key[1] = std::max(key[1], x);
                key[2] = std::min(key[2], y), key[3] = std::max(key[3], y);
            }
        }
        int kx0 = 0, ky0 = 0, kx1 = 0, ky1 = 0; // the key on screen, y from the top
        EXPECT_TRUE(client_position(key[0] * 1882.0f / ids.width, key[3] * 1388.0f / ids.height, 0,
                                    kx0, ky0));
        EXPECT_TRUE(client_position((key[1] + 1) * 1882.0f / ids.width,
                                    key[2] * 1388.0f / ids.height, 0, kx1, ky1));
        int n = 0;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (x >= kx0 - 2 && x <= kx1 + 2 && y >= ky0 - 2 && y <= ky1 + 2) continue;
                if (x < 450 && y > height_ - 260) continue;
                const Rgb p = pixel(x, y);
                const int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
                n += hi < 90 && hi - lo < 30;
            }
        }
        return n;
    }
};

TEST_F(SceneShading, EachCountyShowsItsFiguresColourAndTooSmallBasesAreHatched) {
    struct Expected {
        float top;
        std::vector<float> position; // by row
    };
    // By share: the Yes share of the base, on a scale up to the largest
    // share rounded up to ten points; bases under the threshold in force
    // hatched.
    const auto by_share = [](unsigned min_base) {
        Expected e{0, std::vector<float>(COUNTY_ROWS, 0)};
        float largest = 0;
        for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
            if (base_of(row) >= min_base)
                largest = std::max(largest, 100.0f * yes_of(row) / base_of(row));
        }
        e.top = std::ceil(largest / 10) * 10;
        for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
            e.position[row] = 100.0f * yes_of(row) / base_of(row) / e.top;
        return e;
    };
    // By count: the square root of the Yes count over the largest rounded
    // up to a round number.
    Expected count{0, std::vector<float>(COUNTY_ROWS, 0)};
    unsigned most = 0;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) most = std::max(most, yes_of(row));
    for (const float top : {30.0f, 25.0f, 20.0f, 15.0f, 10.0f})
        if (top >= static_cast<float>(most)) count.top = top;
    ASSERT_GT(most, 8u) << "a scale that reaches past the first round numbers";
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
        count.position[row] = std::sqrt(static_cast<float>(yes_of(row)) / count.top);
    const struct {
        ShadeMode mode;
        unsigned min_base;
        Expected expected;
        unsigned hatched;
        const char* what;
    } modes[] = {
        {ShadeMode::share_of_base, 10, by_share(10), 42, "by share: every sixth county hatched"},
        {ShadeMode::count, 10, count, 0, "by count: none hatched"},
        // Bases of 12 to 20 elsewhere: those under 16 hatched as well.
        {ShadeMode::share_of_base, 16, by_share(16), 128, "by share under a higher threshold"},
    };
    const BaseThresholds before = base_thresholds;
    for (const auto& m : modes) {
        SCOPED_TRACE(m.what);
        shade_mode = m.mode;
        base_thresholds.min_base = m.min_base;
        build_scene();
        EXPECT_EQ(shade_legend.mode, m.mode);
        EXPECT_FLOAT_EQ(shade_legend.top, m.expected.top);
        int wrong = 0;
        unsigned hatched = 0;
        for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
            const Rgb seen = cap_of(row);
            if (m.mode == ShadeMode::share_of_base && base_of(row) < m.min_base) {
                // Neutral grey, between the hatch's ground and its lines.
                const bool grey = std::abs(seen.r - seen.g) <= 3 && std::abs(seen.g - seen.b) <= 3;
                const bool between = seen.r >= HATCH_LINE.r - 3 && seen.r <= HATCH_GROUND.r + 3;
                if (!grey || !between) {
                    ADD_FAILURE() << county_table[row].name << " (base " << base_of(row) << ") is "
                                  << show(seen) << ", not hatched";
                    ++wrong;
                }
                ++hatched;
                continue;
            }
            const Rgb want = of(viridis(1.0f - m.expected.position[row]));
            if (!near(seen, want, 4)) {
                ADD_FAILURE() << county_table[row].name << ": " << show(seen) << " for "
                              << show(want) << " (" << yes_of(row) << " of " << base_of(row) << ")";
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(hatched, m.hatched);
        EXPECT_EQ(shade_legend.hatched, m.hatched);
        if (m.mode == ShadeMode::share_of_base) {
            EXPECT_EQ(shade_text(shade_legend).title, "Shade: share of those who answered Q1")
                << "the base the figures count";
        }
    }
    base_thresholds = before;
}

TEST_F(SceneShading, BordersAndNamesStayAndTheDistrictMapComesBack) {
    std::vector<std::uint8_t> districts, again;
    int w = 0, h = 0;
    ASSERT_TRUE(read_frame(districts, w, h));
    const int dark_districts = dark_grey_pixels();
    ASSERT_GT(dark_districts, 10000) << "the district map's borders and names";
    for (const ShadeMode mode : {ShadeMode::share_of_base, ShadeMode::count}) {
        shade_mode = mode;
        build_scene();
        const int dark = dark_grey_pixels();
        // The same borders and names over the colours (a few of their
        // edges blend with a colour as dark as they are).
        EXPECT_GT(dark, dark_districts * 9 / 10) << static_cast<int>(mode);
    }
    shade_mode = ShadeMode::districts;
    build_scene();
    ASSERT_TRUE(read_frame(again, w, h));
    EXPECT_EQ(again, districts) << "the district map, texel for texel";
    EXPECT_EQ(shade_legend.mode, ShadeMode::districts);
}

// Without the county-id picture the shading cannot be had: it says which
// file and why, and the map stays the district map.
TEST_F(SceneShading, WithoutTheCountyIdsTheDistrictMapStays) {
    std::filesystem::remove("data/maps/lotto_counties.bmp");
    forget_shading();
    std::vector<std::uint8_t> before, after;
    int w = 0, h = 0;
    ASSERT_TRUE(read_frame(before, w, h));
    std::string why;
    EXPECT_FALSE(shading_ready(&why));
    EXPECT_NE(why.find("lotto_counties.bmp"), std::string::npos) << why;
    shade_mode = ShadeMode::count;
    build_scene();
    ASSERT_TRUE(read_frame(after, w, h));
    EXPECT_EQ(after, before);
    EXPECT_EQ(shade_legend.mode, ShadeMode::districts);
}

TEST(ShadeScale, TopsPositionsAndTicks) {
    const struct {
        float largest;
        ShadeMode mode;
        float top;
    } tops[] = {
        {0, ShadeMode::share_of_base, 10},  {3.5f, ShadeMode::share_of_base, 10},
        {10, ShadeMode::share_of_base, 10}, {10.01f, ShadeMode::share_of_base, 20},
        {86, ShadeMode::share_of_base, 90}, {100, ShadeMode::share_of_base, 100},
        {0, ShadeMode::count, 1},           {1, ShadeMode::count, 1},
        {3, ShadeMode::count, 3},           {7, ShadeMode::count, 8},
        {9, ShadeMode::count, 10},          {229, ShadeMode::count, 250},
        {2000, ShadeMode::count, 2000},     {2001, ShadeMode::count, 2500},
    };
    for (const auto& t : tops) EXPECT_FLOAT_EQ(shade_top(t.largest, t.mode), t.top) << t.largest;
    EXPECT_FLOAT_EQ(shade_position(45, 90, ShadeMode::share_of_base), 0.5f);
    EXPECT_FLOAT_EQ(shade_position(125, 500, ShadeMode::count), 0.5f) << "square root";
    EXPECT_FLOAT_EQ(shade_position(0, 500, ShadeMode::count), 0.0f);
    EXPECT_FLOAT_EQ(shade_position(700, 500, ShadeMode::count), 1.0f) << "never past the top";
    // Light for the lowest figure, dark for the top: as viridis runs back.
    EXPECT_EQ(shade_colour(0.0f), viridis(1.0f));
    EXPECT_EQ(shade_colour(1.0f), viridis(0.0f));

    const ShadeText share =
        shade_text({ShadeMode::share_of_base, 60, 1, 15, "those who answered Q3"});
    EXPECT_EQ(share.title, "Shade: share of those who answered Q3");
    ASSERT_EQ(share.ticks.size(), 3u);
    EXPECT_EQ(share.ticks[1].label, "30%");
    EXPECT_EQ(share.ticks[2].label, "60%");
    EXPECT_EQ(share.hatched, "Base under 15: hatched (1 county)") << "the threshold in force";
    const ShadeText count = shade_text({ShadeMode::count, 200, 0, 10, {}});
    ASSERT_EQ(count.ticks.size(), 3u);
    EXPECT_EQ(count.ticks[1].label, "50");
    EXPECT_FLOAT_EQ(count.ticks[1].at, 0.5f) << "a quarter of the top halfway, by its root";
    EXPECT_EQ(count.hatched, "") << "counts are never hatched";
    EXPECT_EQ(shade_text({ShadeMode::count, 1, 0, 10, {}}).ticks.size(), 2u)
        << "no tick between 0 and 1";
    EXPECT_EQ(shade_text({ShadeMode::districts, 0, 0, 0, {}}).title, "");
}

} // namespace
} // namespace quorbel::test
