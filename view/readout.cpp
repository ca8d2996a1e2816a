/*
 * Words the results of the last count for the two status fields. A mouse move goes through
 * hover_at, which turns a position into a county row, writes field 0 and remembers the row in
 * hovered_county; row 0 stands for no county. The texts are built afresh at each call from shared
 * results (figures, comparison, the selection and group B's criteria), so refresh_readout has to
 * run after a count for the fields to match it. height_mode decides whether a county is worded
 * from its own figures or from the comparison of A and B.
 */
#include "view/readout.h"

#include "scene/frame.h"
#include "scene/marks.h"
#include "scene/scene.h"
#include "survey/answer_groups.h"
#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "tally/compare.h"
#include "tally/figures.h"
#include "tally/groups.h"
#include "tally/tally.h"
#include "view/picking.h"

namespace quorbel {

namespace {

bool is_county(unsigned row) {
    return row >= FIRST_COUNTY && row <= LAST_COUNTY;
}

// "Q7 = Once a week": the question part's one answer (or group), by its
// catalogue label; a code the catalogue does not offer shows as a number.
std::string question_criterion() {
    // The first question with codes ends the search, so a criterion on a later question would not
    // be named. Rows count from 0 and labels from 1: row 6 reads "Q7".
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const std::vector<std::uint16_t> codes =
            criterion_codes(selection_filter, selection_groups, question_field(row));
        if (codes.empty()) continue;
        return "Q" + std::to_string(row + 1) + " = " + criterion_text(question_field(row), codes);
    }
    return "any answer";
}

// "Gender = Female, Income = Under $12,000", or that none is set: the
// selection's, or another set (group B's) given.
std::string demographic_criteria(const SelectionFilter& filter = selection_filter,
                                 const AnswerGroups& groups = selection_groups) {
    std::string out;
    for (const DemographicAnswers& a : DEMOGRAPHIC_ANSWERS) {
        const std::vector<std::uint16_t> codes = criterion_codes(filter, groups, a.field);
        if (codes.empty()) continue;
        // The separator goes in only once something has been written, so criteria that are not set
        // leave no stray comma.
        if (!out.empty()) out += ", ";
        out += std::string(a.name) + " = " + criterion_text(a.field, codes);
    }
    return out.empty() ? "no demographic criteria" : out;
}

void show_county(unsigned row) {
    // A row outside the counties, such as 0, clears the field. The temporary string lives until
    // the call has returned, which keeps its c_str() valid for that long.
    ws_set_status_text(STATUS_COUNTY_FIELD, is_county(row) ? county_readout(row).c_str() : "");
}

} // namespace

namespace {

// A group's share in the comparison's read-out: "35.0 % of 120", or why
// there is none.
std::string group_share(const char* name, const UnitFigures& g) {
    std::string text = std::string(name) + " ";
    // An empty base is taken before the flag, so it gets its own words instead of "0 answered".
    if (g.base == 0) return text + "no one answered";
    if (g.flag == BaseFlag::too_small) return text + std::to_string(g.base) + " answered";
    return text + share_text(g.count, g.base, READOUT_DECIMALS) + " % of " + std::to_string(g.base);
}

std::string comparison_readout(unsigned row) {
    const CountyEntry& county = county_table[row];
    const UnitComparison& u = comparison.county[row];
    std::string text = std::string(county.name) + ", " + district_table[county.district].name +
                       " district: " + group_share("A", u.a) + ", " + group_share("B", u.b);
    // Without a test there is no difference or range to word, so the text ends after the two
    // shares.
    if (!was_tested(u)) return text;
    if (u.flag == BaseFlag::too_small) {
        return text + ": too few for a difference (a base under " +
               std::to_string(comparison.thresholds.min_base) + ")";
    }
    const auto points = [](double d) {
        // The plus sign is chosen before rounding: 0.052 reads "+5.2", and a difference as small
        // as 0.0001 still reads "+0.0". Zero gets no sign.
        return (d > 0.0 ? "+" : "") + fixed_text(d * 100.0, READOUT_DECIMALS);
    };
    text += ": " + points(u.difference) + " points, 95 % range " +
            points(u.difference_interval.low) + " to " + points(u.difference_interval.high) +
            (u.significant ? "; differs" : "; not shown to differ") + " after allowing for " +
            std::to_string(comparison.counties_tested) + " counties tested";
    if (u.flag == BaseFlag::small) text += "; small base: read with care";
    return text;
}

} // namespace

