// Selections as the tally tests write them: the codes each field's
// criterion accepts, checked record by record with the field table, and
// put into a filter and its groups through the program's own call.
//
// Owns no state.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "survey/record.h"
#include "tally/groups.h"
#include "tally/tally.h"

namespace quorbel::test {

// A field not named accepts anything.
using Criteria = std::map<Field, std::set<std::uint32_t>>;

inline bool meets(const Criteria& criteria, const RespondentRecord& r) {
    for (const auto& [field, codes] : criteria) {
        if (codes.count(read_field(r, field)) == 0) return false;
    }
    return true;
}

// One field at a time, as the panels and the command line set them.
inline void apply(const Criteria& criteria, SelectionFilter& filter, AnswerGroups& groups) {
    filter = {};
    groups.clear();
    for (const auto& [field, codes] : criteria) {
        const std::vector<std::uint16_t> list(codes.begin(), codes.end());
        set_criterion(filter, groups, field, list);
    }
}

} // namespace quorbel::test
