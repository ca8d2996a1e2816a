// The respondent record: twenty 32-bit words holding 75 bit fields named
// after the columns of the CSV export.
//
// Owns no state. The layout is the record file format's and never changes.
// FIELD_TABLE holds every field's place: read_field and store_field read
// and store one field, and the two places that handle a record's words at
// once for speed take word, first bit and width from the same table: the
// CSV import when it assembles a record (survey/csv_line.h, and eight
// fields at once in survey/csv_scan_avx2.cpp) and the
// tally when it turns the filter into word masks (tally/tally.cpp). Nothing
// else shifts record bits. In memory the words are in host order; the
// record file keeps them little-endian, and the conversions at the bottom
// move between the two.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "survey/limits.h"

namespace quorbel {

struct RespondentRecord {
    std::uint32_t words[RECORD_WORDS];
};
static_assert(sizeof(RespondentRecord) == RECORD_BYTES, "a record is 80 bytes");

// The fields in record order: word by word, rising first bit. Q1 to Q58 are
// therefore enumerators 0 to 57, the field of catalogue row i being i.
enum class Field : std::uint8_t {
    // clang-format off
    Q1, Q2, Q3, Q4, Q5, Q6, Q7, Q8, Q9, Q10, Q11, Q12, Q13, Q14, Q15, Q16, Q17,
    Q18, Q19, Q20, Q21, Q22, Q23, Q24, Q25, Q26, Q27, Q28, Q29, Q30, Q31, Q32,
    Q33, Q34, Q35, Q36, Q37, Q38, Q39, Q40, Q41, Q42, Q43, Q44, Q45, Q46, Q47,
    Q48, Q49, Q50, Q51, Q52, Q53, Q54, Q55, Q56, Q57, Q58,
    Q72, GEND, Q64, Q69, Q65, Q66, Q70, Q71, Q73, Q59, Q60, Q61, Q62, Q63, Q74,
    Q67, Q68,
    // clang-format on
};
inline constexpr std::size_t FIELD_COUNT = 75;

struct FieldLayout {
    std::string_view name; // the export column name
    std::uint8_t word;
    std::uint8_t first_bit;
    std::uint8_t width;
};

// clang-format off
inline constexpr std::array<FieldLayout, FIELD_COUNT> FIELD_TABLE{{
    {"Q1", 0, 0, 4},    {"Q2", 0, 4, 4},    {"Q3", 0, 8, 4},    {"Q4", 0, 12, 7},
    {"Q5", 0, 19, 7},   {"Q6", 1, 0, 10},   {"Q7", 1, 10, 10},  {"Q8", 1, 20, 10},
    {"Q9", 2, 0, 4},    {"Q10", 2, 4, 4},   {"Q11", 2, 8, 7},   {"Q12", 2, 15, 7},
    {"Q13", 2, 22, 10}, {"Q14", 3, 0, 10},  {"Q15", 3, 10, 10}, {"Q16", 3, 20, 4},
    {"Q17", 3, 24, 4},  {"Q18", 4, 0, 7},   {"Q19", 4, 7, 7},   {"Q20", 4, 14, 10},
    {"Q21", 5, 0, 10},  {"Q22", 5, 10, 10}, {"Q23", 5, 20, 4},  {"Q24", 5, 24, 4},
    {"Q25", 6, 0, 7},   {"Q26", 6, 7, 7},   {"Q27", 6, 14, 10}, {"Q28", 7, 0, 10},
    {"Q29", 7, 10, 10}, {"Q30", 7, 20, 4},  {"Q31", 7, 24, 4},  {"Q32", 8, 0, 7},
    {"Q33", 8, 7, 7},   {"Q34", 8, 14, 10}, {"Q35", 9, 0, 10},  {"Q36", 9, 10, 10},
    {"Q37", 9, 20, 4},  {"Q38", 9, 24, 4},  {"Q39", 10, 0, 7},  {"Q40", 10, 7, 7},
    {"Q41", 10, 14, 10},{"Q42", 11, 0, 10}, {"Q43", 11, 10, 10},{"Q44", 11, 20, 4},
    {"Q45", 11, 24, 4}, {"Q46", 12, 0, 7},  {"Q47", 12, 7, 7},  {"Q48", 12, 14, 10},
    {"Q49", 13, 0, 10}, {"Q50", 13, 10, 10},{"Q51", 13, 20, 4}, {"Q52", 13, 24, 4},
    {"Q53", 14, 0, 7},  {"Q54", 14, 7, 7},  {"Q55", 14, 14, 10},{"Q56", 15, 0, 10},
    {"Q57", 15, 10, 10},{"Q58", 15, 20, 4},
    {"Q72", 16, 0, 11}, {"GEND", 16, 11, 3},{"Q64", 16, 14, 4}, {"Q69", 16, 18, 7},
    {"Q65", 16, 25, 4}, {"Q66", 17, 0, 4},  {"Q70", 17, 4, 4},  {"Q71", 17, 8, 4},
    {"Q73", 17, 12, 4}, {"Q59", 17, 16, 4}, {"Q60", 17, 20, 3}, {"Q61", 17, 23, 4},
    {"Q62", 17, 27, 4}, {"Q63", 18, 0, 5},  {"Q74", 18, 5, 7},
    {"Q67", 19, 0, 9},  {"Q68", 19, 9, 17},
}};
// clang-format on

constexpr const FieldLayout& field_layout(Field f) {
    return FIELD_TABLE[static_cast<std::size_t>(f)];
}

// The all-ones value of a field: its mask, and what "VOID" stores.
constexpr std::uint32_t field_mask(Field f) {
    return static_cast<std::uint32_t>((std::uint64_t{1} << field_layout(f).width) - 1);
}

constexpr std::uint32_t read_field(const RespondentRecord& r, Field f) {
    const FieldLayout& s = field_layout(f);
    return (r.words[s.word] >> s.first_bit) & field_mask(f);
}

// Replaces the field's bits with the low bits of `value`; every other bit of
// the record is left as it was.
constexpr void store_field(RespondentRecord& r, Field f, std::uint32_t value) {
    const FieldLayout& s = field_layout(f);
    const std::uint32_t mask = field_mask(f);
    r.words[s.word] = (r.words[s.word] & ~(mask << s.first_bit)) | ((value & mask) << s.first_bit);
}

// The record field of catalogue row 0 to 57: Q(row + 1).
constexpr Field question_field(std::size_t row) {
    return static_cast<Field>(row);
}

// The field whose export column name is `name` (exact case), if any.
std::optional<Field> find_field(std::string_view name);

// The fifteen demographic fields in record order (the order the tally tests
// them in).
inline constexpr std::array<Field, 15> DEMOGRAPHIC_FIELDS{
    Field::Q72, Field::GEND, Field::Q64, Field::Q69, Field::Q65, Field::Q66, Field::Q70, Field::Q71,
    Field::Q73, Field::Q59,  Field::Q60, Field::Q61, Field::Q62, Field::Q63, Field::Q74};

// Byte order of the record file: little-endian words.
void record_from_bytes(std::span<const std::uint8_t, RECORD_BYTES> bytes, RespondentRecord& out);
void record_to_bytes(const RespondentRecord& r, std::span<std::uint8_t, RECORD_BYTES> out);

namespace detail {
constexpr bool field_table_is_sound() {
    std::uint32_t used[RECORD_WORDS]{};
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const FieldLayout& s = FIELD_TABLE[i];
        if (s.word >= RECORD_WORDS || s.width == 0 || s.first_bit + s.width > 32) return false;
        const std::uint32_t bits =
            static_cast<std::uint32_t>(((std::uint64_t{1} << s.width) - 1) << s.first_bit);
        if (used[s.word] & bits) return false; // two fields overlap
        used[s.word] |= bits;
        if (i > 0) { // record order: word by word, rising bit
            const FieldLayout& p = FIELD_TABLE[i - 1];
            if (s.word < p.word || (s.word == p.word && s.first_bit < p.first_bit + p.width))
                return false;
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::field_table_is_sound(), "fields in record order, none overlapping");

} // namespace quorbel
