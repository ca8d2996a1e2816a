// The highlight's district mask, made without OpenGL: every pixel's value
// is the one a search of the district colours gives it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scene/marks.h"
#include "scene/picture/image.h"
#include "scene/scene.h"
#include "survey/geography.h"
#include "tests/scene/scene_support.h"

namespace quorbel {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

Rgb district_colour(unsigned d) {
    const MapColour& c = district_map_colours[d];
    return {c.r, c.g, c.b};
}

// The mask as the rule states it: each pixel's colour searched among the
// district colours.
std::vector<std::uint8_t> searched_mask(const ImageBuffer& picture) {
    const std::size_t n = static_cast<std::size_t>(picture.width) * picture.height;
    std::vector<std::uint8_t> mask(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = picture.pixels.get() + 3 * i;
        mask[i] = static_cast<std::uint8_t>(district_of_colour(p[0], p[1], p[2]) * MASK_STEP);
    }
    return mask;
}

// A picture of `w` x `h` pixels of `fill`, with the pixels of `at` changed.
struct Picture {
    ImageBuffer image{};
    Picture(int w, int h, Rgb fill, const std::vector<std::pair<int, Rgb>>& at = {}) {
        image_alloc(w, h, 3, image);
        for (int i = 0; i < w * h; ++i) set(i, fill);
        for (const auto& [i, c] : at) set(i, c);
    }
    void set(int i, Rgb c) {
        image.pixels[3 * i] = c.r;
        image.pixels[3 * i + 1] = c.g;
        image.pixels[3 * i + 2] = c.b;
    }
};

// Where the mask is taken from runs of one colour: a change at a block's
// first or last pixel, in one channel only, or in the pixels after the last
// whole block, must each be looked up afresh.
TEST(DistrictMask, EveryPixelHasTheValueOfItsOwnColour) {
    const Rgb a = district_colour(FIRST_DISTRICT);
    const Rgb b = district_colour(LAST_DISTRICT);
    const Rgb red_off{static_cast<std::uint8_t>(a.r ^ 1), a.g, a.b};
    const Rgb green_off{a.r, static_cast<std::uint8_t>(a.g ^ 1), a.b};
    const Rgb blue_off{a.r, a.g, static_cast<std::uint8_t>(a.b ^ 1)};
    const Rgb black{0, 0, 0};
    struct Case {
        const char* what;
        int width, height;
        Rgb fill;
        std::vector<std::pair<int, Rgb>> at;
    };
    const Case cases[] = {
        {"one district's fill, blocks and a tail", 37, 3, a, {}},
        {"no district's fill", 37, 3, black, {}},
        {"the first pixel another district's", 37, 3, a, {{0, b}}},
        {"a block's last pixel and the next block's first", 37, 3, a, {{15, b}, {16, b}}},
        {"a block's only change in its last pixel's blue", 37, 3, a, {{31, blue_off}}},
        {"red and green one off, amid the fill", 37, 3, a, {{40, red_off}, {41, green_off}}},
        {"a run back to the fill after a change", 37, 3, a, {{5, b}, {6, a}, {7, b}}},
        {"changes in the pixels after the last block", 37, 3, a, {{96, b}, {110, black}}},
        {"fewer pixels than a block", 5, 2, b, {{9, a}}},
        {"one pixel", 1, 1, a, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture picture(c.width, c.height, c.fill, c.at);
        EXPECT_EQ(district_mask(picture.image), searched_mask(picture.image));
    }
}

// Every district colour, the colours one step off them and others, in runs
// of every length from 1 to 40: a value carried past a change of colour, or
// a colour found as a district it is not, shows here.
TEST(DistrictMask, MixedRunsOfEveryColourAreEachTheirOwnDistrict) {
    std::vector<Rgb> colours{{0, 0, 0}, {255, 255, 255}, {1, 2, 3}};
    for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
        const Rgb c = district_colour(d);
        colours.push_back(c);
        colours.push_back({c.r, c.g, static_cast<std::uint8_t>(c.b + 1)});
        colours.push_back({c.b, c.g, c.r}); // the channels the other way round
    }
    const int w = 211, h = 67; // a prime width: runs cross every row and block boundary
    Picture picture(w, h, colours[0]);
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < w * h;) {
        const Rgb c = colours[next() % colours.size()];
        for (int run = 1 + static_cast<int>(next() % 40); run > 0 && i < w * h; --run)
            picture.set(i++, c);
    }
    const std::vector<std::uint8_t> mask = district_mask(picture.image);
    EXPECT_EQ(mask, searched_mask(picture.image));
    std::vector<bool> seen(LAST_DISTRICT + 1);
    for (std::uint8_t v : mask) seen[v / MASK_STEP] = true;
    for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) EXPECT_TRUE(seen[d]) << d;
}

