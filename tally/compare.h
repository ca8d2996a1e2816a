// Two groups compared: the selection's share (group A) against the share
// under a second set of demographic criteria (group B) with the same answer
// criterion, county by county, per district and statewide. Each group's
// figures are its own by the base rule (tally/figures.h); the difference of
// the two shares gets its 95 % interval by Newcombe's method and Fisher's
// exact test of the 2 x 2 table (A or B, counted or not, within the bases),
// with Benjamini-Hochberg at 5 % over the units of a level (counties,
// districts) as the test against the state has it.
//
// Owns `compare_state` (whether Map > Compare is on and group B's criteria,
// written by that command and, while it is on, by the Demographics panel
// through edited_criteria) and `comparison`, made anew by every scene
// rebuild while comparing; quorbel-cli compare makes a comparison of its
// own.
#pragma once

#include <cstdint>

#include "survey/limits.h"
#include "tally/figures.h"
#include "tally/stats.h"
#include "tally/tally.h"

namespace quorbel {

struct UnitComparison {
    UnitFigures a;                // group A's count, base, interval, flag
    UnitFigures b;                // group B's
    double difference;            // share of A less share of B, as proportions; NaN without
                                  // a base on either side
    Interval difference_interval; // Newcombe's 95 %; {-1, 1} without a base
    BaseFlag flag;                // the worse of the two bases' flags
    double log_p;                 // Fisher's exact test of the two shares; NaN when not tested
    bool significant;             // passes Benjamini-Hochberg within the level
};

// Whether the unit's difference was tested: both groups have a base.
inline bool was_tested(const UnitComparison& u) {
    return u.log_p == u.log_p; // not NaN
}

struct Comparison {
    UnitComparison county[COUNTY_ROWS]; // rows 1 to 254 (0 and 255 as the figures have them)
    UnitComparison district[DISTRICT_ROWS];
    UnitComparison state;
    BaseThresholds thresholds;
    std::uint32_t counties_tested;
    std::uint32_t districts_tested;
};

// Compares A (`filter` and `groups`) with B: the same question criterion
// (the question part of A's filter and its question groups) under B's
// demographic criteria (the demographic fields of `b_filter` and the
// demographic groups among `b_groups`; their question parts are not read).
// A state's difference is tested alone: it passes at 5 %.
void count_comparison(const SelectionFilter& filter, const AnswerGroups& groups,
                      const SelectionFilter& b_filter, const AnswerGroups& b_groups,
                      const BaseThresholds& t, Comparison& out);

// Group B's selection: A's question criterion with B's demographic ones.
void comparison_selection(const SelectionFilter& filter, const AnswerGroups& groups,
                          const SelectionFilter& b_filter, const AnswerGroups& b_groups,
                          SelectionFilter& out_filter, AnswerGroups& out_groups);

struct CompareState {
    bool on = false;
    SelectionFilter b_filter{}; // group B's demographic criteria
    AnswerGroups b_groups;      // and its demographic groups
};
extern CompareState compare_state;
extern Comparison comparison;

// Map > Compare on: B starts as a copy of A's demographic criteria, so the
// panel shows what A has until the user changes it. Off: B is forgotten.
void start_comparing();
void stop_comparing();

// The demographic criteria the Demographics panel shows and changes: group
// B's while comparing, else the selection's.
SelectionFilter& edited_filter();
AnswerGroups& edited_groups();

// Counts `comparison` from the selection, compare_state and base_thresholds
// (the scene rebuild, while comparing).
void tally_comparison();

} // namespace quorbel
