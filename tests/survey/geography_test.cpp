/*
 * Checks the county and district tables, the name lookup, the highlighting and the two map
 * pictures against fixed values and against each other. Pictures are read whole into memory and
 * decoded by byte offset; a county's map position is scaled to a pixel, whose colour or id must
 * then agree with the county's table row. The district fill colours are also compared pair by
 * pair, as plain RGB and as simulated for colour-blind readers. The tests share the global tables,
 * and the highlight test, which sets flags in them, clears those flags when it is done.
 */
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
// District d has its colour at index d - 1, since district 0 (UNKNOWN) has none; a change in the
// order of the included rows recolours the districts.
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
    // Counts and highlights must start at zero, so a test that changes them has to put them back
    // for this to hold in any test order.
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
        // Stops the test here because front() and back() below are undefined on an empty string.
        ASSERT_FALSE(name.empty()) << "row " << row;
        // Words of letters, capitalised, one space between them.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name.front()))) << name;
        EXPECT_NE(name.back(), ' ') << name;
        EXPECT_EQ(name.find("  "), std::string::npos) << name;
        // The cast matters because isalpha takes only unsigned char values or EOF; a negative char
        // would be undefined.
        for (char ch : name)
            EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(ch)) || ch == ' ') << name;
        longest = std::max(longest, name.size());
        // Strictly ascending byte order also rules out duplicates.
        if (row > FIRST_COUNTY) {
            // Comparing neighbours is enough: if each name is below the next, the whole range is
            // in order.
            EXPECT_LT(std::strcmp(county_table[row - 1].name, county_table[row].name), 0)
                << county_table[row - 1].name << " before " << name;
        }
    }
    // Exact, so that a longer name or the loss of the longest shows; "Collingsworth" has 13
    // letters.
    EXPECT_EQ(longest, 13u);
}

TEST(GeographyTables, DistrictNamesAreTheTenCitiesInByteOrder) {
    const char* const names[LAST_DISTRICT] = {"Abilene",     "Amarillo",   "Austin",  "Dallas",
                                              "El Paso",     "Fort Worth", "Houston", "Lubbock",
                                              "San Antonio", "Tyler"};
    for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
        EXPECT_STREQ(district_table[d].name, names[d - 1]);
        // The longest of the ten, "San Antonio", is exactly 11 characters.
        EXPECT_LE(std::strlen(district_table[d].name), 11u);
        if (d > FIRST_DISTRICT) {
            EXPECT_LT(std::strcmp(district_table[d - 1].name, district_table[d].name), 0)
                << "order at row " << d;
        }
    }
}

TEST(GeographyTables, EveryCountyHasADistrictOfTheRightSize) {
    // In district order, Abilene first; the ten sizes add up to 254, so the county rows must
    // number 254 too.
    const int expected[LAST_DISTRICT] = {54, 23, 12, 20, 16, 43, 8, 25, 34, 19};
    int counted[LAST_DISTRICT] = {};
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const unsigned d = county_table[row].district;
        // Must stop the test, not just report: with district 0 the index d - 1 below would wrap
        // round to a huge unsigned number.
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
        // Without this stop a missing name would go on to the not-found row, whose district is 0,
        // and fail with a misleading "UNKNOWN".
        ASSERT_NE(row, COUNTY_NOT_FOUND) << county;
        EXPECT_STREQ(district_table[county_table[row].district].name, district) << county;
    }
}

