// One line of a survey file as the import's scanners leave it: the read
// buffer's layout that lets them read past a field without bounds tests,
// the cuts between a line's columns, the reading of a column's value
// straight from the buffer, the county index, and the applying of the
// column table (survey/csv_rules.h) to a line.
//
// Internal to the CSV import. Owns `csv_county_index`, the county table's
// names as a hash set, rebuilt by each import (survey/csv_import.cpp) and
// read by the scanners.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "survey/csv_rules.h"
#include "survey/geography.h"
#include "survey/limits.h"
#include "survey/record.h"

namespace quorbel {

// The import reads the file into one buffer with FRONT readable bytes
// before the data and BACK after it, and an LF always stands just after the
// data, so the scans need no bounds tests: a block of 64 bytes can be
// loaded at any position up to that LF, a field's last four or eight bytes
// even at the very start, and sixteen bytes from the start of any field,
// including the empty missing columns of a short line, which lie in the 92
// bytes after it.
constexpr std::size_t FRONT = 16;
constexpr std::size_t BACK = 192;
static_assert(BACK >= 64 && BACK >= CSV_COLUMNS_READ + 16, "room for every read past the data");

// The data part of the read buffer: a whole survey of 5000 respondents
// fits in one read. Its size is fixed: a line the read cut is moved to the
// front and the rest of the file read after it, and a longest line always
// fits.
constexpr std::size_t READ_CHUNK = 2 * 1024 * 1024;
static_assert(READ_CHUNK + BACK < std::size_t{1} << 31, "a cut fits 32 bits");

// What a scanner finds in one line. Column c (1-based) spans from
// cut[c - 1] to cut[c] - 1, cut[0] being 0, so a comma at offset p gives
// the cut p + 1; the offsets are within the read buffer, so 32 bits hold
// them. Room is left after the 92 cuts for the rest of the block in which
// the 92nd comma stands, and the junk slots of the last eight written, so
// a scanner need not test for the end of the array.
struct LineCuts {
    static constexpr std::size_t SLOTS = CSV_COLUMNS_READ + 1 + 64 + 8;
    alignas(32) std::uint32_t cut[SLOTS];
    std::size_t fields; // the line's fields when at most 92, a number above 92 otherwise
    bool quote;         // a double quote may stand in the line
};

// The longest county name the table can hold; a longer text can never match.
constexpr std::size_t MAX_COUNTY_NAME = COUNTY_NAME_SIZE - 1;

// find_county on a text that need not be NUL-terminated. A text that is
// too long for the table or holds a NUL equals no row.
unsigned lookup_county(std::string_view name);

// The eight bytes at p as a word whose lowest byte is p[0], and the same
// for four bytes: the digit and name arithmetic below counts bytes from
// the lowest.
inline std::uint64_t load8(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return x;
}
inline std::uint32_t load4(const char* p) {
    std::uint32_t x;
    std::memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap32(x);
    return x;
}

// Masks keeping the lowest n bytes of a word (low half, high half), n = 0 to 16.
constexpr std::array<std::array<std::uint64_t, 2>, 17> LOW_BYTES = [] {
    std::array<std::array<std::uint64_t, 2>, 17> t{};
    for (std::size_t n = 0; n <= 16; ++n)
        for (std::size_t b = 0; b < n; ++b) t[n][b / 8] |= std::uint64_t{0xFF} << (8 * (b % 8));
    return t;
}();

// The county names of the table as a hash set, built at the start of each
// import: a survey file names the same few hundred counties over and over,
// and a hash probe of the name as two words replaces find_county's walk
// over the table. A name is its bytes, zero-filled to 15, with its length
// in the 16th byte, so names that differ only by trailing NULs differ.
class CountyIndex {
  public:
    // Enters rows 0 to 254 in row order, so a name found twice keeps its
    // first row, as find_county does. A row whose name fills all 16 bytes
    // without a NUL equals no text that find_county can be given, and is
    // left out.
    void build() {
        for (Slot& s : slots_) s.code = EMPTY;
        for (unsigned row = 0; row < COUNTY_NOT_FOUND; ++row) {
            const char* name = county_table[row].name;
            const void* nul = std::memchr(name, '\0', COUNTY_NAME_SIZE);
            if (nul == nullptr) continue;
            const auto n = static_cast<std::size_t>(static_cast<const char*>(nul) - name);
            const Key key = make_key(name, n); // reads the whole 16-byte array
            Slot& s = probe(key);
            if (s.code == EMPTY) s = {key, static_cast<std::uint16_t>(row)};
        }
    }

