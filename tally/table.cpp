/*
 * Turns the counters left by tally_records and tally_bases into lines of CSV; both must have run
 * on the same records and filter, or a row's count and base do not belong together.
 */
#include "tally/table.h"

#include <cstdio>

#include "survey/csv_export.h"
#include "survey/geography.h"
#include "tally/tally.h"

namespace quorbel {

namespace {

std::string two_decimals(float value) {
    // Holds even the largest share: a count near 2^32 over a total of 1 prints 15 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

void add_row(std::string& out, std::string_view level, unsigned code, std::string_view name,
             std::uint32_t count, std::uint32_t base) {
    out += level;
    // Only the name goes through csv_field, so `level` must hold no comma or quote. A base of 0
    // leaves the last column empty.
    out += ',' + std::to_string(code) + ',' + csv_field(name) + ',' + std::to_string(count) + ',' +
           percent_text(count, state_total) + ',' + std::to_string(base) + ',' +
           base_percent_text(count, base) + '\n';
}

} // namespace

std::string percent_text(std::uint32_t count, std::uint32_t total) {
    return two_decimals(share_of_state(count, total));
}

std::string base_percent_text(std::uint32_t count, std::uint32_t base) {
    // The same single-precision share as of the state total.
    return base == 0 ? std::string() : two_decimals(share_of_state(count, base));
}

std::string tally_table_csv() {
    std::string out(TALLY_TABLE_HEADER);
    out += '\n';
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        add_row(out, "county", row, county_table[row].name, county_table[row].count,
                base_tally.county[row]);
    }
    for (unsigned row = FIRST_DISTRICT; row <= LAST_DISTRICT; ++row) {
        add_row(out, "district", row, district_table[row].name, district_table[row].count,
                base_tally.district[row]);
    }
    // The count is what the county rows leave of state_total: 10 matches, 8 of them in counties,
    // give 2.
    add_row(out, "unknown", 0, county_table[0].name, unknown_county_count(), unknown_county_base());
    add_row(out, "state", 0, "", state_total, base_tally.state);
    return out;
}

} // namespace quorbel