TEST(DistrictMask, TheMapsOwnMaskShowsEveryDistrictAsTheSearchFindsIt) {
    ImageBuffer map{};
    ASSERT_EQ(
        read_bmp((std::string(QUORBEL_SOURCE_DIR) + "/data/maps/lotto_dist.bmp").c_str(), map), 1);
    const std::vector<std::uint8_t> mask = district_mask(map);
    EXPECT_EQ(mask, searched_mask(map));
    std::vector<bool> seen(LAST_DISTRICT + 1);
    for (std::uint8_t v : mask) seen[v / MASK_STEP] = true;
    for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) EXPECT_TRUE(seen[d]) << d;
}

TEST(DistrictMask, APictureWithoutPixelsOrOfAnotherDepthMarksNothing) {
    ImageBuffer none{4, 2, 3, nullptr};
    EXPECT_EQ(district_mask(none), std::vector<std::uint8_t>(8, 0));
    Picture grey(4, 2, district_colour(FIRST_DISTRICT));
    grey.image.channels = 1;
    EXPECT_EQ(district_mask(grey.image), std::vector<std::uint8_t>(8, 0));
    grey.image.channels = 3;
}

// Which districts the map shows, from the mask make_district_mask uploads:
// a district whose only pixels lie in the last few, or one that shows only
// once amid long runs of another, still counts; one that is not there does
// not.
class DistrictsShown : public test::SceneGl {};

TEST_F(DistrictsShown, AreThoseWithAnyPixelOnTheMap) {
    const int w = 61, h = 9; // 549 pixels: 34 blocks of 16 and 5 more
    Picture picture(w, h, Rgb{0, 0, 0},
                    {{100, district_colour(2)},
                     {101, district_colour(2)},
                     {300, district_colour(5)},
                     {w * h - 1, district_colour(LAST_DISTRICT)}});
    for (int i = 400; i < 480; ++i) picture.set(i, district_colour(FIRST_DISTRICT));
    make_district_mask(picture.image, false, 0);
    ASSERT_TRUE(district_mask_ready());
    for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
        const bool there = d == FIRST_DISTRICT || d == 2 || d == 5 || d == LAST_DISTRICT;
        EXPECT_EQ(district_on_map(d), there) << d;
    }
}

// The mask waits in memory until a district is first marked: that frame
// dims the map outside the district and leaves the district as it is.
TEST_F(DistrictsShown, TheFirstHighlightDimsTheMapOutsideThePickedDistrict) {
    const unsigned picked = 1; // a county row; its district is the table's
    const unsigned d = county_table[picked].district;
    const unsigned other = d == FIRST_DISTRICT ? LAST_DISTRICT : FIRST_DISTRICT;
    test::BmpLayout map;
    map.width = 64;
    map.height = 64;
    map.pixel = [d, other](int x, int) {
        const Rgb c = district_colour(x < 32 ? d : other);
        return test::Rgb{c.r, c.g, c.b};
    };
    put_map(map);
    test::park_counties(1860, 1370); // out of the view
    start_renderer();
    const auto seen = [this](float x, float y) {
        int cx = 0, cy = 0;
        EXPECT_TRUE(client_position(x, y, 0.0f, cx, cy));
        return pixel(cx, cy);
    };
    const test::Rgb inside = seen(470.0f, 694.0f), outside = seen(1410.0f, 694.0f);
    highlight_district(picked);
    build_scene();
    EXPECT_EQ(seen(470.0f, 694.0f), inside) << "the district itself is dimmed";
    const test::Rgb dimmed = seen(1410.0f, 694.0f);
    EXPECT_NEAR(dimmed.r, outside.r * DIMMED_SHADE, 2);
    EXPECT_NEAR(dimmed.g, outside.g * DIMMED_SHADE, 2);
    EXPECT_NEAR(dimmed.b, outside.b * DIMMED_SHADE, 2);
}

} // namespace
} // namespace quorbel