    // The row of the `n` bytes at `name`, which must be followed by at
    // least 16 - n readable bytes; COUNTY_NOT_FOUND if the table lacks it.
    unsigned find(const char* name, std::size_t n) const {
        if (n > MAX_COUNTY_NAME) return COUNTY_NOT_FOUND;
        const Slot& s = probe(make_key(name, n));
        return s.code == EMPTY ? COUNTY_NOT_FOUND : s.code;
    }

  private:
    struct Key {
        std::uint64_t low, high;
    };
    struct Slot {
        Key key;
        std::uint16_t code;
    };
    static constexpr std::uint16_t EMPTY = 0xFFFF;
    static constexpr unsigned SLOT_BITS = 9;
    static constexpr std::size_t SLOTS = std::size_t{1} << SLOT_BITS;
    static_assert(COUNTY_NOT_FOUND <= SLOTS / 2, "at most half full, so probes stay short");

    static Key make_key(const char* p, std::size_t n) {
        const std::uint64_t low = load8(p) & LOW_BYTES[n][0];
        const std::uint64_t high = (load8(p + 8) & LOW_BYTES[n][1]) | (std::uint64_t{n} << 56);
        return {low, high};
    }

    // The slot holding `key`, or the empty slot where it would go. The table
    // is never more than half full, so an empty slot is always reached.
    template <class Self> static auto& probe_in(Self& self, Key key) {
        std::uint64_t h = (key.low ^ (key.high * 0x9E3779B97F4A7C15u)) * 0xC2B2AE3D27D4EB4Fu;
        for (std::size_t i = h >> (64 - SLOT_BITS);; i = (i + 1) & (SLOTS - 1)) {
            auto& s = self.slots_[i];
            if (s.code == EMPTY || (s.key.low == key.low && s.key.high == key.high)) return s;
        }
    }
    Slot& probe(Key key) { return probe_in(*this, key); }
    const Slot& probe(Key key) const { return probe_in(*this, key); }

