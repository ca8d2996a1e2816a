/*
 * Counts how a question's answers spread over the columns of a breakdown and writes the result as
 * CSV rows. count_crosstab first strips the question criteria, then hands over to one of two ways
 * of counting. For state, districts and counties, one count per answer already holds the figures
 * of each column; for a demographic field, a count is needed per answer and class, and the
 * remainder becomes the not stated column. Both add to the columns and to each answer's cells in
 * the same order, which is what ties a cell to its column. chart_data_csv repeats this for each
 * breakdown of a chart and puts the rows under one header.
 */
#include "tally/crosstab.h"

#include <array>

#include "survey/catalogue.h"
#include "survey/csv_export.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "tally/groups.h"
#include "tally/packed_filter.h"
#include "tally/table.h"

namespace quorbel {

namespace {

struct NamedBy {
    std::string_view name;
    CrossBy by;
};
// Searched in both directions, by name in find_cross_by and by value in cross_by_name, so a new
// unit breakdown needs its entry here to be read and written alike.
constexpr std::array<NamedBy, 3> UNIT_BREAKDOWNS{{
    {"state", BY_STATE},
    {"district", BY_DISTRICT},
    {"county", BY_COUNTY},
}};

// The counts of one column, before its interval and flag.
struct Tally {
    std::uint32_t count = 0, base = 0, not_answered = 0;
};

Tally tally_of(const UnitFigures& u) {
    return {u.count, u.base, u.not_answered};
}

// The respondents of a column that meet the criteria, answered or not.
bool has_respondents(const UnitFigures& u) {
    return u.base + u.not_answered > 0;
}

// The demographic criteria with the question's field set to one of its
// answers: whose count the figures are, while the base is those who
// answered the question.
SelectionFilter with_answer(const SelectionFilter& criteria, std::size_t question,
                            std::uint32_t code) {
    SelectionFilter f = criteria;
    store_field(f, question_field(question), code);
    return f;
}

// By state, district or county: one count of the figures per answer gives
// every column.
void count_units(Crosstab& x, const SelectionFilter& criteria, const AnswerGroups& groups,
                 const BaseThresholds& t) {
    const QuestionEntry& q = question_table[x.question];
    std::vector<Figures> per_answer(q.answer_count);
    for (std::size_t s = 0; s < q.answer_count; ++s)
        count_figures(with_answer(criteria, x.question, q.answers[s].code), groups, t,
                      per_answer[s]);
    // A column to be, with the place of its figures. Units that are not `extra` get a column even
    // when nobody is in them.
    struct Unit {
        CrossColumn column;
        std::size_t row; // of the district or county table
        bool extra;      // no unit of the table: kept only where there is someone in it
    };
    std::vector<Unit> units;
    if (x.by.kind == CrossKind::state) {
        units.push_back({{0, STATEWIDE_LABEL}, 0, false});
    } else if (x.by.kind == CrossKind::district) {
        for (std::size_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d)
            units.push_back({{static_cast<std::uint32_t>(d), district_table[d].name}, d, false});
        units.push_back({{0, NO_DISTRICT}, 0, true});
    } else {
        for (std::size_t c = FIRST_COUNTY; c <= LAST_COUNTY; ++c)
            units.push_back({{static_cast<std::uint32_t>(c), county_table[c].name}, c, false});
        units.push_back({{0, county_table[0].name}, 0, true});
        units.push_back({{COUNTY_NOT_FOUND, COUNTY_NOT_FOUND_LABEL}, COUNTY_NOT_FOUND, true});
    }
    // Returns a reference into the Figures passed in, so nothing is copied until the cell is
    // stored. The state ignores `row`; a field breakdown goes to count_classes instead.
    const auto figures_of = [&x](const Figures& f, const Unit& u) -> const UnitFigures& {
        switch (x.by.kind) {
        case CrossKind::district:
            return f.district[u.row];
        case CrossKind::county:
            return f.county[u.row];
        case CrossKind::state:
        case CrossKind::field:
            break;
        }
        return f.state;
    };
    x.cells.assign(q.answer_count, {});
    for (const Unit& u : units) {
        // The first answer's figures speak for all, since base and not answered do not depend on
        // the answer. The test for no answers must come first, as per_answer is then empty.
        if (u.extra && (q.answer_count == 0 || !has_respondents(figures_of(per_answer[0], u))))
            continue;
        x.columns.push_back(u.column);
        for (std::size_t s = 0; s < q.answer_count; ++s)
            x.cells[s].push_back(figures_of(per_answer[s], u));
    }
}

// By the classes of a demographic field: the statewide figures with the
// field set to each class in turn, and those of none of them (not stated)
// what is left of the state's.
void count_classes(Crosstab& x, const SelectionFilter& criteria, const AnswerGroups& groups,
                   const BaseThresholds& t) {
    const QuestionEntry& q = question_table[x.question];
    const Field field = x.by.field;
    const std::span<const DemographicItem> classes = demographic_classes(field);
    // A criterion on the field itself: only its class can hold anyone (of a
    // group on it, only its classes: the others count none).
    const std::uint32_t wanted = read_field(criteria, field);
    // One slot more than there are classes, the last for not stated. Slots start at zero, so a
    // class skipped below shows as an empty column.
    std::vector<std::vector<Tally>> tallies(q.answer_count, std::vector<Tally>(classes.size() + 1));
    Figures f{};
    for (std::size_t s = 0; s < q.answer_count; ++s) {
        const SelectionFilter answer = with_answer(criteria, x.question, q.answers[s].code);
        count_figures(answer, groups, t, f);
        // Copied before the loop, because `f` is used again for each class and loses the state's
        // figures.
        Tally rest = tally_of(f.state);
        for (std::size_t c = 0; c < classes.size(); ++c) {
            // With a criterion on the field, only the matching class is counted. If its code is
            // none of the classes, all are skipped and everyone stays in the rest.
            if (wanted != 0 && wanted != classes[c].code) continue;
            SelectionFilter in_class = answer;
            store_field(in_class, field, classes[c].code);
            count_figures(in_class, groups, t, f);
            tallies[s][c] = tally_of(f.state);
            // A state of count 40, base 100 and 10 not answered, less classes of 25, 60, 4 and 14,
            // 38, 5, leaves 1, 2, 1 not stated. The numbers are unsigned, so classes that shared
            // respondents could make them wrap around.
            rest.count -= f.state.count;
            rest.base -= f.state.base;
            rest.not_answered -= f.state.not_answered;
        }
        tallies[s][classes.size()] = rest;
    }
    x.cells.assign(q.answer_count, {});
    for (std::size_t c = 0; c <= classes.size(); ++c) {
        const bool not_stated = c == classes.size();
        if (not_stated &&
            (q.answer_count == 0 || tallies[0][c].base + tallies[0][c].not_answered == 0))
            continue;
        x.columns.push_back(not_stated ? CrossColumn{0, NOT_STATED}
                                       : CrossColumn{classes[c].code, classes[c].label});
        for (std::size_t s = 0; s < q.answer_count; ++s) {
            const Tally& n = tallies[s][c];
            // Interval and flag are worked out only now, from the final numbers: unlike counts,
            // they cannot be had for the rest by subtraction.
            x.cells[s].push_back(unit_figures(n.count, n.base, n.not_answered, t));
        }
    }
}

} // namespace

std::optional<CrossBy> find_cross_by(std::string_view name) {
    for (const NamedBy& n : UNIT_BREAKDOWNS) {
        if (n.name == name) return n.by;
    }
    // Unit names are tried first, then field names. A field without demographic answers is refused
    // just like an unknown name.
    const std::optional<Field> f = find_field(name);
    if (f && find_demographic_answers(*f) != nullptr) return by_field(*f);
    return std::nullopt;
}

std::string cross_by_name(CrossBy by) {
    if (by.kind == CrossKind::field) return std::string(field_layout(by.field).name);
    for (const NamedBy& n : UNIT_BREAKDOWNS) {
        // The comparison includes the otherwise unused `field`, so a unit breakdown should be one
        // of the BY_ constants: {CrossKind::county, Field::GEND} would match nothing and give an
        // empty name.
        if (n.by == by) return std::string(n.name);
    }
    return {};
}

Crosstab count_crosstab(std::size_t question, CrossBy by, const SelectionFilter& criteria,
                        const AnswerGroups& groups, const BaseThresholds& t) {
    Crosstab x;
    x.question = question;
    x.by = by;
    // A question outside the catalogue gives a crosstab without columns or cells, for which
    // crosstab_rows_csv returns an empty text.
    if (question >= QUESTION_COUNT) return x;
    const SelectionFilter demographic = packed::demographic_part(criteria);
    const AnswerGroups demographic_groups = groups_of_demographics(groups);
    if (by.kind == CrossKind::field) {
        count_classes(x, demographic, demographic_groups, t);
    } else {
        count_units(x, demographic, demographic_groups, t);
    }
    return x;
}

std::string crosstab_rows_csv(const Crosstab& x) {
    std::string out;
    if (x.question >= QUESTION_COUNT) return out;
    const QuestionEntry& q = question_table[x.question];
    const std::string by = "," + csv_field(cross_by_name(x.by)) + ",";
    for (std::size_t s = 0; s < x.cells.size() && s < q.answer_count; ++s) {
        const AnswerEntry& a = q.answers[s];
        // The first three fields of a row and, through `by`, the fourth are the same across the
        // answer's columns, so they are built once. The other nine are added below and must keep
        // the order of CROSSTAB_HEADER.
        const std::string answer = std::to_string(x.question + 1) + "," + std::to_string(a.code) +
                                   "," + csv_field(a.label) + by;
        for (std::size_t c = 0; c < x.columns.size() && c < x.cells[s].size(); ++c) {
            const CrossColumn& column = x.columns[c];
            const UnitFigures& u = x.cells[s][c];
            out += answer;
            out += std::to_string(column.code) + "," + csv_field(column.label) + "," +
                   std::to_string(u.count) + "," + std::to_string(u.base) + "," +
                   share_text(u.count, u.base, TABLE_DECIMALS) + "," +
                   interval_text(u.interval.low, u.base) + "," +
                   interval_text(u.interval.high, u.base) + "," + flag_name(u.flag) + "," +
                   std::to_string(u.not_answered) + "\n";
        }
    }
    return out;
}

std::span<const CrossBy> chart_breakdowns(unsigned chart) {
    // The arrays are static because the returned span only points to them and must stay valid
    // after the call.
    static constexpr CrossBy STATEWIDE[] = {BY_STATE};
    // Chart 2 draws the statewide row above the districts.
    static constexpr CrossBy DISTRICTS[] = {BY_STATE, BY_DISTRICT};
    static constexpr CrossBy DEMOGRAPHICS[] = {by_field(Field::GEND), by_field(Field::Q72)};
    switch (chart) {
    case 2:
        return DISTRICTS;
    case 3:
        return DEMOGRAPHICS;
    default:
        return STATEWIDE;
    }
}

std::string chart_data_csv(std::size_t question, unsigned chart, const SelectionFilter& filter,
                           const AnswerGroups& groups, const BaseThresholds& t, std::size_t* rows) {
    std::string out(CROSSTAB_HEADER);
    out += "\n";
    std::size_t n = 0;
    for (const CrossBy& by : chart_breakdowns(chart)) {
        const Crosstab x = count_crosstab(question, by, filter, groups, t);
        out += crosstab_rows_csv(x);
        // One row per answer and column: 4 answers in 3 columns add 12. For a question outside the
        // catalogue this stays 0 and the text is the header alone.
        n += x.columns.size() * x.cells.size();
    }
    if (rows != nullptr) *rows = n;
    return out;
}

} // namespace quorbel
