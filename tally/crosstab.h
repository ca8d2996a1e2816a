// A question's answers crossed with the columns of one breakdown: the
// whole state, the lottery districts, the counties or the classes of a
// demographic field. Each cell holds the answer's count in the column with
// the column's figures by the base rule (tally/figures.h: its base, the
// count's 95 % interval, the base's flag, its not answered), so a crosstab
// tells the story the map, the read-out and the charts tell. It is what
// quorbel-cli crosstab prints and File > Export Chart Data.. writes, as one
// tidy CSV table with a row per answer and column.
//
// The columns hold everyone who meets the criteria: besides the districts
// (or counties, or a field's classes) there is a column for the
// respondents of no district ("No district", code 0), of an unknown county
// (0) or a county name not found (255), or whose answer to the field is
// none of its classes ("not stated", code 0), wherever the criteria leave
// any of them. So each answer's counts add up to its statewide count.
//
// Owns no state: every figure is counted anew from the record store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "survey/record.h"
#include "tally/figures.h"
#include "tally/tally.h"

namespace quorbel {

// What the columns of a crosstab are.
enum class CrossKind : std::uint8_t { state, district, county, field };

struct CrossBy {
    CrossKind kind;
    Field field; // the demographic field of CrossKind::field; unused otherwise
    bool operator==(const CrossBy&) const = default;
};

inline constexpr CrossBy BY_STATE{CrossKind::state, Field::Q1};
inline constexpr CrossBy BY_DISTRICT{CrossKind::district, Field::Q1};
inline constexpr CrossBy BY_COUNTY{CrossKind::county, Field::Q1};
constexpr CrossBy by_field(Field f) {
    return {CrossKind::field, f};
}

// The breakdown a name stands for: "state", "district", "county" or the
// export column name of a demographic field ("GEND", "Q72"), exact case.
std::optional<CrossBy> find_cross_by(std::string_view name);

// The breakdown's name as the `by` column writes it, the one find_cross_by
// reads.
std::string cross_by_name(CrossBy by);

inline constexpr std::string_view CROSSTAB_HEADER =
    "question,answer_code,answer,by,by_code,by_label,count,base,percent,ci_low,ci_high,flag,"
    "not_answered";

// The label of the one column of a crosstab by state, as the charts name
// the statewide row.
inline constexpr const char* STATEWIDE_LABEL = "Statewide";

struct CrossColumn {
    std::uint32_t code; // district row, county code, the field's code; 0 for the state
    std::string label;
};

struct Crosstab {
    std::size_t question = 0; // catalogue row 0 to 57
    CrossBy by = BY_STATE;
    std::vector<CrossColumn> columns;
    // cells[slot][column]: answer slot `slot` of the question in column
    // `column`. A column's base and not answered are the same in every slot.
    std::vector<std::vector<UnitFigures>> cells;
};

// Counts every answer of question `question` (0 to 57) by `by` among the
// respondents who meet the demographic criteria of `criteria` and
// `groups` (several codes of one field, tally/groups.h), as the charts
// count (their question fields are not read: an answer asked of
// another question would make the base those who answered both, and the
// column's answers would no longer add up to its base). A criterion on
// the field `by` breaks down leaves the other classes of that field empty
// (of a group: those not in it).
// Thresholds `t` flag the bases. Reads the record store and the county
// table's districts only.
Crosstab count_crosstab(std::size_t question, CrossBy by, const SelectionFilter& criteria,
                        const AnswerGroups& groups, const BaseThresholds& t);

// The crosstab's rows, answer by answer and column by column within each,
// every line ending in "\n", without the header. The question is written
// as its number (1 to 58); the percentage of the base and the interval with
// two decimals, rounded half away from zero, and empty for a base of 0.
std::string crosstab_rows_csv(const Crosstab& x);

// The breakdowns of chart `chart` (1 statewide, 2 statewide and by district,
// 3 by gender and by birth year; 0, no chart, as chart 1), in the order it
// draws them.
std::span<const CrossBy> chart_breakdowns(unsigned chart);

// The numbers of chart `chart` of question `question` as the viewer shows
// it: the header, then the crosstab of each of its breakdowns under the
// demographic criteria of `filter` and `groups`, with thresholds `t`. `rows` (when not null) is set
// to the number of rows after the header.
std::string chart_data_csv(std::size_t question, unsigned chart, const SelectionFilter& filter,
                           const AnswerGroups& groups, const BaseThresholds& t,
                           std::size_t* rows = nullptr);

} // namespace quorbel
