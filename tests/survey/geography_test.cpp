#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "survey/geography.h"

namespace quorbel {
namespace {

// The district fill colours of the map picture, written by the generator
// that draws the picture.
struct Rgb {
    int r, g, b;
};
constexpr Rgb DISTRICT_COLOURS[LAST_DISTRICT] = {
#include "survey/district_colours.inc"
};

TEST(GeographyTables, FixedRowsAreAsTheRecordFormatNeedsThem) {
    EXPECT_STREQ(county_table[0].name, "UNKNOWN");
    EXPECT_EQ(county_table[0].map_x, 0);
    EXPECT_EQ(county_table[0].map_y, 0);
    EXPECT_EQ(county_table[0].district, 0);
    EXPECT_STREQ(county_table[COUNTY_NOT_FOUND].name, "");
    EXPECT_EQ(county_table[COUNTY_NOT_FOUND].map_x, 0);
    EXPECT_EQ(county_table[COUNTY_NOT_FOUND].map_y, 0);
    EXPECT_EQ(county_table[COUNTY_NOT_FOUND].district, 0);
    EXPECT_STREQ(district_table[0].name, "UNKNOWN");
    for (const CountyEntry& c : county_table) {
        EXPECT_EQ(c.count, 0) << c.name;
        EXPECT_EQ(c.highlighted, 0) << c.name;
    }
    for (const DistrictEntry& d : district_table) EXPECT_EQ(d.count, 0) << d.name;
}

TEST(GeographyTables, CountyNamesArePlainSortedAndUnique) {
    std::size_t longest = 0;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const std::string name = county_table[row].name;
        ASSERT_FALSE(name.empty()) << "row " << row;
        // Words of letters, capitalised, one space between them.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name.front()))) << name;
        EXPECT_NE(name.back(), ' ') << name;
        EXPECT_EQ(name.find("  "), std::string::npos) << name;
        for (char ch : name)
            EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(ch)) || ch == ' ') << name;
        longest = std::max(longest, name.size());
        // Strictly ascending byte order also rules out duplicates.
        if (row > FIRST_COUNTY) {
            EXPECT_LT(std::strcmp(county_table[row - 1].name, county_table[row].name), 0)
                << county_table[row - 1].name << " before " << name;
        }
    }
    EXPECT_EQ(longest, 13u);
}

TEST(GeographyTables, DistrictNamesAreTheTenCitiesInByteOrder) {
    const char* const names[LAST_DISTRICT] = {"Abilene",     "Amarillo",   "Austin",  "Dallas",
                                              "El Paso",     "Fort Worth", "Houston", "Lubbock",
                                              "San Antonio", "Tyler"};
    for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
        EXPECT_STREQ(district_table[d].name, names[d - 1]);
        EXPECT_LE(std::strlen(district_table[d].name), 11u);
        if (d > FIRST_DISTRICT) {
            EXPECT_LT(std::strcmp(district_table[d - 1].name, district_table[d].name), 0)
                << "order at row " << d;
        }
    }
}

TEST(GeographyTables, EveryCountyHasADistrictOfTheRightSize) {
    const int expected[LAST_DISTRICT] = {54, 23, 12, 20, 16, 43, 8, 25, 34, 19};
    int counted[LAST_DISTRICT] = {};
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const unsigned d = county_table[row].district;
        ASSERT_GE(d, FIRST_DISTRICT) << county_table[row].name;
        ASSERT_LE(d, LAST_DISTRICT) << county_table[row].name;
        ++counted[d - 1];
    }
    for (unsigned d = 0; d < LAST_DISTRICT; ++d)
        EXPECT_EQ(counted[d], expected[d]) << district_table[d + 1].name;
}

TEST(GeographyTables, EachCityLiesInTheDistrictNamedAfterIt) {
    const std::pair<const char*, const char*> cities[] = {
        {"Taylor", "Abilene"}, {"Potter", "Amarillo"}, {"Travis", "Austin"},
        {"Dallas", "Dallas"},  {"El Paso", "El Paso"}, {"Tarrant", "Fort Worth"},
        {"Harris", "Houston"}, {"Lubbock", "Lubbock"}, {"Bexar", "San Antonio"},
        {"Smith", "Tyler"},
    };
    for (const auto& [county, district] : cities) {
        const unsigned row = find_county(county);
        ASSERT_NE(row, COUNTY_NOT_FOUND) << county;
        EXPECT_STREQ(district_table[county_table[row].district].name, district) << county;
    }
}

