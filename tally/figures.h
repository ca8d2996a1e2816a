// The figures of a selection that an analyst can publish, beside the
// tally's counts: for every county, district, the respondents of no county
// and the state, who is in the base, who did not answer, the share's 95 %
// interval, whether the base is small, and, for counties and districts,
// whether the unit differs from the rest of the state once the number of
// units tested is allowed for. One record per unit (UnitFigures), which the
// map's marks, the read-out, the legend, the table and the charts all read,
// so they cannot tell different stories.
//
// The base rule: a question's base is the respondents who meet the
// demographic criteria and gave one of the question's catalogue answers
// (Don't know and Refused are answers). Those who meet the criteria with 0,
// the field's all-ones value or a code the catalogue does not have are
// "not answered" and counted apart. With no answer criterion the base is
// everyone who meets the criteria; with answer criteria on several
// questions, those who answered all of them. An answer group (several
// codes, tally/groups.h) changes only who is counted: those of the base
// whose answer is one of its codes.
//
// Owns `figures`, made anew by tally_figures after every tally_records of
// the scene rebuild and of quorbel-cli tally, and `base_thresholds`, the
// reliability thresholds in force: set at start-up from the settings file
// and by quorbel-cli's --small-base and --min-base, read by every figure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "survey/limits.h"
#include "survey/record.h"
#include "tally/stats.h"
#include "tally/tally.h"

namespace quorbel {

extern BaseThresholds base_thresholds; // starts as DEFAULT_BASE_THRESHOLDS

// Decimal places of a share shown on the map (read-out, legend) and in
// chart 1; the tables have two (tally/table.h), the stacked charts none.
inline constexpr int READOUT_DECIMALS = 1;

// Whether `code` is one of the catalogue's answers to question `row` (0 to
// 57): the base rule's "answered".
bool is_catalogue_answer(std::size_t row, std::uint32_t code);

// The questions whose answers the filter or its groups ask for (bit r for
// catalogue row r): those whose answer decides who is in the base.
std::uint64_t answer_criteria(const SelectionFilter& filter, const AnswerGroups& groups);

// Where a record stands under the base rule of a filter, field by field:
// the reference the counting pass is tested against.
enum class BaseStatus : std::uint8_t {
    outside,      // fails a demographic criterion
    not_answered, // meets them, but some question asked for has no catalogue answer
    answered,     // in the base
};
BaseStatus base_status(const SelectionFilter& filter, const AnswerGroups& groups,
                       const RespondentRecord& record);

// Whether a unit's share stands out from the rest of the state: two-sided
// Fisher's exact test, then Benjamini-Hochberg at FALSE_DISCOVERY_RATE
// within the unit's level.
enum class VsState : std::uint8_t { not_shown, above, below };

// "above", "below" or "" as the table writes it.
const char* vs_state_name(VsState v);

struct UnitFigures {
    std::uint32_t count;        // in the base and matching the whole filter
    std::uint32_t base;         // meet the criteria and answered
    std::uint32_t not_answered; // meet the criteria, no catalogue answer
    Interval interval;          // Wilson 95 % of count / base; {0, 1} for a base of 0
    BaseFlag flag;              // by base_thresholds at the count
    double log_p;               // natural log of the p-value; NaN when not tested
    VsState vs_state;
};

// The figures of one unit without a test: interval and flag from its
// count and base.
UnitFigures unit_figures(std::uint32_t count, std::uint32_t base, std::uint32_t not_answered,
                         const BaseThresholds& t);

// Whether the unit was tested: it has a base and so has the rest of the
// state.
inline bool was_tested(const UnitFigures& u) {
    return u.log_p == u.log_p; // not NaN
}

struct Figures {
    UnitFigures county[COUNTY_ROWS];     // rows 1 to 254; 0 "UNKNOWN"; 255 names not found
    UnitFigures district[DISTRICT_ROWS]; // rows 1 to 10; 0 the respondents of no county
    UnitFigures state;
    BaseThresholds thresholds;          // in force at the count
    std::uint64_t answer_criteria;      // answer_criteria of the filter counted
    std::uint32_t counties_tested;      // the counties whose p-values BH allowed for
    std::uint32_t districts_tested;     // the same for the districts
    std::uint32_t records;              // records in the store at the count
    std::uint32_t records_in_no_county; // of them, those of county rows 0 and 255
};
extern Figures figures;

// Recounts `figures` from zero over the whole store under selection_filter,
// selection_groups and base_thresholds: every unit's count, base and not answered, then its
// interval, flag and test. County codes 256 to 511 count as row 255, as in
// tally_records, and for rows 1 to 254 the counts are the tally's.
void tally_figures();

// The same over any filter, groups and thresholds, into `out`. A group on
// a question counts those whose answer is one of its codes among those who
// gave any catalogue answer of the question; a group on a demographic field
// narrows who meets the criteria.
void count_figures(const SelectionFilter& filter, const AnswerGroups& groups,
                   const BaseThresholds& t, Figures& out);

// What the base of the figures is, in words: "those who answered Q3",
// "those who answered Q3 and Q7", or "everyone meeting the criteria".
std::string base_description(const Figures& f);

} // namespace quorbel
