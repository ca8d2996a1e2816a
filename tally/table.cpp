/*
 * Turns finished figures into comma-separated text, doing no statistics of its own. Each of the
 * two table functions writes its header, then walks the counties, the districts and the state in a
 * fixed order, handing every unit to a row helper that appends one line to the same string. The
 * column order lives both in the header constants and in the helpers, so the two must change
 * together.
 */
#include "tally/table.h"

#include "survey/csv_export.h"
#include "survey/geography.h"

namespace quorbel {

std::string interval_text(double proportion, std::uint32_t base) {
    // The interval of an empty base is {0, 1} from wilson_interval, which would otherwise print as
    // 0.00 to 100.00.
    return base == 0 ? std::string() : fixed_text(proportion * 100.0, TABLE_DECIMALS);
}

namespace {

// Two shares with different denominators: a count of 5 with 40 matches and a base of 20 gives
// 12.50 of the state and 25.00 of the base.
void add_row(std::string& out, std::string_view level, unsigned code, std::string_view name,
             const UnitFigures& u, std::uint32_t matches) {
    // The share of the state's matches is 0.00 of none, as it always was.
    const std::string of_state = matches == 0 ? fixed_text(0.0, TABLE_DECIMALS)
                                              : share_text(u.count, matches, TABLE_DECIMALS);
    out += level;
    out += ',' + std::to_string(code) + ',' + csv_field(name) + ',' + std::to_string(u.count) +
           ',' + of_state + ',' + std::to_string(u.base) + ',' +
           share_text(u.count, u.base, TABLE_DECIMALS) + ',' + std::to_string(u.not_answered) +
           ',' + interval_text(u.interval.low, u.base) + ',' +
           interval_text(u.interval.high, u.base) + ',' + flag_name(u.flag) + ',' +
           p_value_text(u.log_p) + ',' + vs_state_name(u.vs_state) + '\n';
}

void add_comparison_row(std::string& out, std::string_view level, unsigned code,
                        std::string_view name, const UnitComparison& u) {
    const bool tested = was_tested(u);
    // Blanks the difference and both its ends together for an untested unit; otherwise the sign is
    // kept, so -0.125 prints as -12.50.
    const auto points = [tested](double proportion) {
        return tested ? fixed_text(proportion * 100.0, TABLE_DECIMALS) : std::string();
    };
    out += level;
    // An untested unit gets an empty verdict, not "no", which is kept for a test that did not
    // pass.
    out += ',' + std::to_string(code) + ',' + csv_field(name) + ',' + std::to_string(u.a.count) +
           ',' + std::to_string(u.a.base) + ',' + share_text(u.a.count, u.a.base, TABLE_DECIMALS) +
           ',' + std::to_string(u.b.count) + ',' + std::to_string(u.b.base) + ',' +
           share_text(u.b.count, u.b.base, TABLE_DECIMALS) + ',' + points(u.difference) + ',' +
           points(u.difference_interval.low) + ',' + points(u.difference_interval.high) + ',' +
           p_value_text(u.log_p) + ',' + (tested ? (u.significant ? "yes" : "no") : "") + '\n';
}

} // namespace

std::string comparison_table_csv(const Comparison& c) {
    std::string out(COMPARISON_TABLE_HEADER);
    out += '\n';
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
        add_comparison_row(out, "county", row, county_table[row].name, c.county[row]);
    for (unsigned row = FIRST_DISTRICT; row <= LAST_DISTRICT; ++row)
        add_comparison_row(out, "district", row, district_table[row].name, c.district[row]);
    add_comparison_row(out, "state", 0, "", c.state);
    return out;
}

std::string tally_table_csv(const Figures& f) {
    // One denominator for the percent column of all rows, taken from the state's own count.
    const std::uint32_t matches = f.state.count;
    std::string out(TALLY_TABLE_HEADER);
    out += '\n';
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
        add_row(out, "county", row, county_table[row].name, f.county[row], matches);
    for (unsigned row = FIRST_DISTRICT; row <= LAST_DISTRICT; ++row)
        add_row(out, "district", row, district_table[row].name, f.district[row], matches);
    // County rows 0 and COUNTY_NOT_FOUND lie outside the loop above, so they are written by hand
    // under levels of their own.
    add_row(out, "unknown", 0, county_table[0].name, f.county[0], matches);
    add_row(out, "not_found", COUNTY_NOT_FOUND, county_table[COUNTY_NOT_FOUND].name,
            f.county[COUNTY_NOT_FOUND], matches);
    add_row(out, "state", 0, "", f.state, matches);
    return out;
}

} // namespace quorbel
