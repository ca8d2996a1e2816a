// The tally as a table of comma-separated text: a row for each county, each
// district, the respondents of an unknown county and of a county name not
// found, and the whole state, each with its count, that count's share of
// the state's matches, its base and the count's share of it, those who did
// not answer, the share's 95 % interval, its reliability flag and its test
// against the rest of the state (tally/figures.h). What quorbel-cli tally
// prints and the viewer's File > Export Table.. writes; and the table of two
// groups compared that quorbel-cli compare prints.
//
// Owns no state: it reads `figures`, which tally_figures made.
#pragma once

#include <string>
#include <string_view>

#include "tally/compare.h"
#include "tally/figures.h"

namespace quorbel {

// The first five columns keep the layout the table has always had, so a
// script that reads only them still works; the others follow in the order
// they were added.
inline constexpr std::string_view TALLY_TABLE_HEADER =
    "level,code,name,count,percent,base,base_percent,not_answered,ci_low,ci_high,flag,p_value,"
    "vs_state";

// Decimal places of the table's percentages and of the read-out's.
inline constexpr int TABLE_DECIMALS = 2;

// An end of a share's interval (a proportion, 0 to 1) as a percentage with
// TABLE_DECIMALS places, or empty for a base of 0, which has no interval.
std::string interval_text(double proportion, std::uint32_t base);

// The whole table of `f`, header first, every line ending in "\n":
// counties 1 to 254, districts 1 to 10, then the `unknown` row (county code
// 0, "UNKNOWN"), the `not_found` row (code 255, names the import did not
// find) and the `state` row. Percentages have two decimals, rounded half
// away from zero; a share of a base of 0 and its interval are empty, and so
// is the p-value of a unit that was not tested.
std::string tally_table_csv(const Figures& f);

// Two groups compared (tally/compare.h), as quorbel-cli compare prints them.
inline constexpr std::string_view COMPARISON_TABLE_HEADER =
    "level,code,name,count_a,base_a,share_a,count_b,base_b,share_b,difference,diff_low,"
    "diff_high,p_value,significant";

// Counties 1 to 254, districts 1 to 10 and the state, header first, every
// line ending in "\n": each group's count, base and share of it, the
// difference of the shares in percentage points and its 95 % interval
// (Newcombe), the p-value of Fisher's exact test and `yes` or `no` for
// whether it passes Benjamini-Hochberg within the level (the state: at 5 %
// alone). Two decimals, rounded half away from zero; a share of a base of 0
// is empty, and so are the difference, its interval, the p-value and the
// verdict where either base is 0.
std::string comparison_table_csv(const Comparison& c);

} // namespace quorbel
