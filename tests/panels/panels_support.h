// Shared by the panel tests: the viewer started headless with the real
// panels, the panels' windows, picks by item label, and a recount of the
// store done the plain way (field by field through the field table) to hold
// the program's counters against.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "panels/demographics_panel.h"
#include "panels/question_panel.h"
#include "shell/main_window.h"
#include "survey/geography.h"
#include "survey/limits.h"
#include "survey/record.h"
#include "survey/store.h"
#include "tally/groups.h"
#include "tally/tally.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"
#include "winsys/winsys.h"

namespace quorbel::test {

// The viewer's start-up on the headless window system with its own panels,
// then a drawing area of `width` x `height` (small frames keep
// long runs fast; the counts do not depend on it).
inline void start_viewer(int width = 0, int height = 0) {
    start_program(VIEWER_PANELS);
    if (width > 0 && height > 0) headless::resize(width, height);
}

// Index of the item labelled `label` in combo `id`, or -1.
inline int item_index(Window dialog, int id, const std::string& label) {
    const auto c = headless::control(dialog, id);
    if (!c) return -1;
    for (std::size_t i = 0; i < c->items.size(); ++i) {
        if (c->items[i] == label) return static_cast<int>(i);
    }
    return -1;
}

inline std::vector<std::string> combo_items(Window dialog, int id) {
    const auto c = headless::control(dialog, id);
    return c ? c->items : std::vector<std::string>{};
}

inline int combo_selection(Window dialog, int id) {
    const auto c = headless::control(dialog, id);
    return c ? c->selection : -2;
}

// The user picks the item with this label; fails the test when it is missing.
inline void choose(Window dialog, int id, const std::string& label) {
    const int index = item_index(dialog, id, label);
    ASSERT_GE(index, 0) << "combo " << id << " has no item \"" << label << "\"";
    headless::choose_combo_item(dialog, id, index);
}

// The compared fields: Q1 to Q58 and the fifteen demographic fields, not the
// county code and Q68.
inline bool plain_match(const SelectionFilter& filter, const RespondentRecord& record) {
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const Field f = static_cast<Field>(i);
        if (f == Field::Q67 || f == Field::Q68) continue;
        const std::uint32_t want = read_field(filter, f);
        if (want != 0 && want != read_field(record, f)) return false;
    }
    return true;
}

// A group's field holds one of its codes (tally/groups.h), read plainly.
inline bool plain_groups_match(const AnswerGroups& groups, const RespondentRecord& record) {
    for (const CodeGroup& g : groups) {
        const std::uint32_t v = read_field(record, g.field);
        bool found = false;
        for (std::uint16_t c : g.codes) found = found || c == v;
        if (!found) return false;
    }
    return true;
}

struct Recount {
    std::uint32_t county[COUNTY_ROWS]{};
    std::uint32_t district[DISTRICT_ROWS]{};
    std::uint32_t state = 0;
};

inline Recount recount(const SelectionFilter& filter, const AnswerGroups& groups) {
    Recount r;
    for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
        const RespondentRecord& rec = record_store.records[i];
        if (!plain_match(filter, rec) || !plain_groups_match(groups, rec)) continue;
        std::uint32_t c = read_field(rec, Field::Q67);
        if (c >= COUNTY_ROWS) c = COUNTY_NOT_FOUND;
        ++r.county[c];
        ++r.district[county_table[c].district];
        ++r.state;
    }
    return r;
}

// The program's counters agree with a recount under the current filter
// and its groups.
inline ::testing::AssertionResult counts_agree() {
    const Recount r = recount(selection_filter, selection_groups);
    if (r.state != state_total)
        return ::testing::AssertionFailure()
               << "state total " << state_total << ", recount " << r.state;
    for (std::size_t c = FIRST_COUNTY; c <= LAST_COUNTY; ++c) {
        if (r.county[c] != county_table[c].count)
            return ::testing::AssertionFailure()
                   << "county " << c << " counts " << county_table[c].count << ", recount "
                   << r.county[c];
    }
    for (std::size_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
        if (r.district[d] != district_table[d].count)
            return ::testing::AssertionFailure()
                   << "district " << d << " counts " << district_table[d].count << ", recount "
                   << r.district[d];
    }
    return ::testing::AssertionSuccess();
}

// The fields among Q1 to Q58 with a criterion: nonzero in the filter or
// holding a group.
inline std::vector<std::size_t> question_criteria() {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        if (!criterion_codes(selection_filter, selection_groups, question_field(row)).empty())
            rows.push_back(row);
    }
    return rows;
}

inline std::uint32_t demographic_value(Field f) {
    return read_field(selection_filter, f);
}

// Loads the committed sample survey; false (and the test fails) when it
// cannot be read.
inline bool load_sample() {
    std::string path = QUORBEL_SOURCE_DIR;
    path += "/data/samples/survey.lto";
    return load_record_file(path);
}

} // namespace quorbel::test
