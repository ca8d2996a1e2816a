// Answer groups: a criterion that holds several codes of one field and
// matches a respondent whose field holds any of them ("Q3 = 1 or 2", born
// 1940 to 1979). The selection filter keeps its one code per field (0 for
// any), the tally's fast path; a field whose criterion is a group holds 0
// there, and the group is held here, beside it. A criterion of one code is
// always the filter's, never a group of one.
//
// Owns `selection_groups`, the groups of the selection beside
// selection_filter. set_criterion, set_answer_codes (the Question panel's
// groups), set_answer_filter and clear_demographic_criteria (tally/tally.h)
// write it; the Demographics panel writes its fields' criteria through
// set_criterion; quorbel-cli sets groups of its own. Every pass over the
// store that reads the filter reads the groups with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "survey/limits.h"
#include "survey/record.h"
#include "tally/tally.h"

namespace quorbel {

// CodeGroup and AnswerGroups, the groups' own types, are tally/tally.h's,
// beside the filter they go with.

extern AnswerGroups selection_groups; // starts empty

// The codes the criterion of `field` holds: none for any answer, one (the
// filter's code) or several (the group's), rising.
std::vector<std::uint16_t> criterion_codes(const SelectionFilter& filter,
                                           const AnswerGroups& groups, Field field);

// Makes `codes` the criterion of `field`, whatever it was: the codes are
// put in rising order without repeats and cut to the field's width, as
// store_field cuts one, and 0s are dropped; then none leaves the field free
// (filter 0, no group), one goes into the filter and several into a group
// (the filter's field 0). The other fields are left as they are. Fields the
// tally does not compare (Q67, Q68) are left alone.
void set_criterion(SelectionFilter& filter, AnswerGroups& groups, Field field,
                   std::span<const std::uint16_t> codes);

// The current question's answer as one code or a group: the question part
// of selection_filter and every group on a question field are cleared
// first, as set_answer_filter clears them, so the question part holds one
// criterion at most. Rebuilds nothing.
void set_answer_codes(std::span<const std::uint16_t> codes);

// Removes the groups of the fields `keep` says no to.
template <class Keep> void remove_groups_unless(AnswerGroups& groups, Keep keep) {
    std::erase_if(groups, [&keep](const CodeGroup& g) { return !keep(g.field); });
}

// Whether `record` meets every criterion of filter and groups: the filter's
// rule, and for each group a field value among its codes.
bool record_matches(const SelectionFilter& filter, const AnswerGroups& groups,
                    const RespondentRecord& record);

// Whether `f` is one of the questions' fields (not a demographic one).
bool is_question_field(Field f);

// The groups of demographic fields alone (those the charts and the bases
// apply whatever the question).
AnswerGroups groups_of_demographics(const AnswerGroups& groups);
// The groups of the questions' fields alone.
AnswerGroups groups_of_questions(const AnswerGroups& groups);

// The groups as word tests for the passes over the store: each group's
// field position and a table of every value its field can hold (2^11 at
// most, the widest compared field), 1 for its codes and 0 for the rest: one
// lookup a record, no branch.
inline constexpr std::size_t MAX_FIELD_VALUES = 2048;
struct PackedGroup {
    std::uint8_t word;
    std::uint8_t shift;
    std::uint32_t mask;
    std::array<std::uint8_t, MAX_FIELD_VALUES> accepts;
};
using PackedGroups = std::vector<PackedGroup>;

PackedGroups pack_groups(const AnswerGroups& groups);

// 1 when the record's value of every group's field is one of its codes,
// else 0.
inline std::uint32_t groups_match(const PackedGroups& groups, const RespondentRecord& r) {
    std::uint32_t all = 1;
    for (const PackedGroup& g : groups) all &= g.accepts[(r.words[g.word] >> g.shift) & g.mask];
    return all;
}

} // namespace quorbel
