#include "tally/tally.h"

#include <cstring>

#include "survey/geography.h"
#include "survey/store.h"

namespace quorbel {

namespace {

constexpr SelectionFilter initial_filter() {
    SelectionFilter f{};
    store_field(f, Field::Q1, 1);
    return f;
}

// Words 0 to 18 hold the compared fields; word 19 (county code and the
// carried number) is never part of the selection.
constexpr std::size_t COMPARED_WORDS = 19;
constexpr std::size_t QUESTION_WORDS = 16;

// The filter turned into word compares: a record matches when, for every
// word with a criterion, its bits under `mask` equal `value`. The mask of a
// word covers the whole width of each of its nonzero filter fields, so this
// is whole-field equality, the same rule as the field-by-field test.
struct PackedFilter {
    std::uint8_t count = 0;
    std::uint8_t word[COMPARED_WORDS];
    std::uint32_t mask[COMPARED_WORDS];
    std::uint32_t value[COMPARED_WORDS];
};

PackedFilter pack_filter(const SelectionFilter& filter) {
    std::uint32_t masks[COMPARED_WORDS]{};
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const auto f = static_cast<Field>(i);
        const FieldSpec& s = field_spec(f);
        if (s.word >= COMPARED_WORDS) continue;
        if (read_field(filter, f) != 0) masks[s.word] |= field_mask(f) << s.first_bit;
    }
    PackedFilter p;
    for (std::size_t w = 0; w < COMPARED_WORDS; ++w) {
        if (masks[w] == 0) continue;
        p.word[p.count] = static_cast<std::uint8_t>(w);
        p.mask[p.count] = masks[w];
        p.value[p.count] = filter.words[w] & masks[w];
        ++p.count;
    }
    return p;
}

inline bool packed_matches(const PackedFilter& p, const RespondentRecord& r) {
    for (std::size_t i = 0; i < p.count; ++i) {
        if ((r.words[p.word[i]] & p.mask[i]) != p.value[i]) return false;
    }
    return true;
}

// County codes are 9 bits wide but the table has 256 rows: a code of 256 to
// 511, which only a foreign record file can hold, counts as "not found".
inline std::size_t county_row(const RespondentRecord& r) {
    const std::uint32_t code = read_field(r, Field::Q67);
    return code < COUNTY_ROWS ? code : COUNTY_NOT_FOUND;
}

RebuildHook rebuild_hook = nullptr;

} // namespace

SelectionFilter selection_filter = initial_filter();
std::uint8_t current_question = 0;
std::uint32_t state_total = 0;

bool record_matches(const SelectionFilter& filter, const RespondentRecord& record) {
    return packed_matches(pack_filter(filter), record);
}

bool record_matches_by_field(const SelectionFilter& filter, const RespondentRecord& record) {
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const auto f = static_cast<Field>(i);
        if (f == Field::Q67 || f == Field::Q68) continue;
        const std::uint32_t want = read_field(filter, f);
        if (want != 0 && want != read_field(record, f)) return false;
    }
    return true;
}

void clear_counts() {
    for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) county_table[row].count = 0;
    for (std::size_t row = FIRST_DISTRICT; row <= LAST_DISTRICT; ++row)
        district_table[row].count = 0;
    state_total = 0;
}

void tally_records() {
    const PackedFilter p = pack_filter(selection_filter);
    const std::uint32_t n = record_store.record_count;
    const RespondentRecord* records = record_store.records;
    std::uint32_t matched = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const RespondentRecord& r = records[i];
        if (!packed_matches(p, r)) continue;
        CountyEntry& county = county_table[county_row(r)];
        ++county.count;
        ++district_table[county.district].count;
        ++matched;
    }
    state_total += matched;
}

void set_answer_filter(std::uint16_t code) {
    for (std::size_t w = 0; w < QUESTION_WORDS; ++w) selection_filter.words[w] = 0;
    store_field(selection_filter, question_field(current_question), code);
    request_rebuild();
}

void set_rebuild_hook(RebuildHook hook) {
    rebuild_hook = hook;
}

void request_rebuild() {
    if (rebuild_hook != nullptr) rebuild_hook();
}

} // namespace quorbel