TEST(GeographyTables, PositionsFillTheirBoundsAndAreApart) {
    // Each minimum starts high and each maximum at 0, so the first county replaces them.
    int min_x = 65535, max_x = 0, min_y = 65535, max_y = 0;
    std::set<std::pair<int, int>> seen;
    double closest = 1e9;
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const CountyEntry& c = county_table[row];
        min_x = std::min<int>(min_x, c.map_x);
        max_x = std::max<int>(max_x, c.map_x);
        min_y = std::min<int>(min_y, c.map_y);
        max_y = std::max<int>(max_y, c.map_y);
        // emplace reports false in second when the same pair is already in the set.
        EXPECT_TRUE(seen.emplace(c.map_x, c.map_y).second) << c.name << " shares its position";
        // Looking only at earlier rows measures each pair once and never a county against itself,
        // which would make the closest distance 0.
        for (unsigned other = FIRST_COUNTY; other < row; ++other) {
            const double dx = c.map_x - county_table[other].map_x;
            const double dy = c.map_y - county_table[other].map_y;
            closest = std::min(closest, std::hypot(dx, dy));
        }
    }
    // The four extremes are exact, so a table that is shifted or rescaled as a whole fails even
    // though its counties are still well apart.
    EXPECT_EQ(min_x, 149);
    EXPECT_EQ(max_x, 1761);
    EXPECT_EQ(min_y, 48);
    EXPECT_EQ(max_y, 1360);
    // Columns are 10 units wide; centres much closer would make picking
    // ambiguous and columns touch.
    EXPECT_GT(closest, 20.0);
}

// The fault text says what the lookup would be doing wrong if the case failed, not what the case
// expects.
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

// Also fails if two rows share a name, since one lookup cannot return both rows.
TEST(GeographyFindCounty, EveryCountyFindsItsOwnRow) {
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
        EXPECT_EQ(find_county(county_table[row].name), row) << county_table[row].name;
}

// A bottom-up BMP with a 40-byte info header, read whole: 24-bit (the
// district map) or 8-bit (the county ids).
struct Bmp {
    // The file from its first byte, headers included, so the accessors' arguments are file
    // offsets; empty when the file could not be opened. The accessors do not check bounds and need
    // a buffer that reaches the bytes they read.
    std::vector<unsigned char> bytes;
    // BMP numbers are little-endian: the bytes 0x00 0x08 give 0 | 8 << 8 = 2048.
    unsigned u16(std::size_t at) const { return bytes[at] | bytes[at + 1] << 8; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | std::uint32_t{u16(at + 2)} << 16; }
    int width() const { return static_cast<int>(u32(18)); }
    // The format stores a signed height, negative when rows run from the top, so expecting +2048
    // also pins the bottom-up order that the pixel lookups rely on.
    int height() const { return static_cast<int>(u32(22)); }
    Rgb pixel(int x, int row_from_bottom) const {
        // Each row is padded to a multiple of 4 bytes: 5 pixels take 15 bytes and (15 + 3) / 4 * 4
        // = 16. At 2048 pixels the 6144 bytes need no padding.
        const std::size_t stride = (3 * static_cast<std::size_t>(width()) + 3) / 4 * 4;
        const std::size_t at = u32(10) + row_from_bottom * stride + 3 * static_cast<std::size_t>(x);
        // The file stores blue, green, red, so the bytes are taken in reverse.
        return {bytes[at + 2], bytes[at + 1], bytes[at]};
    }
    unsigned index(int x, int row_from_bottom) const {
        const std::size_t stride = (static_cast<std::size_t>(width()) + 3) / 4 * 4;
        // Gives the stored byte itself, not the palette colour it stands for. The offset at byte
        // 10 skips the headers and the palette.
        return bytes[u32(10) + row_from_bottom * stride + static_cast<std::size_t>(x)];
    }
};

Bmp read_picture(const char* path) {
    // Opened at the end so that tellg gives the file's size; the seek back to 0 must come before
    // the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bmp bmp;
    if (!in) return bmp;
    bmp.bytes.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bmp.bytes.data()),
            static_cast<std::streamsize>(bmp.bytes.size()));
    return bmp;
}

Bmp read_map_picture() {
    // The macro has to be a string literal, as it is joined to the path at compile time.
    return read_picture(QUORBEL_SOURCE_DIR "/data/maps/lotto_dist.bmp");
}

