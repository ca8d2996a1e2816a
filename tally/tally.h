// The selection filter and the tally: which respondents the map shows, and
// how many of them live in each county, district and the whole state.
//
// Owns `selection_filter`, `current_question`, `state_total` and the
// tally's scratch tables. The Question panel writes the question fields of
// the filter through set_answer_filter and steps current_question; the
// Demographics panel writes the demographic fields and Default
// Demographics clears them (clear_demographic_criteria); Default Question
// sets current_question to 0. clear_counts and tally_records write
// state_total and the `count` fields of county_table and district_table: in
// the viewer only the scene rebuild calls them, always both; quorbel-cli
// tally and chartdata call them on a filter of their own, and render
// through the scene rebuild; the figures beside the counts (bases, margins,
// flags, tests) are tally/figures.h's. The tally knows nothing of the
// scene: whoever changes the selection rebuilds the scene (build_scene)
// itself. shell/program_state.h lists all process-wide state with its
// writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "survey/demographics.h"
#include "survey/limits.h"
#include "survey/record.h"

namespace quorbel {

// The filter has the record's layout, fixed by the record format, so that a
// record is compared word against word; 0 in a field matches any value. Its
// question fields (Q1 to Q58, words 0 to 15) hold at most one nonzero value,
// the current question's answer; the fifteen demographic fields (words 16 to
// 18) the demographic criteria. The county code and Q68 (word 19) are never
// compared. Every write goes through the field table (store_field).
using SelectionFilter = RespondentRecord;

// A criterion of several codes of one compared field, held beside the
// filter, whose field then holds 0 (tally/groups.h): at least two codes,
// rising, none twice, none 0, each within the field's width.
struct CodeGroup {
    Field field;
    std::vector<std::uint16_t> codes;
};
// A selection's groups, at most one per field, in field order.
using AnswerGroups = std::vector<CodeGroup>;

// Whether the tally compares field `f`: every field but Q67 and Q68.
constexpr bool is_compared(Field f) {
    return f != Field::Q67 && f != Field::Q68;
}

// The filter in force until the Question panel sets its first answer:
// Q1 = 1 ("Yes"), every other field 0.
inline constexpr SelectionFilter START_SELECTION_FILTER = [] {
    SelectionFilter f{};
    store_field(f, Field::Q1, 1);
    return f;
}();

extern SelectionFilter selection_filter; // starts as START_SELECTION_FILTER
extern std::uint8_t current_question;    // catalogue row 0 to 57
extern std::uint32_t state_total;        // matches of the last tally

// True when every nonzero compared field of the filter equals the record's.
bool record_matches(const SelectionFilter& filter, const RespondentRecord& record);

// The same rule, field by field through the field table: the reference the
// packed comparison is tested and measured against.
bool record_matches_by_field(const SelectionFilter& filter, const RespondentRecord& record);

// Zeroes county rows 1 to 254, district rows 1 to 10 and state_total.
void clear_counts();

// Adds every matching stored record to its county row, that row's district
// and state_total. County codes 256 to 511 count as row 255.
void tally_records();

// A count's share of the state total in percent, as the county report in
// the Info panel prints it ("%.2f"): count x 100 / total worked out in
// double precision and kept as a single-precision float, 0 when the total
// is 0. The float decides the second decimal of a few pairs: 1462 of 1491
// prints 98.06, where the exact share is 98.05... Every other figure is
// rounded by tally/stats.h's one rule.
float share_of_state(std::uint32_t count, std::uint32_t total);

// Clears the question fields of the filter and stores `code` in the current
// question's field. Rebuilds nothing.
void set_answer_filter(std::uint16_t code);

// Zeroes the fifteen demographic fields of the filter ("Default
// Demographics"); the question fields stay. Rebuilds nothing.
void clear_demographic_criteria();

// One question's answers counted among the respondents who meet the
// demographic criteria of a filter, whatever the filter's question part
// holds: what the charts show and `quorbel-cli chartdata` prints. Each
// count is what tally_records gives as state_total, or as a district's
// count, with the filter narrowed to that answer (and that gender or
// birth-year class). A respondent whose gender or birth year is none of
// the classes (left empty, or a code no class has) counts in the class
// "not stated", the last entry, so the classes add up to the state.
inline constexpr std::size_t GENDER_CLASSES = std::size(GENDER_ITEMS) + 1;
inline constexpr std::size_t BIRTH_YEAR_STATED = BIRTH_YEAR_CLASSES.size();
inline constexpr std::size_t BIRTH_YEAR_ROWS = BIRTH_YEAR_STATED + 1;
inline constexpr const char* NOT_STATED = "not stated";
// The name of district row 0 in the charts and their table: the
// respondents of an unknown county or of a county name not found.
inline constexpr const char* NO_DISTRICT = "No district";

struct AnswerCounts {
    std::uint32_t state;                       // every county row, 0 and 255 too
    std::uint32_t district[DISTRICT_ROWS];     // by district row; 0: UNKNOWN and not found
    std::uint32_t gender[GENDER_CLASSES];      // by GENDER_ITEMS position; last: not stated
    std::uint32_t birth_year[BIRTH_YEAR_ROWS]; // by BIRTH_YEAR_CLASSES position; last: not stated
};

struct QuestionCounts {
    std::size_t question;              // catalogue row 0 to 57
    std::size_t answer_count;          // the question's answers, 4 to 10
    AnswerCounts answers[MAX_ANSWERS]; // by answer slot; unused slots all 0
    std::uint32_t meeting_criteria;    // respondents meeting the criteria, with any answer or none
};

// The respondents who answered (the base of the charts): the answers'
// statewide counts added up.
std::uint32_t answered(const QuestionCounts& counts);

// Counts the stored records for catalogue row `question` (0 to 57) under
// the demographic fields of `criteria`. Reads only the record store and the
// county table's districts; changes no counter.
// The groups among `groups` on demographic fields narrow the count as well
// (tally/groups.h).
void count_question(std::size_t question, const SelectionFilter& criteria,
                    const AnswerGroups& groups, QuestionCounts& out);

} // namespace quorbel