std::string county_readout(unsigned row) {
    // The range is checked before either wording indexes its tables with the row.
    if (!is_county(row)) return {};
    if (height_mode == HeightMode::difference) return comparison_readout(row);
    const CountyEntry& county = county_table[row];
    const UnitFigures& u = figures.county[row];
    // Short enough for the status bar beside the panels at the default
    // window size; the share of the state's matches is the Info panel's.
    std::string text = std::string(county.name) + ", " + district_table[county.district].name +
                       " district: " + std::to_string(u.count) + " matching, ";
    // The count is already in the text here; returning now keeps the share, the range and the
    // notes below off a county without answers.
    if (u.base == 0) return text + "no one answered";
    if (u.flag == BaseFlag::too_small) {
        text += std::to_string(u.base) + " answered: too few for a share (a base under " +
                std::to_string(figures.thresholds.min_base) + ")";
    } else {
        text += share_text(u.count, u.base, READOUT_DECIMALS) + " % of " + std::to_string(u.base) +
                " answered, 95 % range " + fixed_text(u.interval.low * 100.0, READOUT_DECIMALS) +
                "\u2013" + fixed_text(u.interval.high * 100.0, READOUT_DECIMALS) + " %";
    }
    if (u.flag == BaseFlag::small) text += "; small base: read with care";
    if (u.vs_state != VsState::not_shown) {
        text += std::string("; ") + vs_state_name(u.vs_state) +
                " the rest of the state, after allowing for " +
                std::to_string(figures.counties_tested) + " counties tested";
    }
    return text;
}

std::string selection_readout() {
    const std::uint32_t records = figures.records;
    const std::uint32_t unknown = figures.records_in_no_county;
    std::string criteria = question_criterion() + "; " + demographic_criteria();
    if (height_mode == HeightMode::difference) {
        // Both groups share one question and differ in their demographic criteria, so the question
        // is named once: "Comparing Q1 = Yes of A: Gender = Female with B: Gender = Male".
        criteria =
            "Comparing " + question_criterion() + " of A: " + demographic_criteria() +
            " with B: " + demographic_criteria(compare_state.b_filter, compare_state.b_groups);
    }
    std::string text = criteria + " | " + std::to_string(records) +
                       (records == 1 ? " respondent, " : " respondents, ") +
                       std::to_string(unknown) + " in unknown counties (state total only)";
    // Not answering matters only when an answer criterion is set; otherwise the number is left
    // out.
    if (figures.answer_criteria != 0)
        text += ", " + std::to_string(figures.state.not_answered) + " did not answer";
    text += " | Heights: ";
    if (height_mode == HeightMode::share_of_base) {
        text += "share of " + base_description(figures) + ", bases under " +
                std::to_string(figures.thresholds.min_base) + " crossed, under " +
                std::to_string(figures.thresholds.small_base) + " marked";
    } else if (height_mode == HeightMode::difference) {
        const UnitComparison& state = comparison.state;
        text += "difference of shares, A - B";
        // The statewide difference is given only when the state row was tested, as for a single
        // county.
        if (was_tested(state)) {
            text += "; statewide " + fixed_text(state.difference * 100.0, READOUT_DECIMALS) +
                    " points (95 % " +
                    fixed_text(state.difference_interval.low * 100.0, READOUT_DECIMALS) + " to " +
                    fixed_text(state.difference_interval.high * 100.0, READOUT_DECIMALS) + ")";
        }
    } else {
        text += "count";
    }
    return text;
}

void hover_at(WParam flags, std::int16_t x, std::int16_t y) {
    unsigned row = 0;
    // A miss counts as row 0, whatever the pick may have left in `row`.
    if (!pick_county(x, y, row)) row = 0;
    // Written before the early return below, so the field is right even when the row has not
    // changed; ws_set_status_text drops a repeated text.
    show_county(row);
    if (row == hovered_county) return;
    // Stored during a drag as well, so the next frame the drag draws has the new county to ring.
    hovered_county = row;
    if ((flags & (MK_LBUTTON | MK_RBUTTON)) == 0) redraw_frame();
}

void hover_leave() {
    show_county(0);
    if (hovered_county == 0) return;
    hovered_county = 0;
    redraw_frame();
}

void refresh_readout() {
    // The mouse need not have moved, but the numbers behind the county's text may have changed
    // with the count.
    show_county(hovered_county);
    ws_set_status_text(STATUS_SELECTION_FIELD, selection_readout().c_str());
}

} // namespace quorbel
