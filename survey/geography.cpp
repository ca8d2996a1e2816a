/*
 * Looks up counties by name and highlights the counties that share the picked county's district,
 * remembering the picked row.
 */
#include "survey/geography.h"

#include <cstring>

namespace quorbel {

const MapColour district_map_colours[DISTRICT_ROWS] = {
    {0, 0, 0},
#include "survey/district_colours.inc"
};
// clang-format on

unsigned picked_county = 0;

unsigned find_county(const char* name) {
    for (unsigned row = 0; row < COUNTY_NOT_FOUND; ++row) {
        if (std::strcmp(name, county_table[row].name) == 0) return row;
    }
    return COUNTY_NOT_FOUND;
}

void highlight_district(std::optional<unsigned> row) {
    // No row, row 0 or row 255 clears the highlights and resets picked_county to 0.
    const bool picked = row && *row >= FIRST_COUNTY && *row <= LAST_COUNTY;
    const std::uint8_t district = picked ? county_table[*row].district : 0;
    for (unsigned i = FIRST_COUNTY; i <= LAST_COUNTY; ++i) {
        county_table[i].highlighted = (picked && county_table[i].district == district) ? 1 : 0;
    }
    picked_county = picked ? *row : 0;
}

} // namespace quorbel