TEST(GeographyTables, PositionsFillTheirBoundsAndAreApart) {
    int min_x = 65535, max_x = 0, min_y = 65535, max_y = 0;
    std::set<std::pair<int, int>> seen;
    double closest = 1e9;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const CountyEntry& c = county_table[row];
        min_x = std::min<int>(min_x, c.map_x);
        max_x = std::max<int>(max_x, c.map_x);
        min_y = std::min<int>(min_y, c.map_y);
        max_y = std::max<int>(max_y, c.map_y);
        EXPECT_TRUE(seen.emplace(c.map_x, c.map_y).second) << c.name << " shares its position";
        for (unsigned other = FIRST_COUNTY; other < row; ++other) {
            const double dx = c.map_x - county_table[other].map_x;
            const double dy = c.map_y - county_table[other].map_y;
            closest = std::min(closest, std::hypot(dx, dy));
        }
    }
    EXPECT_EQ(min_x, 149);
    EXPECT_EQ(max_x, 1761);
    EXPECT_EQ(min_y, 48);
    EXPECT_EQ(max_y, 1360);
    // Columns are 10 units wide; centres much closer would make picking
    // ambiguous and columns touch.
    EXPECT_GT(closest, 20.0);
}

struct LookupCase {
    const char* name;
    unsigned row;
    const char* fault;
};

TEST(GeographyFindCounty, MatchesExactNamesOnly) {
    const LookupCase cases[] = {
        {"UNKNOWN", 0, "row 0 is compared"},
        {"Anderson", FIRST_COUNTY, "first county row is compared"},
        {"Zavala", LAST_COUNTY, "last county row is compared"},
        {"unknown", COUNTY_NOT_FOUND, "case is ignored for row 0"},
        {"anderson", COUNTY_NOT_FOUND, "case is ignored"},
        {"ZAVALA", COUNTY_NOT_FOUND, "case is ignored"},
        {" Anderson", COUNTY_NOT_FOUND, "leading space is trimmed"},
        {"Anderson ", COUNTY_NOT_FOUND, "trailing space is trimmed"},
        {"El  Paso", COUNTY_NOT_FOUND, "spaces are collapsed"},
        {"Ander", COUNTY_NOT_FOUND, "a prefix matches"},
        {"", COUNTY_NOT_FOUND, "the blank row 255 is compared"},
        {"CollingsworthXYZ", COUNTY_NOT_FOUND, "a 16-character name matches its prefix"},
        {"Collingsworth County", COUNTY_NOT_FOUND, "a long name matches its prefix"},
    };
    for (const LookupCase& c : cases) EXPECT_EQ(find_county(c.name), c.row) << c.fault;
}

TEST(GeographyFindCounty, EveryCountyFindsItsOwnRow) {
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
        EXPECT_EQ(find_county(county_table[row].name), row) << county_table[row].name;
}

// A 24-bit bottom-up BMP with a 40-byte info header, read whole.
struct Bmp {
    std::vector<unsigned char> bytes;
    unsigned u16(std::size_t at) const { return bytes[at] | bytes[at + 1] << 8; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | std::uint32_t{u16(at + 2)} << 16; }
    int width() const { return static_cast<int>(u32(18)); }
    int height() const { return static_cast<int>(u32(22)); }
    Rgb pixel(int x, int row_from_bottom) const {
        const std::size_t stride = (3 * static_cast<std::size_t>(width()) + 3) / 4 * 4;
        const std::size_t at = u32(10) + row_from_bottom * stride + 3 * static_cast<std::size_t>(x);
        return {bytes[at + 2], bytes[at + 1], bytes[at]};
    }
};

