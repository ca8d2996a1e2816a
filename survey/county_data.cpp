// Placeholder until tools/geo writes the real tables.
#include "survey/geography.h"

namespace quorbel {

CountyEntry county_table[COUNTY_ROWS] = {{"UNKNOWN", 0, 0, 0, 0, 0}};
DistrictEntry district_table[DISTRICT_ROWS] = {{"UNKNOWN", 0}};

} // namespace quorbel
