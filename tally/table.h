// The tally as a table of comma-separated text: a row for each county, each
// district, the respondents in unknown counties and the whole state, each
// with its count, that count's share of the state total, its base (the
// respondents who meet the demographic criteria, whatever their answer) and
// the count's share of that base. What quorbel-cli tally prints and the
// viewer's File > Export Table.. writes.
//
// Owns no state: it reads the counters of the last tally and base_tally.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorbel {

// The first five columns keep the layout the table has always had, so a
// script that reads only them still works; base and base_percent follow.
inline constexpr std::string_view TALLY_TABLE_HEADER =
    "level,code,name,count,percent,base,base_percent";

// A share in percent with two decimals ("33.33"), as the county report
// prints it: 0.00 of a total of 0.
std::string percent_text(std::uint32_t count, std::uint32_t total);
// The same share of a base, or an empty text when the base is 0: there is
// no share of nobody.
std::string base_percent_text(std::uint32_t count, std::uint32_t base);

// The whole table, header first, every line ending in "\n": counties 1 to
// 254, districts 1 to 10, then one `unknown` row (code 0, name "UNKNOWN")
// for county rows 0 and 255 together, then the `state` row.
std::string tally_table_csv();

} // namespace quorbel
