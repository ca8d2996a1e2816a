#include "survey/geography.h"

#include <cstring>

namespace quorbel {

unsigned find_county(const char* name) {
    for (unsigned row = 0; row < COUNTY_NOT_FOUND; ++row) {
        if (std::strcmp(name, county_table[row].name) == 0) return row;
    }
    return COUNTY_NOT_FOUND;
}

} // namespace quorbel
