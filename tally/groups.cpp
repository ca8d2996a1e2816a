/*
 * Keeps the criterion of a field in one of two places, a single code in the filter or several
 * codes in a group, and reads, writes and tests the two together. set_criterion keeps a field from
 * being held in both, and criterion_codes hides which one is used. For passes over the store,
 * pack_groups turns groups into lookup tables that groups_match reads, while record_matches
 * searches the codes directly.
 */
#include "tally/groups.h"

#include <algorithm>

#include "survey/catalogue.h"

namespace quorbel {

AnswerGroups selection_groups{};

// Relies on the questions' fields having the lowest Field values.
bool is_question_field(Field f) {
    return static_cast<std::size_t>(f) < QUESTION_COUNT;
}

namespace {

const CodeGroup* find_group(const AnswerGroups& groups, Field field) {
    for (const CodeGroup& g : groups) {
        if (g.field == field) return &g;
    }
    return nullptr;
}

static_assert(
    [] {
        for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
            // The mask is the largest index groups_match can form, so it has to be below the
            // table's size.
            if (is_compared(static_cast<Field>(i)) &&
                field_mask(static_cast<Field>(i)) >= MAX_FIELD_VALUES)
                return false;
        }
        return true;
    }(),
    "every compared field's values have a place in a group's table");

} // namespace

std::vector<std::uint16_t> criterion_codes(const SelectionFilter& filter,
                                           const AnswerGroups& groups, Field field) {
    if (const CodeGroup* g = find_group(groups, field)) return g->codes;
    const std::uint32_t code = read_field(filter, field);
    if (code == 0) return {};
    return {static_cast<std::uint16_t>(code)};
}

void set_criterion(SelectionFilter& filter, AnswerGroups& groups, Field field,
                   std::span<const std::uint16_t> codes) {
    if (!is_compared(field)) return;
    std::vector<std::uint16_t> kept;
    for (std::uint16_t c : codes) {
        // Cut first and tested for 0 afterwards: in a 10-bit field 1024 becomes 0 and is dropped.
        const auto cut = static_cast<std::uint16_t>(c & field_mask(field));
        if (cut != 0) kept.push_back(cut);
    }
    // unique removes only equal neighbours, so the sort must come first: 3, 1, 3 becomes 1, 3.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    // A group left here would hide a single code stored below, as criterion_codes looks at the
    // groups first.
    std::erase_if(groups, [field](const CodeGroup& g) { return g.field == field; });
    store_field(filter, field, kept.size() == 1 ? kept[0] : 0);
    if (kept.size() < 2) return;
    // Inserting before the first higher field keeps ordered groups in field order.
    const auto at = std::find_if(groups.begin(), groups.end(),
                                 [field](const CodeGroup& g) { return g.field > field; });
    groups.insert(at, CodeGroup{field, std::move(kept)});
}

void set_answer_codes(std::span<const std::uint16_t> codes) {
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row)
        store_field(selection_filter, question_field(row), 0);
    remove_groups_unless(selection_groups, [](Field f) { return !is_question_field(f); });
    set_criterion(selection_filter, selection_groups, question_field(current_question), codes);
}

bool record_matches(const SelectionFilter& filter, const AnswerGroups& groups,
                    const RespondentRecord& record) {
    // With two arguments this is the filter's own test, not a call of itself.
    if (!record_matches(filter, record)) return false;
    for (const CodeGroup& g : groups) {
        const std::uint32_t v = read_field(record, g.field);
        if (std::find(g.codes.begin(), g.codes.end(), v) == g.codes.end()) return false;
    }
    return true;
}

AnswerGroups groups_of_demographics(const AnswerGroups& groups) {
    AnswerGroups out = groups;
    remove_groups_unless(out, [](Field f) { return !is_question_field(f); });
    return out;
}

AnswerGroups groups_of_questions(const AnswerGroups& groups) {
    AnswerGroups out = groups;
    remove_groups_unless(out, is_question_field);
    return out;
}

PackedGroups pack_groups(const AnswerGroups& groups) {
    PackedGroups out;
    for (const CodeGroup& g : groups) {
        // A group on a field the tally does not compare is left out and so restricts nothing.
        if (!is_compared(g.field)) continue;
        const FieldLayout& l = field_layout(g.field);
        // The table starts as all 0, so only the codes set below are accepted.
        PackedGroup p{l.word, l.first_bit, field_mask(g.field), {}};
        for (std::uint16_t c : g.codes) {
            if (c <= p.mask) p.accepts[c] = 1; // a code past the field matches nothing
        }
        out.push_back(p);
    }
    return out;
}

} // namespace quorbel