    Slot slots_[SLOTS]{};
};

// Built at the start of each import.
extern CountyIndex csv_county_index;

// Masks keeping the highest n bytes of a word of four and of eight
// bytes, indexed by n + 1 (the field's length with its comma, which the
// cuts give in one subtraction).
constexpr std::array<std::uint32_t, 6> KEEP_4 = {0,           0,           0xFF000000u,
                                                 0xFFFF0000u, 0xFFFFFF00u, 0xFFFFFFFFu};
constexpr std::array<std::uint64_t, 10> KEEP_8 = [] {
    std::array<std::uint64_t, 10> t{};
    for (std::size_t n = 1; n <= 8; ++n) t[n + 1] = ~std::uint64_t{0} << (64 - 8 * n);
    return t;
}();

constexpr std::uint32_t ONES_4 = 0x01010101u;
constexpr std::uint64_t ONES_8 = 0x0101010101010101u;

// The value of four digit bytes 0 to 9, the first (most significant) in
// the lowest byte: neighbouring digits are paired by one multiply-add, then
// the two pairs by one multiplication.
inline std::uint32_t digits_4(std::uint32_t d) {
    const std::uint32_t pairs = d * 10 + (d >> 8); // bytes 0 and 2: 10 a + b, 10 c + d
    return ((pairs & 0x00FF00FFu) * (1 + (100u << 16))) >> 16;
}

// The value of eight digit bytes, the first in the lowest byte: pairs,
// fours and eights of digits combined by one multiplication each.
inline std::uint32_t digits_8(std::uint64_t d) {
    std::uint64_t v = (d * (1 + (10 << 8))) >> 8;
    v = ((v & 0x00FF00FF00FF00FFu) * (1 + (100 << 16))) >> 16;
    v = ((v & 0x0000FFFF0000FFFFu) * (1 + (10000ull << 32))) >> 32;
    return static_cast<std::uint32_t>(v);
}

// What the rules did to the values of an import, per stored column (in
// CSV_COLUMNS order): how many gave no value (an empty field, a word), so
// that the rule stored its first class or 0, and how many numbers did not
// fit a copied column's field and were cut to its width, with the first
// such number. The counts have room for whole groups of eight columns,
// which the AVX2 scanner adds at once; the slots past the table are junk.
struct ColumnTally {
    static constexpr std::size_t SLOTS = (CSV_COLUMNS.size() + 7) / 8 * 8;
    alignas(32) std::uint32_t defaulted[SLOTS];
    alignas(32) std::uint32_t cut[SLOTS];
    std::int32_t first_cut[SLOTS];
};

// Counts a value of column `index` that did not fit its field.
inline void note_cut(ColumnTally& tally, std::size_t index, std::int32_t value) {
    if (tally.cut[index]++ == 0) tally.first_cut[index] = value;
}

// The field bits of every small value under one rule and field width,
// worked out at compile time by recode_value itself and cut to the width:
// a value below the table's size (every kept code and every class bound
// is) is recoded by one load.
template <RecodeRule R, std::uint32_t MASK> struct ClassTable {
    static constexpr std::size_t SIZE = R.kind == RecodeKind::birth_year ? 2048 : 1024;
    static constexpr std::array<std::uint16_t, SIZE> bits = [] {
        std::array<std::uint16_t, SIZE> t{};
        for (std::size_t v = 0; v < SIZE; ++v)
            t[v] = static_cast<std::uint16_t>(recode_rule(R, static_cast<std::int32_t>(v)) & MASK);
        return t;
    }();
};

// The bits of each record word that no field uses: an import keeps them.
constexpr std::array<std::uint32_t, RECORD_WORDS> SPARE_BITS = [] {
    std::array<std::uint32_t, RECORD_WORDS> spare{};
    for (auto& w : spare) w = ~std::uint32_t{0};
    for (std::size_t i = 0; i < FIELD_COUNT; ++i)
        spare[FIELD_TABLE[i].word] &=
            ~(field_mask(static_cast<Field>(i)) << FIELD_TABLE[i].first_bit);
    return spare;
}();

// Puts `value`, cut to the field's width, into the field's bits of `words`,
// whose field bits must still be zero.
inline void put_field(std::uint32_t* words, Field f, std::uint32_t value) {
    const FieldLayout& s = field_layout(f);
    words[s.word] |= (value & field_mask(f)) << s.first_bit;
}

// One table row applied with its column, field and rule known at compile
// time, so each row becomes a few straight-line instructions.
template <std::size_t I, class Line>
[[gnu::always_inline]] inline void apply_column(const Line& line, std::uint32_t* words,
                                                ColumnTally& tally) {
    constexpr CsvColumn c = CSV_COLUMNS[I];
    bool given;
    const std::int32_t v = line.template value<c.column>(given);
    tally.defaulted[I] += given ? 0u : 1u;
    if constexpr (c.rule.kind == RecodeKind::copy) {
        // -1 is VOID, which the field's all-ones value stands for.
        if (static_cast<std::uint32_t>(v) > field_mask(c.field) && v != -1) [[unlikely]]
            note_cut(tally, I, v);
        put_field(words, c.field, static_cast<std::uint32_t>(v));
    } else {
        using Table = ClassTable<c.rule, field_mask(c.field)>;
        const auto u = static_cast<std::uint32_t>(v);
        if (u < Table::SIZE) [[likely]] {
            words[field_layout(c.field).word] |= std::uint32_t{Table::bits[u]}
                                                 << field_layout(c.field).first_bit;
        } else {
            put_field(words, c.field, recode_rule(c.rule, v));
        }
    }
}

template <class Line, std::size_t... I>
[[gnu::flatten]] inline void apply_columns(const Line& line, std::uint32_t* words,
                                           ColumnTally& tally, std::index_sequence<I...>) {
    (apply_column<I>(line, words, tally), ...);
}

// Recodes one line into `out`: the spare bits of `old` (which may be `out`)
// and the fields of the line. `Line` gives the text of each column 1 to 92
// and the value of each stored column, and looks the county up. Returns the
// county code, for the caller to report a name the table lacks. What the
// rules did is added to `tally`.
template <class Line>
inline unsigned recode_columns(const Line& line, const RespondentRecord& old, RespondentRecord& out,
                               ColumnTally& tally) {
    std::uint32_t words[RECORD_WORDS];
    for (std::size_t w = 0; w < RECORD_WORDS; ++w) words[w] = old.words[w] & SPARE_BITS[w];
    const unsigned code = line.county();
    put_field(words, Field::Q67, code);
    apply_columns(line, words, tally, std::make_index_sequence<CSV_COLUMNS.size()>{});
    std::memcpy(out.words, words, sizeof words);
    return code;
}

// The columns of a line given as texts, as recode_line takes them.
struct TextLine {
    const std::string_view* fields; // columns 1 to 92
    std::string_view text(std::size_t column) const { return fields[column - 1]; }
    template <std::size_t COLUMN> std::int32_t value(bool& given) const {
        return csv_value(text(COLUMN), given);
    }
    unsigned county() const { return lookup_county(text(COUNTY_COLUMN)); }
};

// A line of the read buffer with its cuts, as the import recodes it.
struct SplitLine {
    const char* p;
    const LineCuts& cuts;

