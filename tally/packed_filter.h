// The selection filter as word compares, for the passes over the store:
// the tally's and the figures' (tally/tally.cpp, tally/figures.cpp). Inside
// the tally module only.
//
// Owns no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "survey/limits.h"
#include "survey/record.h"
#include "tally/tally.h"

namespace quorbel::packed {

// The filter turned into word compares: a record matches when, for every
// word with a criterion, its bits under `mask` equal `value`. The mask of a
// word covers the whole width of each of its nonzero compared fields, so
// this is whole-field equality, the same rule as the field-by-field test.
struct PackedFilter {
    std::uint8_t count = 0;
    std::uint8_t word[RECORD_WORDS];
    std::uint32_t mask[RECORD_WORDS];
    std::uint32_t value[RECORD_WORDS];
};

// The compared fields' bits, word by word: the fields of word w are entries
// first[w] to first[w + 1] - 1 of `bits`, each the field's mask at its place
// in the word. Worked out once from the field table.
struct ComparedFields {
    std::array<std::uint32_t, FIELD_COUNT> bits{};
    std::array<std::uint8_t, RECORD_WORDS + 1> first{};
};

inline constexpr ComparedFields compared_fields() {
    ComparedFields c{};
    std::size_t n = 0;
    for (std::size_t w = 0; w < RECORD_WORDS; ++w) {
        c.first[w] = static_cast<std::uint8_t>(n);
        for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
            const auto f = static_cast<Field>(i);
            const FieldLayout& l = field_layout(f);
            if (is_compared(f) && l.word == w) c.bits[n++] = field_mask(f) << l.first_bit;
        }
    }
    c.first[RECORD_WORDS] = static_cast<std::uint8_t>(n);
    return c;
}

inline constexpr ComparedFields COMPARED = compared_fields();

inline PackedFilter pack_filter(const SelectionFilter& filter) {
    std::uint32_t masks[RECORD_WORDS];
    for (std::size_t w = 0; w < RECORD_WORDS; ++w) {
        std::uint32_t m = 0;
        for (std::size_t i = COMPARED.first[w]; i < COMPARED.first[w + 1]; ++i)
            m |= (filter.words[w] & COMPARED.bits[i]) != 0 ? COMPARED.bits[i] : 0;
        masks[w] = m;
    }
    PackedFilter p;
    for (std::size_t w = 0; w < RECORD_WORDS; ++w) {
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
inline constexpr std::size_t COUNTY_CODES = std::size_t{1} << field_layout(Field::Q67).width;
static_assert(COUNTY_CODES >= COUNTY_ROWS, "every county row has a code");

inline std::uint16_t county_code(const RespondentRecord& r) {
    return static_cast<std::uint16_t>(read_field(r, Field::Q67));
}

inline std::size_t county_row(const RespondentRecord& r) {
    const std::uint32_t code = county_code(r);
    return code < COUNTY_ROWS ? code : COUNTY_NOT_FOUND;
}

// The filter's demographic fields alone, its question fields left 0.
inline constexpr SelectionFilter demographic_part(const SelectionFilter& filter) {
    SelectionFilter d{};
    for (Field f : DEMOGRAPHIC_FIELDS) store_field(d, f, read_field(filter, f));
    return d;
}

} // namespace quorbel::packed