// Sum of the channel differences, from 0 to 765: (141, 211, 199) and (244, 169, 202) are 103 + 42
// + 3 = 148 apart.
int colour_distance(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(GeographyPicture, IsAnUncompressed24BitBmpOfPowerOfTwoSides) {
    const Bmp bmp = read_map_picture();
    // 54 bytes are the 14-byte file header and the 40-byte info header; the reads below need them
    // all.
    ASSERT_GE(bmp.bytes.size(), 54u);
    EXPECT_EQ(bmp.bytes[0], 'B');
    EXPECT_EQ(bmp.bytes[1], 'M');
    // Pixels start right after the headers, so there is no palette between them.
    EXPECT_EQ(bmp.u32(10), 54u);
    EXPECT_EQ(bmp.u32(14), 40u);
    EXPECT_EQ(bmp.u16(28), 24u);
    EXPECT_EQ(bmp.u32(30), 0u);
    EXPECT_EQ(bmp.width(), 2048);
    EXPECT_EQ(bmp.height(), 2048);
    const std::size_t stride = (3 * 2048 + 3) / 4 * 4;
    // 54 + 6144 * 2048 = 12,582,966 bytes at least; extra bytes after the pixels are accepted.
    EXPECT_GE(bmp.bytes.size(), 54 + stride * 2048);
}

TEST(GeographyPicture, DistrictColoursDifferClearly) {
    for (unsigned a = 0; a < LAST_DISTRICT; ++a)
        for (unsigned b = a + 1; b < LAST_DISTRICT; ++b)
            EXPECT_GT(colour_distance(DISTRICT_COLOURS[a], DISTRICT_COLOURS[b]), 30)
                << district_table[a + 1].name << " and " << district_table[b + 1].name;
}

// CIE L*a*b* (D65) of a colour as a reader sees it: with normal vision, or
// with protanopia, deuteranopia or tritanopia as Machado, Oliveira and
// Fernandes (2009) simulate them at full severity on linear RGB.
struct Lab {
    double l, a, b;
};
// Indexed by vision - 1, so the order must follow VISIONS after its first entry. Each row of
// coefficients adds up to 1 within rounding, which leaves greys unchanged.
constexpr double MACHADO[3][3][3] = {
    {{0.152286, 1.052583, -0.204868},
     {0.114503, 0.786281, 0.099216},
     {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968},
     {0.280085, 0.672501, 0.047413},
     {-0.01182, 0.04294, 0.968881}},
    {{1.255528, -0.076749, -0.178779},
     {-0.078411, 0.930809, 0.147602},
     {0.004733, 0.691367, 0.3039}},
};
constexpr const char* VISIONS[] = {"normal vision", "protanopia", "deuteranopia", "tritanopia"};

double linear(int v) {
    const double c = v / 255.0;
    // The sRGB curve: a short straight piece for dark values, a power above it. 10 / 255 = 0.039
    // takes the straight piece, 11 / 255 = 0.043 the power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Lab seen(Rgb c, int vision) {
    double rgb[3] = {linear(c.r), linear(c.g), linear(c.b)};
    if (vision > 0) {
        const auto& m = MACHADO[vision - 1];
        // A separate array, because every output channel needs all three original inputs. The
        // clamp is needed as coefficients can be negative or above 1: pure blue under protanopia
        // gives red -0.205, which becomes 0.
        double out[3];
        for (int i = 0; i < 3; ++i)
            out[i] = std::clamp(m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2], 0.0, 1.0);
        std::copy(out, out + 3, rgb);
    }
    // Dividing by the white point brings white to about 1 in all three values, which ends as L 100
    // with a and b near 0. Y needs no divisor, as its weights already add up to 1.
    const double xyz[3] = {(0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047,
                           0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2],
                           (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883};
    double f[3];
    // Small values use a straight line instead of the cube root; both give 24 / 116 at the limit
    // 216 / 24389, so there is no jump.
    for (int i = 0; i < 3; ++i)
        f[i] = xyz[i] > 216.0 / 24389.0 ? std::cbrt(xyz[i]) : (24389.0 / 27.0 * xyz[i] + 16) / 116;
    return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

double lab_distance(Rgb x, Rgb y, int vision) {
    const Lab p = seen(x, vision), q = seen(y, vision);
    return std::hypot(p.l - q.l, p.a - q.a, p.b - q.b);
}

// WCAG contrast ratio of two colours.
double contrast(Rgb x, Rgb y) {
    const auto lum = [](Rgb c) {
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    };
    const double a = lum(x), b = lum(y);
    // Lighter over darker, so the argument order does not matter. The ratio runs from 1 for equal
    // colours to 1.05 / 0.05 = 21 for black on white.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The simulation itself, on the colours the map had before: two pairs that
// merged for such readers (under 1 and under 5 apart), and one that stays apart.
TEST(GeographyPicture, ColourVisionSimulationGivesKnownDistances) {
    // The first and last cases are the same two colours, 57.04 apart in normal vision and 0.86
    // under deuteranopia, so the simulation step alone makes the difference.
    const struct {
        Rgb x, y;
        int vision;
        double distance;
    } cases[] = {
        {{141, 211, 199}, {244, 169, 202}, 2, 0.86}, // teal and pink, deuteranopia
        {{244, 211, 94}, {179, 222, 105}, 1, 4.71},  // yellow and green, protanopia
        {{244, 211, 94}, {229, 196, 148}, 3, 5.22},  // yellow and tan, tritanopia
        {{141, 211, 199}, {244, 169, 202}, 0, 57.04},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(lab_distance(c.x, c.y, c.vision), c.distance, 0.01) << VISIONS[c.vision];
}

// Any two districts stay apart for readers with each of the common
// colour-vision deficiencies, and the names' dark ink reads on every one.
TEST(GeographyPicture, DistrictColoursStayApartForEveryReader) {
    // Above all three simulated distances in the known cases (0.86, 4.71 and 5.22), so none of
    // those pairs could pass here.
    constexpr double LEAST = 8.0;
    constexpr Rgb NAME_INK{0x1f, 0x29, 0x33};
    for (int vision = 0; vision < 4; ++vision) {
        for (unsigned a = 0; a < LAST_DISTRICT; ++a)
            for (unsigned b = a + 1; b < LAST_DISTRICT; ++b)
                EXPECT_GE(lab_distance(DISTRICT_COLOURS[a], DISTRICT_COLOURS[b], vision), LEAST)
                    << district_table[a + 1].name << " and " << district_table[b + 1].name
                    << " under " << VISIONS[vision];
    }
    for (unsigned d = 0; d < LAST_DISTRICT; ++d)
        EXPECT_GE(contrast(DISTRICT_COLOURS[d], NAME_INK), 4.5) << district_table[d + 1].name;
}

TEST(GeographyPicture, EachCountyPositionShowsItsDistrictColour) {
    const Bmp bmp = read_map_picture();
    ASSERT_EQ(bmp.width(), 2048);
    ASSERT_EQ(bmp.height(), 2048);
    // The picture is stretched over the map rectangle: map units to pixels.
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const CountyEntry& c = county_table[row];
        // Multiplied before dividing: in whole numbers, dividing first would give 0 for any
        // position inside the map.
        const int x = c.map_x * bmp.width() / MAP_WIDTH;
        // Passed on as a row counted from the bottom without flipping, so map_y grows upwards like
        // the rows in the file.
        const int y = c.map_y * bmp.height() / MAP_HEIGHT;
        const Rgb got = bmp.pixel(x, y);
        const Rgb want = DISTRICT_COLOURS[c.district - 1];
        // The slack of 6 cannot confuse two districts: fills differ by more than 30, so a pixel
        // within 6 of its own colour is at least 25 from any other.
        EXPECT_LE(colour_distance(got, want), 6) << c.name << " at pixel " << x << "," << y
                                                 << " is " << got.r << "," << got.g << "," << got.b;
    }
}

// The county-id picture beside the district map: the same size, one byte a
// pixel naming the county row its pixel shows (0 off the state, 255 under
// the map's key), in step with the table and with the district map.
TEST(GeographyCountyIds, AgreeWithTheTableAndTheDistrictMap) {
    const Bmp ids = read_picture(QUORBEL_SOURCE_DIR "/data/maps/lotto_counties.bmp");
    const Bmp map = read_map_picture();
    ASSERT_GE(ids.bytes.size(), 54u);
    EXPECT_EQ(ids.bytes[0], 'B');
    EXPECT_EQ(ids.u16(28), 8u);
    EXPECT_EQ(ids.u32(30), 0u);
    // The pixel loop reads both pictures at the same x and y, so their sizes must match before it
    // runs.
    ASSERT_EQ(ids.width(), map.width());
    ASSERT_EQ(ids.height(), map.height());
    const std::size_t stride = (static_cast<std::size_t>(ids.width()) + 3) / 4 * 4;
    // Uses the file's own pixel offset, not 54, because an 8-bit BMP keeps its palette between the
    // headers and the pixels.
    ASSERT_GE(ids.bytes.size(), ids.u32(10) + stride * ids.height());
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const CountyEntry& c = county_table[row];
        const int x = c.map_x * ids.width() / MAP_WIDTH;
        const int y = c.map_y * ids.height() / MAP_HEIGHT;
        EXPECT_EQ(ids.index(x, y), row) << c.name << " at pixel " << x << "," << y;
    }
    // One counter for each value a byte can take, so any id found in the picture is a valid index.
    std::vector<int> pixels(256, 0);
    int disagree = 0, fill_pixels = 0;
    for (int y = 0; y < ids.height(); ++y) {
        for (int x = 0; x < ids.width(); ++x) {
            const unsigned id = ids.index(x, y);
            ++pixels[id];
            if (id == 255) continue; // the key's swatches show every district colour
            const Rgb shown = map.pixel(x, y);
            for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
                const Rgb& fill = DISTRICT_COLOURS[d - 1];
                // Only exact fill colours are judged; pixels of any other colour say nothing
                // certain about the district and are passed over.
                if (shown.r != fill.r || shown.g != fill.g || shown.b != fill.b) continue;
                ++fill_pixels;
                // Adds 1 when the id is no county or its county is in another district. The range
                // tests come first, so a fill-coloured pixel marked 0 counts as a disagreement
                // without a table lookup.
                disagree += id < FIRST_COUNTY || id > LAST_COUNTY || county_table[id].district != d;
            }
        }
    }
    EXPECT_EQ(disagree, 0) << "of " << fill_pixels << " pixels in a district's own colour";
    // Keeps the zero above from passing for want of matches: at 2048 by 2048, more than 1,048,576
    // pixels must have been compared.
    EXPECT_GT(fill_pixels, ids.width() * ids.height() / 4);
    // Catches a county that is missing from the picture or reduced to a speck around its centre.
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
        EXPECT_GT(pixels[row], 100) << county_table[row].name;
    EXPECT_GT(pixels[0], 0) << "no pixel off the state";
    EXPECT_GT(pixels[255], 0) << "the key is not marked";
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
        // Tests that there is a pick before reading it; rows 0, 255 and past the table count as no
        // pick, so every county must then be cleared.
        const bool picked = c.row && *c.row >= FIRST_COUNTY && *c.row <= LAST_COUNTY;
        // The 0 is only a filler, as the comparison below also requires a valid pick.
        const unsigned district = picked ? county_table[*c.row].district : 0;
        int marked = 0;
        for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
            const bool in = picked && county_table[row].district == district;
            EXPECT_EQ(county_table[row].highlighted, in ? 1 : 0)
                << "row " << row << ": " << c.catches;
            marked += in;
        }
        if (picked) {
            // More than the picked row itself must be marked; even the smallest district, Houston,
            // has 8 counties.
            EXPECT_GT(marked, 1) << c.catches;
        }
        EXPECT_EQ(county_table[0].highlighted, 1) << "row 0 is never drawn, so left alone";
        EXPECT_EQ(county_table[COUNTY_NOT_FOUND].highlighted, 1) << "row 255 left alone";
    }
    // Clears the flags in the shared table, rows 0 and 255 included, because the fixed-rows test
    // expects them all to be 0.
    for (CountyEntry& county : county_table) county.highlighted = 0;
}

} // namespace
} // namespace quorbel