Bmp read_map_picture() {
    std::ifstream in(QUORBEL_SOURCE_DIR "/data/maps/lotto_dist.bmp",
                     std::ios::binary | std::ios::ate);
    Bmp bmp;
    if (!in) return bmp;
    bmp.bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bmp.bytes.data()),
            static_cast<std::streamsize>(bmp.bytes.size()));
    return bmp;
}

int colour_distance(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(GeographyPicture, IsAnUncompressed24BitBmpOfPowerOfTwoSides) {
    const Bmp bmp = read_map_picture();
    ASSERT_GE(bmp.bytes.size(), 54u);
    EXPECT_EQ(bmp.bytes[0], 'B');
    EXPECT_EQ(bmp.bytes[1], 'M');
    EXPECT_EQ(bmp.u32(10), 54u);
    EXPECT_EQ(bmp.u32(14), 40u);
    EXPECT_EQ(bmp.u16(28), 24u);
    EXPECT_EQ(bmp.u32(30), 0u);
    EXPECT_EQ(bmp.width(), 2048);
    EXPECT_EQ(bmp.height(), 2048);
    const std::size_t stride = (3 * 2048 + 3) / 4 * 4;
    EXPECT_GE(bmp.bytes.size(), 54 + stride * 2048);
}

TEST(GeographyPicture, DistrictColoursDifferClearly) {
    for (unsigned a = 0; a < LAST_DISTRICT; ++a)
        for (unsigned b = a + 1; b < LAST_DISTRICT; ++b)
            EXPECT_GT(colour_distance(DISTRICT_COLOURS[a], DISTRICT_COLOURS[b]), 30)
                << district_table[a + 1].name << " and " << district_table[b + 1].name;
}

TEST(GeographyPicture, EachCountyPositionShowsItsDistrictColour) {
    const Bmp bmp = read_map_picture();
    ASSERT_EQ(bmp.width(), 2048);
    ASSERT_EQ(bmp.height(), 2048);
    // The picture is stretched over the map rectangle: map units to pixels.
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const CountyEntry& c = county_table[row];
        const int x = c.map_x * bmp.width() / MAP_WIDTH;
        const int y = c.map_y * bmp.height() / MAP_HEIGHT;
        const Rgb got = bmp.pixel(x, y);
        const Rgb want = DISTRICT_COLOURS[c.district - 1];
        EXPECT_LE(colour_distance(got, want), 6) << c.name << " at pixel " << x << "," << y
                                                 << " is " << got.r << "," << got.g << "," << got.b;
    }
}

// A pick highlights its county's whole district and nothing else; every
// row starts highlighted so that a flag left standing shows.
TEST(GeographyHighlight, MarksThePickedCountysDistrictOnly) {
    const struct {
        std::optional<unsigned> row;
        const char* catches;
    } cases[] = {
        {1, "the first county row skipped"},
        {LAST_COUNTY, "the last county row skipped"},
        {100, "another district's counties marked too"},
        {std::nullopt, "no pick leaving the old highlight"},
        {0, "the UNKNOWN row's district 0 highlighted"},
        {COUNTY_NOT_FOUND, "the not-found row's district 0 highlighted"},
        {COUNTY_ROWS, "a row past the table read"},
    };
    for (const auto& c : cases) {
        for (CountyEntry& county : county_table) county.highlighted = 1;
        highlight_district(c.row);
        const bool picked = c.row && *c.row >= FIRST_COUNTY && *c.row <= LAST_COUNTY;
        const unsigned district = picked ? county_table[*c.row].district : 0;
        int marked = 0;
        for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
            const bool in = picked && county_table[row].district == district;
            EXPECT_EQ(county_table[row].highlighted, in ? 1 : 0)
                << "row " << row << ": " << c.catches;
            marked += in;
        }
        if (picked) {
            EXPECT_GT(marked, 1) << c.catches;
        }
        EXPECT_EQ(county_table[0].highlighted, 1) << "row 0 is never drawn, so left alone";
        EXPECT_EQ(county_table[COUNTY_NOT_FOUND].highlighted, 1) << "row 255 left alone";
    }
    for (CountyEntry& county : county_table) county.highlighted = 0;
}

} // namespace
} // namespace quorbel
