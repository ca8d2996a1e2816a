/*
 * Counts two groups of respondents one after the other and sets their shares side by side for each
 * county, each district and the state. Group B is put together from A's question criterion and B's
 * own demographic criteria, so the two differ only in who is asked about. The figures are paired
 * unit by unit first, and the significance across a level is settled afterwards, since it depends
 * on all p values of that level. Starting, stopping and editing act on the shared compare_state;
 * tally_comparison reads it together with the selection and fills the shared result.
 */
#include "tally/compare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "survey/catalogue.h"
#include "tally/groups.h"

namespace quorbel {

CompareState compare_state{};
Comparison comparison{};

namespace {

constexpr double NOT_KNOWN = std::numeric_limits<double>::quiet_NaN();

UnitComparison compare_units(const UnitFigures& a, const UnitFigures& b) {
    UnitComparison u{};
    u.a = a;
    u.b = b;
    // Taking the larger value as the worse flag relies on BaseFlag's values rising from good to
    // bad.
    u.flag = std::max(a.flag, b.flag);
    u.difference = NOT_KNOWN;
    u.difference_interval = newcombe_interval(a.count, a.base, b.count, b.base);
    u.log_p = NOT_KNOWN;
    u.significant = false;
    // Leaves before the divisions when a base is 0. log_p is still NaN then, which was_tested
    // reads as not tested.
    if (a.base == 0 || b.base == 0) return u;
    u.difference = static_cast<double>(a.count) / a.base - static_cast<double>(b.count) / b.base;
    // The test wants counted and not counted in each group: 30 of 100 against 45 of 90 becomes the
    // table 30, 70, 45, 45, with a difference of 0.3 - 0.5 = -0.2.
    u.log_p = fisher_exact_log_p(a.count, a.base - a.count, b.count, b.base - b.count);
    return u;
}

// Benjamini-Hochberg over the units of one level; returns how many were
// tested.
std::uint32_t allow_for_level(UnitComparison* units, std::size_t first, std::size_t last) {
    // `last` is included, hence the + 1. Rows outside first to last keep the false that
    // compare_units gave them.
    return benjamini_hochberg_units(std::span<UnitComparison>(units + first, last - first + 1),
                                    [](UnitComparison& u, bool passes) { u.significant = passes; });
}

} // namespace

void comparison_selection(const SelectionFilter& filter, const AnswerGroups& groups,
                          const SelectionFilter& b_filter, const AnswerGroups& b_groups,
                          SelectionFilter& out_filter, AnswerGroups& out_groups) {
    // The outputs must not be B's own filter or groups, which are still read after this. A 0 in
    // B's field clears A's criterion on it.
    out_filter = filter;
    for (Field f : DEMOGRAPHIC_FIELDS) store_field(out_filter, f, read_field(b_filter, f));
    out_groups = groups_of_questions(groups);
    for (const CodeGroup& g : b_groups) {
        if (!is_question_field(g.field)) set_criterion(out_filter, out_groups, g.field, g.codes);
    }
}

void count_comparison(const SelectionFilter& filter, const AnswerGroups& groups,
                      const SelectionFilter& b_filter, const AnswerGroups& b_groups,
                      const BaseThresholds& t, Comparison& out) {
    // Each group by the one base rule; the figures are large, so on the
    // heap.
    const auto a = std::make_unique<Figures>();
    const auto b = std::make_unique<Figures>();
    count_figures(filter, groups, t, *a);
    SelectionFilter selection_b{};
    AnswerGroups groups_b;
    comparison_selection(filter, groups, b_filter, b_groups, selection_b, groups_b);
    count_figures(selection_b, groups_b, t, *b);

    out.thresholds = t;
    for (std::size_t row = 0; row < COUNTY_ROWS; ++row)
        out.county[row] = compare_units(a->county[row], b->county[row]);
    for (std::size_t d = 0; d < DISTRICT_ROWS; ++d)
        out.district[d] = compare_units(a->district[d], b->district[d]);
    out.state = compare_units(a->state, b->state);
    // The state is a single test, so its p value is held to 0.05 without the correction for many
    // units; as a natural logarithm that limit is about -3.0.
    out.state.significant = was_tested(out.state) && std::exp(out.state.log_p) <= 0.05;
    out.counties_tested = allow_for_level(out.county, FIRST_COUNTY, LAST_COUNTY);
    out.districts_tested = allow_for_level(out.district, FIRST_DISTRICT, LAST_DISTRICT);
}

void start_comparing() {
    compare_state.on = true;
    // Emptied first, so the question fields stay 0 and only the demographic ones are copied. A
    // second call while comparing sets B back to A's criteria.
    compare_state.b_filter = {};
    for (Field f : DEMOGRAPHIC_FIELDS)
        store_field(compare_state.b_filter, f, read_field(selection_filter, f));
    compare_state.b_groups = groups_of_demographics(selection_groups);
}

void stop_comparing() {
    compare_state = CompareState{};
}

// The reference is to whichever filter is current at the call, so fetch it again after
// start_comparing or stop_comparing.
SelectionFilter& edited_filter() {
    return compare_state.on ? compare_state.b_filter : selection_filter;
}

AnswerGroups& edited_groups() {
    return compare_state.on ? compare_state.b_groups : selection_groups;
}

void tally_comparison() {
    count_comparison(selection_filter, selection_groups, compare_state.b_filter,
                     compare_state.b_groups, base_thresholds, comparison);
}

} // namespace quorbel