    std::string_view text(std::size_t column) const {
        return {p + cuts.cut[column - 1], std::size_t{cuts.cut[column] - 1 - cuts.cut[column - 1]}};
    }

    unsigned county() const {
        const std::string_view name = text(COUNTY_COLUMN);
        return csv_county_index.find(name.data(), name.size()); // BACK bytes follow any field
    }

    // csv_value of a column. A field of up to eight plain digits, almost
    // every field of a survey, is read as one word ending at the field's
    // last byte, so the digits stand at the top and the bytes before the
    // field are simply masked off; a field of four or fewer, most of them,
    // takes the cheaper 32-bit form. Anything else goes to csv_value.
    // `given` as csv_value sets it: false for an empty field, which the
    // 32-bit form reads as 0.
    template <std::size_t COLUMN> std::int32_t value(bool& given) const {
        return value(COLUMN, given);
    }
    std::int32_t value(std::size_t column, bool& given) const {
        const std::size_t stop = cuts.cut[column] - 1;
        const std::size_t span =
            cuts.cut[column] - cuts.cut[column - 1]; // the length and its comma
        // Digits become their values 0 to 9; any other byte of the field
        // becomes 10 or more, so adding 0x76 sets its high bit (or it had
        // the high bit already).
        if (span <= 5) [[likely]] {
            const std::uint32_t d = (load4(p + stop - 4) ^ (ONES_4 * '0')) & KEEP_4[span];
            if ((((d + ONES_4 * 0x76) | d) & (ONES_4 * 0x80)) == 0) [[likely]] {
                given = span > 1;
                return static_cast<std::int32_t>(digits_4(d));
            }
        } else if (span <= 9) {
            const std::uint64_t d = (load8(p + stop - 8) ^ (ONES_8 * '0')) & KEEP_8[span];
            if ((((d + ONES_8 * 0x76) | d) & (ONES_8 * 0x80)) == 0) [[likely]] {
                given = true;
                return static_cast<std::int32_t>(digits_8(d));
            }
        }
        return csv_value(text(column), given);
    }
};

// Recodes a split line into `out`, keeping the spare bits of `old`, and
// adds what the rules did to `tally`; returns the county code, for the
// caller to report a name the table lacks.
using RecodeSplitLine = unsigned (*)(const char* p, const LineCuts& cuts,
                                     const RespondentRecord& old, RespondentRecord& out,
                                     ColumnTally& tally);

// Every field read one by one.
unsigned recode_split_line(const char* p, const LineCuts& cuts, const RespondentRecord& old,
                           RespondentRecord& out, ColumnTally& tally);

} // namespace quorbel
