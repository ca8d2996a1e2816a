#include "survey/csv_import.h"
#include "os/os_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// QUORBEL_PORTABLE_SCAN builds the portable block scan even where SSE2 is
// there, so that its tests can run on x86-64 too.
#if defined(__SSE2__) && !defined(QUORBEL_PORTABLE_SCAN)
#define QUORBEL_SSE2_SCAN 1
#include <emmintrin.h>
#endif
// On x86-64 the fields of a line are read eight at a time with AVX2 where
// the processor has it (chosen at run time; the build targets the baseline).
// QUORBEL_SSE2_IMPORT leaves that out, so that its tests can check the
// one-by-one reading on a machine with AVX2.
#if defined(QUORBEL_SSE2_SCAN) && defined(__x86_64__) && defined(__GNUC__) &&                      \
    !defined(QUORBEL_SSE2_IMPORT)
#define QUORBEL_AVX2_IMPORT 1
#include <immintrin.h>
#endif

#include "survey/csv_export.h"
#include "survey/geography.h"
#include "survey/store.h"

namespace quorbel {

namespace {

constexpr RecodeRule COPY{RecodeKind::copy, 0};
constexpr RecodeRule CHILDREN{RecodeKind::children, 7};
constexpr RecodeRule BIRTH_YEAR{RecodeKind::birth_year, 6};
constexpr RecodeRule count_98(std::uint8_t n) {
    return {RecodeKind::count_98, n};
}
constexpr RecodeRule count_998(std::uint8_t n) {
    return {RecodeKind::count_998, n};
}

// Every column of the survey's file that reaches the record, in column
// order. Columns 1, 3 to 16, 83 and 91 are not stored; column 2 (the county)
// is looked up by name and so is not a rule of this table.
// clang-format off
constexpr std::array<CsvColumn, 74> CSV_COLUMNS{{
    {17, Field::Q1, COPY},          {18, Field::Q2, COPY},
    // game 1
    {19, Field::Q3, COPY},          {20, Field::Q4, count_98(4)},   {21, Field::Q5, count_98(6)},
    {22, Field::Q6, count_98(7)},   {23, Field::Q7, count_998(7)},  {24, Field::Q8, count_998(7)},
    {25, Field::Q9, COPY},
    // game 2
    {26, Field::Q10, COPY},         {27, Field::Q11, count_98(4)},  {28, Field::Q12, count_98(6)},
    {29, Field::Q13, count_98(8)},  {30, Field::Q14, count_998(7)}, {31, Field::Q15, count_998(8)},
    {32, Field::Q16, COPY},
    // game 3
    {33, Field::Q17, COPY},         {34, Field::Q18, count_98(4)},  {35, Field::Q19, count_98(6)},
    {36, Field::Q20, count_98(7)},  {37, Field::Q21, count_998(6)}, {38, Field::Q22, count_998(7)},
    {39, Field::Q23, COPY},
    // game 4
    {40, Field::Q24, COPY},         {41, Field::Q25, count_98(5)},  {42, Field::Q26, count_98(6)},
    {43, Field::Q27, count_98(7)},  {44, Field::Q28, count_998(7)}, {45, Field::Q29, count_998(7)},
    {46, Field::Q30, COPY},
    // game 5
    {47, Field::Q31, COPY},         {48, Field::Q32, count_98(5)},  {49, Field::Q33, count_98(6)},
    {50, Field::Q34, count_98(8)},  {51, Field::Q35, count_998(7)}, {52, Field::Q36, count_998(8)},
    {53, Field::Q37, COPY},
    // game 6
    {54, Field::Q38, COPY},         {55, Field::Q39, count_98(5)},  {56, Field::Q40, count_98(6)},
    {57, Field::Q41, count_98(7)},  {58, Field::Q42, count_998(6)}, {59, Field::Q43, count_998(7)},
    {60, Field::Q44, COPY},
    // game 7
    {61, Field::Q45, COPY},         {62, Field::Q46, count_98(4)},  {63, Field::Q47, count_98(5)},
    {64, Field::Q48, count_998(7)}, {65, Field::Q49, count_998(7)}, {66, Field::Q50, count_998(6)},
    {67, Field::Q51, COPY},
    // game 8
    {68, Field::Q52, COPY},         {69, Field::Q53, count_98(5)},  {70, Field::Q54, count_98(6)},
    {71, Field::Q55, count_98(7)},  {72, Field::Q56, count_998(6)}, {73, Field::Q57, count_998(7)},
    {74, Field::Q58, COPY},
    // demographics
    {75, Field::Q59, COPY},         {76, Field::Q60, COPY},         {77, Field::Q61, COPY},
    {78, Field::Q62, COPY},         {79, Field::Q63, COPY},         {80, Field::Q64, COPY},
    {81, Field::Q65, COPY},         {82, Field::Q66, COPY},
    {84, Field::Q68, COPY},         {85, Field::Q69, CHILDREN},     {86, Field::Q70, COPY},
    {87, Field::Q71, COPY},         {88, Field::Q72, BIRTH_YEAR},   {89, Field::Q73, COPY},
    {90, Field::Q74, COPY},         {92, Field::GEND, COPY},
}};
// clang-format on

constexpr std::size_t COUNTY_COLUMN = 2;

// The table and the county column together write every field exactly once,
// in rising column order, and no column past the last one read.
constexpr bool column_table_is_sound() {
    std::array<int, FIELD_COUNT> writes{};
    writes[static_cast<std::size_t>(Field::Q67)] = 1;
    for (std::size_t i = 0; i < CSV_COLUMNS.size(); ++i) {
        const CsvColumn& c = CSV_COLUMNS[i];
        if (c.column <= COUNTY_COLUMN || c.column > CSV_COLUMNS_READ) return false;
        if (i > 0 && c.column <= CSV_COLUMNS[i - 1].column) return false;
        ++writes[static_cast<std::size_t>(c.field)];
        const bool counted =
            c.rule.kind == RecodeKind::count_98 || c.rule.kind == RecodeKind::count_998;
        if (counted && (c.rule.classes < 4 || c.rule.classes > 8)) return false;
    }
    for (int w : writes)
        if (w != 1) return false;
    return true;
}
static_assert(column_table_is_sound(), "every field written once, columns rising within 3 to 92");

// The class bounds of each ladder: class i + 1 takes values up to bounds[i].
constexpr std::array<std::uint32_t, 7> COUNT_BOUNDS{0, 4, 9, 19, 49, 99, 499};
constexpr std::array<std::uint32_t, 6> CHILDREN_BOUNDS{0, 1, 2, 3, 5, 7};
constexpr std::array<std::uint32_t, 5> BIRTH_YEAR_BOUNDS{1900, 1919, 1939, 1959, 1979};

template <std::size_t N> constexpr bool ascending(const std::array<std::uint32_t, N>& bounds) {
    for (std::size_t i = 1; i < N; ++i)
        if (bounds[i] <= bounds[i - 1]) return false;
    return true;
}
static_assert(ascending(COUNT_BOUNDS) && ascending(CHILDREN_BOUNDS) &&
              ascending(BIRTH_YEAR_BOUNDS));

// The class of v: 1 plus the number of the first classes - 1 bounds that v
// exceeds. With rising bounds this is the first class whose bound v does
// not exceed, and it needs no branch per bound.
template <std::size_t N>
constexpr std::uint32_t ladder(const std::array<std::uint32_t, N>& bounds, std::uint32_t classes,
                               std::uint32_t v) {
    std::uint32_t c = 1;
    for (std::uint32_t i = 0; i + 1 < classes && i < N; ++i) c += v > bounds[i] ? 1u : 0u;
    return c;
}

constexpr std::uint32_t recode(RecodeRule rule, std::int32_t value) {
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    // The kept values are tested with | rather than ||, so the common case
    // costs no branch.
    switch (rule.kind) {
    case RecodeKind::copy:
        return v;
    case RecodeKind::count_98:
        return ((value == -1) | (value == 98) | (value == 99))
                   ? v
                   : ladder(COUNT_BOUNDS, rule.classes, v);
    case RecodeKind::count_998:
        return ((value == -1) | (value == 998) | (value == 999))
                   ? v
                   : ladder(COUNT_BOUNDS, rule.classes, v);
    case RecodeKind::children:
        return ((value == -1) | (value == 99)) ? v : ladder(CHILDREN_BOUNDS, 7, v);
    case RecodeKind::birth_year:
        return ((value == -1) | (value == 1999)) ? v : ladder(BIRTH_YEAR_BOUNDS, 6, v);
    }
    return v;
}

constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The longest county name the table can hold; a longer text can never match.
constexpr std::size_t MAX_COUNTY_NAME = COUNTY_NAME_SIZE - 1;

// "Error: didn't find county: NAME!", and the line it is on when that is
// known; false when the stream cannot be written. Written byte for byte, so
// a name holding a NUL is shown whole.
bool report_missing_county(std::FILE* out, std::string_view name, std::uint64_t line) {
    std::string text = "Error: didn't find county: ";
    text += name;
    text += line == 0 ? std::string("!\n") : "! (line " + std::to_string(line) + ")\n";
    return os_write_text(out, text);
}

// find_county on a text that need not be NUL-terminated. A text that is
// too long for the table or holds a NUL equals no row.
unsigned lookup_county(std::string_view name) {
    if (name.size() > MAX_COUNTY_NAME || name.find('\0') != std::string_view::npos)
        return COUNTY_NOT_FOUND;
    char text[COUNTY_NAME_SIZE] = {};
    if (!name.empty()) std::memcpy(text, name.data(), name.size());
    return find_county(text);
}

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

// The field bits of every small value under one rule and field width,
// worked out at compile time by recode_value itself and cut to the width:
// a value below the table's size (every kept code and every class bound
// is) is recoded by one load.
template <RecodeRule R, std::uint32_t MASK> struct ClassTable {
    static constexpr std::size_t SIZE = R.kind == RecodeKind::birth_year ? 2048 : 1024;
    static constexpr std::array<std::uint16_t, SIZE> bits = [] {
        std::array<std::uint16_t, SIZE> t{};
        for (std::size_t v = 0; v < SIZE; ++v)
            t[v] = static_cast<std::uint16_t>(recode(R, static_cast<std::int32_t>(v)) & MASK);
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
[[gnu::always_inline]] inline void apply_column(const Line& line, std::uint32_t* words) {
    constexpr CsvColumn c = CSV_COLUMNS[I];
    const std::int32_t v = line.template value<c.column>();
    if constexpr (c.rule.kind == RecodeKind::copy) {
        put_field(words, c.field, static_cast<std::uint32_t>(v));
    } else {
        using Table = ClassTable<c.rule, field_mask(c.field)>;
        const auto u = static_cast<std::uint32_t>(v);
        if (u < Table::SIZE) [[likely]] {
            words[field_layout(c.field).word] |= std::uint32_t{Table::bits[u]}
                                                 << field_layout(c.field).first_bit;
        } else {
            put_field(words, c.field, recode(c.rule, v));
        }
    }
}

template <class Line, std::size_t... I>
[[gnu::flatten]] inline void apply_columns(const Line& line, std::uint32_t* words,
                                           std::index_sequence<I...>) {
    (apply_column<I>(line, words), ...);
}

// Recodes one line into `out`: the spare bits of `old` (which may be `out`)
// and the fields of the line. `Line` gives the text of each column 1 to 92
// and the value of each stored column, and looks the county up. Returns the
// county code, for the caller to report a name the table lacks.
template <class Line>
inline unsigned recode_columns(const Line& line, const RespondentRecord& old,
                               RespondentRecord& out) {
    std::uint32_t words[RECORD_WORDS];
    for (std::size_t w = 0; w < RECORD_WORDS; ++w) words[w] = old.words[w] & SPARE_BITS[w];
    const unsigned code = line.county();
    put_field(words, Field::Q67, code);
    apply_columns(line, words, std::make_index_sequence<CSV_COLUMNS.size()>{});
    std::memcpy(out.words, words, sizeof words);
    return code;
}

// The columns of a line given as texts, as recode_line takes them.
struct TextLine {
    const std::string_view* fields; // columns 1 to 92
    std::string_view text(std::size_t column) const { return fields[column - 1]; }
    template <std::size_t COLUMN> std::int32_t value() const { return csv_value(text(COLUMN)); }
    unsigned county() const { return lookup_county(text(COUNTY_COLUMN)); }
};

// ---- The import's own splitting and number reading ------------------------
//
// The import reads the file into one buffer with FRONT readable bytes
// before the data and BACK after it, and an LF always stands just after the
// data, so the scans below need no bounds tests: a block of 64 bytes can be
// loaded at any position up to that LF, a field's last four or eight bytes
// even at the very start, and sixteen bytes from the start of any field,
// including the empty missing columns of a short line, which lie in the 92
// bytes after it.
constexpr std::size_t FRONT = 16;
constexpr std::size_t BACK = 192;
static_assert(BACK >= 64 && BACK >= CSV_COLUMNS_READ + 16, "room for every read past the data");

// The split reads 64 bytes at a time and takes the first `step` of them,
// 56 or 64 (see split_line_with): the bits of the masks it takes.
constexpr std::uint64_t taken_bits(unsigned step) {
    return step >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << step) - 1;
}

// What the split finds in one line. Column c (1-based) spans from
// cut[c - 1] to cut[c] - 1, cut[0] being 0, so a comma at offset p gives
// the cut p + 1; the offsets are within the read buffer, so 32 bits hold
// them. Room is left after the 92 cuts for the rest of the block in which
// the 92nd comma stands, and the junk slots of the last eight written, so
// the split need not test for the end of the array.
struct LineCuts {
    static constexpr std::size_t SLOTS = CSV_COLUMNS_READ + 1 + 64 + 8;
    alignas(32) std::uint32_t cut[SLOTS];
    std::size_t fields; // the line's fields when at most 92, a number above 92 otherwise
    bool quote;         // a double quote may stand in the line
};

// The commas, LFs and double quotes of the 64 bytes at p, byte i as bit i.
struct BlockMasks {
    std::uint64_t commas;
    std::uint64_t line_ends;
    std::uint64_t quotes;
};

#if defined(QUORBEL_SSE2_SCAN)
// Sixteen bytes compared at once and their results gathered as bits.
inline BlockMasks block_masks(const char* p) {
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i quote = _mm_set1_epi8('"');
    BlockMasks m{0, 0, 0};
#pragma GCC unroll 4
    for (unsigned i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto c = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)));
        const auto l = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        const auto q = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
        m.commas |= std::uint64_t{c} << (16 * i);
        m.line_ends |= std::uint64_t{l} << (16 * i);
        m.quotes |= std::uint64_t{q} << (16 * i);
    }
    return m;
}
#else
// Portable: one byte at a time.
inline BlockMasks block_masks(const char* p) {
    BlockMasks m{0, 0, 0};
    for (unsigned i = 0; i < 64; ++i) {
        m.commas |= std::uint64_t{p[i] == ','} << i;
        m.line_ends |= std::uint64_t{p[i] == '\n'} << i;
        m.quotes |= std::uint64_t{p[i] == '"'} << i;
    }
    return m;
}
#endif

// The number of set bits of x, without the POPCNT instruction the x86-64
// baseline lacks (std::popcount would be a library call).
constexpr unsigned count_bits(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((x * 0x0101010101010101u) >> 56);
}

// Finds the end of the line at p and the cuts of its columns 1 to 92.
// `size` bytes from p, the last an LF, are the rest of the read data and
// its closing LF. Returns the offset of the first LF: the end of the line,
// or of the data when the line runs on past the read. The text of the line
// is what stands before the LF and before a CR just before it; columns it
// lacks are empty, commas after the 92nd are ignored. `cuts.fields`
// receives the number of fields of the line when it is at most 92, and a
// number above 92 otherwise; `cuts.quote` whether a double quote stands in
// the line (or in the part after the 92nd comma, which is not looked at).
//
// `Blocks` gives the bytes of a block taken (STEP), the masks of a block
// (masks), the number of set bits of a word (count) and the writing of a
// block's cuts (put): the build's own, or with AVX2, POPCNT and BMI.
template <class Blocks>
inline std::size_t split_line_with(const char* p, std::size_t size, LineCuts& cuts) {
    constexpr unsigned STEP = Blocks::STEP;
    constexpr std::uint64_t TAKEN = taken_bits(STEP);
    std::uint32_t* const cut = cuts.cut;
    std::size_t n = 1; // the next cut to fill
    cut[0] = 0;
    std::uint64_t quotes = 0;
    std::size_t at = 0;
    std::size_t lf;
    for (;; at += STEP) {
        const BlockMasks m = Blocks::masks(p + at);
        const std::uint64_t ends = m.line_ends & TAKEN;
        // Bits below the first LF, or all bits if the block holds none.
        const std::uint64_t in_line = TAKEN & ((ends & (0 - ends)) - 1);
        const std::uint64_t commas = m.commas & in_line;
        quotes |= m.quotes & in_line;
        Blocks::put(&cut[n], commas, static_cast<std::uint32_t>(at + 1));
        n += Blocks::count(commas);
        if (ends != 0) {
            lf = at + static_cast<unsigned>(__builtin_ctzll(ends));
            break;
        }
        if (n > CSV_COLUMNS_READ) {
            // Every stored column is cut; the rest of the line only has
            // to be skipped.
            const void* q = std::memchr(p + at + STEP, '\n', size - at - STEP);
            lf = static_cast<std::size_t>(static_cast<const char*>(q) - p);
            quotes = 1;
            break;
        }
    }
    cuts.fields = n;
    cuts.quote = quotes != 0;
    if (n <= CSV_COLUMNS_READ) {
        const std::size_t length = lf - (lf > 0 && p[lf - 1] == '\r');
        cut[n++] = static_cast<std::uint32_t>(length + 1);
        // Missing columns are empty texts just after the line: still inside
        // the buffer's BACK bytes, so the reads of their bytes stay in it.
        for (; n <= CSV_COLUMNS_READ; ++n) cut[n] = cut[n - 1] + 1;
    }
    return lf;
}

struct BuildBlocks {
    // 64 bytes are read but only the first 56 taken: the top eight bits of
    // the comma mask are set instead, as stand-in commas (see put).
    static constexpr unsigned STEP = 56;
    static BlockMasks masks(const char* p) { return block_masks(p); }
    static unsigned count(std::uint64_t x) { return count_bits(x); }

    // The cuts of the block's `commas` from `out` on, `base` being the cut
    // of a comma at the block's first byte. They are written eight at a
    // time, without a test per comma: a loop that ends after a
    // data-dependent number of commas costs a mispredicted branch per
    // block. When the real commas run out within the eight, the stand-ins
    // give the remaining slots junk that later cuts overwrite, and the
    // lowest set bit is never taken of zero.
    static void put(std::uint32_t* out, std::uint64_t commas, std::uint32_t base) {
        constexpr std::uint64_t TAKEN = taken_bits(STEP);
        commas |= ~TAKEN;
        while ((commas & TAKEN) != 0) {
#pragma GCC unroll 8
            for (unsigned k = 0; k < 8; ++k) {
                out[k] = base + static_cast<unsigned>(__builtin_ctzll(commas));
                commas &= commas - 1;
            }
            out += 8;
        }
    }
};

using SplitLineFn = std::size_t (*)(const char* p, std::size_t size, LineCuts& cuts);

std::size_t split_line(const char* p, std::size_t size, LineCuts& cuts) {
    return split_line_with<BuildBlocks>(p, size, cuts);
}

#if defined(QUORBEL_AVX2_IMPORT)
// The offsets of the set bits of each byte value, lowest first, the rest
// of the eight bytes 0.
constexpr std::array<std::array<std::uint8_t, 8>, 256> BIT_OFFSETS = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned b = 0; b < 8; ++b)
            if (m >> b & 1u) t[m][k++] = static_cast<std::uint8_t>(b);
    }
    return t;
}();

// Thirty-two bytes compared at once, all 64 bytes of a block taken, and
// the cuts written from a table, eight bytes of the block at a time.
struct Avx2Blocks {
    static constexpr unsigned STEP = 64;
    [[gnu::target("avx2")]] static BlockMasks masks(const char* p) {
        const __m256i comma = _mm256_set1_epi8(',');
        const __m256i lf = _mm256_set1_epi8('\n');
        const __m256i quote = _mm256_set1_epi8('"');
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return {bits(_mm256_cmpeq_epi8(a, comma)) | bits(_mm256_cmpeq_epi8(b, comma)) << 32,
                bits(_mm256_cmpeq_epi8(a, lf)) | bits(_mm256_cmpeq_epi8(b, lf)) << 32,
                bits(_mm256_cmpeq_epi8(a, quote)) | bits(_mm256_cmpeq_epi8(b, quote)) << 32};
    }
    [[gnu::target("avx2")]] static std::uint64_t bits(__m256i m) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
    }
    [[gnu::target("popcnt")]] static unsigned count(std::uint64_t x) {
        return static_cast<unsigned>(__builtin_popcountll(x));
    }

    // Each eight bytes of the block: the offsets of their commas from the
    // table, widened to 32 bits, plus the cut of the eight's first byte,
    // stored as eight cuts at once; the next eight start after the real
    // ones. The slots past them get junk that later cuts overwrite. No
    // branch depends on the commas.
    [[gnu::target("avx2,popcnt")]] static void put(std::uint32_t* out, std::uint64_t commas,
                                                   std::uint32_t base) {
        __m256i cut = _mm256_set1_epi32(static_cast<int>(base));
        const __m256i eight = _mm256_set1_epi32(8);
#pragma GCC unroll 8
        for (unsigned j = 0; j < 8; ++j) {
            const auto m = static_cast<unsigned>(commas >> (8 * j)) & 0xFFu;
            const __m256i offsets = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(BIT_OFFSETS[m].data())));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi32(offsets, cut));
            out += __builtin_popcount(m);
            cut = _mm256_add_epi32(cut, eight);
        }
    }
};

// The same split with every call inlined, so that the block masks, the
// counts and the cuts take the wider instructions.
[[gnu::target("avx2,popcnt,bmi"), gnu::flatten]] std::size_t
split_line_avx2(const char* p, std::size_t size, LineCuts& cuts) {
    return split_line_with<Avx2Blocks>(p, size, cuts);
}
#endif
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

// The import's scratch state, kept from one import to the next so an
// import allocates nothing once the program has made one.
//
// The store being built: the import fills it and copies it into the record
// store only once the whole file has been read, so a refused or unreadable
// file leaves the store as it was.
RespondentRecord import_slots[MAX_RECORDS];

// The data part of the read buffer: a whole survey of 5000 respondents
// fits in one read. Its size is fixed: a line the read cut is moved to the
// front and the rest of the file read after it, and a longest line always
// fits.
constexpr std::size_t READ_CHUNK = 2 * 1024 * 1024;
static_assert(READ_CHUNK + BACK < std::size_t{1} << 31, "a cut fits 32 bits");
std::vector<char> read_buffer;
CountyIndex county_index;

// A line of the read buffer with its cuts, as the import recodes it.
struct SplitLine {
    const char* p;
    const LineCuts& cuts;

    std::string_view text(std::size_t column) const {
        return {p + cuts.cut[column - 1], std::size_t{cuts.cut[column] - 1 - cuts.cut[column - 1]}};
    }

    unsigned county() const {
        const std::string_view name = text(COUNTY_COLUMN);
        return county_index.find(name.data(), name.size()); // BACK bytes follow any field
    }

    // csv_value of a column. A field of up to eight plain digits, almost
    // every field of a survey, is read as one word ending at the field's
    // last byte, so the digits stand at the top and the bytes before the
    // field are simply masked off; a field of four or fewer, most of them,
    // takes the cheaper 32-bit form. Anything else goes to csv_value.
    template <std::size_t COLUMN> std::int32_t value() const { return value(COLUMN); }
    std::int32_t value(std::size_t column) const {
        const std::size_t stop = cuts.cut[column] - 1;
        const std::size_t span =
            cuts.cut[column] - cuts.cut[column - 1]; // the length and its comma
        // Digits become their values 0 to 9; any other byte of the field
        // becomes 10 or more, so adding 0x76 sets its high bit (or it had
        // the high bit already).
        if (span <= 5) [[likely]] {
            const std::uint32_t d = (load4(p + stop - 4) ^ (ONES_4 * '0')) & KEEP_4[span];
            if ((((d + ONES_4 * 0x76) | d) & (ONES_4 * 0x80)) == 0) [[likely]]
                return static_cast<std::int32_t>(digits_4(d));
        } else if (span <= 9) {
            const std::uint64_t d = (load8(p + stop - 8) ^ (ONES_8 * '0')) & KEEP_8[span];
            if ((((d + ONES_8 * 0x76) | d) & (ONES_8 * 0x80)) == 0) [[likely]]
                return static_cast<std::int32_t>(digits_8(d));
        }
        return csv_value(text(column));
    }
};

// Recodes a split line into `out`, keeping the spare bits of `old`; returns
// the county code, for the caller to report a name the table lacks.
using RecodeSplitLine = unsigned (*)(const char* p, const LineCuts& cuts,
                                     const RespondentRecord& old, RespondentRecord& out);

unsigned recode_split_line(const char* p, const LineCuts& cuts, const RespondentRecord& old,
                           RespondentRecord& out) {
    return recode_columns(SplitLine{p, cuts}, old, out);
}

#if defined(QUORBEL_AVX2_IMPORT)
// ---- Eight fields at a time (AVX2) -----------------------------------------
//
// The 74 stored columns in table order, as ten groups of eight lanes (the
// last group has two). Each lane reads the four bytes that end at its
// field's last byte, keeps as many of them as the field is long,
// checks that they are digits and turns them into the value with two
// multiply-adds; a recoded column then finds its class by comparing the
// value with its ladder's bounds, all lanes at once, unless the value is
// one its rule keeps; and every lane shifts its bits to the field's place.
// A field that is longer than four bytes or holds anything but digits (a
// VOID, a sign, a space) is read again the one-by-one way, so every field
// gets the very bits the one-by-one reading gives it.
constexpr std::size_t STORED_COLUMNS = CSV_COLUMNS.size();
constexpr std::size_t LANES = 8;
constexpr std::size_t GROUPS = (STORED_COLUMNS + LANES - 1) / LANES;

constexpr std::size_t MAX_BOUNDS = COUNT_BOUNDS.size();
static_assert(CHILDREN_BOUNDS.size() <= MAX_BOUNDS && BIRTH_YEAR_BOUNDS.size() <= MAX_BOUNDS);

// What each lane needs to know of its column. Lanes past the last column
// read the last column again and are thrown away.
struct LaneTables {
    alignas(32) std::int32_t end_cut[GROUPS * LANES];   // cut index after the field
    alignas(32) std::int32_t start_cut[GROUPS * LANES]; // cut index of the field's start
    alignas(32) std::uint32_t mask[GROUPS * LANES];     // the field's width
    alignas(32) std::uint32_t shift[GROUPS * LANES];    // its first bit
    // A recoded column's class is 1 plus the number of its bounds the value
    // exceeds; a lane has MAX_BOUNDS of them, the unused ones (and all of a
    // copied column's) INT32_MAX, which no value exceeds. The values its
    // rule keeps as they are: two (the same one twice for a rule of one),
    // -1 for a copied column, which keeps every value.
    alignas(32) std::int32_t bound[MAX_BOUNDS][GROUPS * LANES];
    alignas(32) std::int32_t kept_a[GROUPS * LANES];
    alignas(32) std::int32_t kept_b[GROUPS * LANES];
    alignas(32) std::int32_t copied[GROUPS * LANES]; // all ones for a copied column
    std::uint8_t word[STORED_COLUMNS];               // its record word
    bool consecutive[GROUPS];                        // the group's columns follow one another
    bool recoded[GROUPS];                            // some lane of the group is a recoded column
    bool bound_used[MAX_BOUNDS][GROUPS];             // some lane of the group has bound k
    std::uint8_t live[GROUPS];                       // the lanes that hold a column
};

constexpr LaneTables make_lane_tables() {
    LaneTables t{};
    for (std::size_t i = 0; i < GROUPS * LANES; ++i) {
        const CsvColumn& c = CSV_COLUMNS[i < STORED_COLUMNS ? i : STORED_COLUMNS - 1];
        t.end_cut[i] = c.column;
        t.start_cut[i] = c.column - 1;
        t.mask[i] = field_mask(c.field);
        t.shift[i] = field_layout(c.field).first_bit;
        for (auto& b : t.bound) b[i] = INT32_MAX;
        const auto set_bounds = [&](const auto& bounds, std::size_t used) {
            for (std::size_t k = 0; k < used && k < bounds.size(); ++k)
                t.bound[k][i] = static_cast<std::int32_t>(bounds[k]);
        };
        t.kept_a[i] = t.kept_b[i] = -1;
        switch (c.rule.kind) {
        case RecodeKind::copy:
            t.copied[i] = -1;
            break;
        case RecodeKind::count_98:
            set_bounds(COUNT_BOUNDS, c.rule.classes - 1u);
            t.kept_a[i] = 98;
            t.kept_b[i] = 99;
            break;
        case RecodeKind::count_998:
            set_bounds(COUNT_BOUNDS, c.rule.classes - 1u);
            t.kept_a[i] = 998;
            t.kept_b[i] = 999;
            break;
        case RecodeKind::children:
            set_bounds(CHILDREN_BOUNDS, 6);
            t.kept_a[i] = t.kept_b[i] = 99;
            break;
        case RecodeKind::birth_year:
            set_bounds(BIRTH_YEAR_BOUNDS, 5);
            t.kept_a[i] = t.kept_b[i] = 1999;
            break;
        }
        if (i < STORED_COLUMNS) t.word[i] = field_layout(c.field).word;
    }
    for (std::size_t g = 0; g < GROUPS; ++g) {
        t.consecutive[g] = true;
        for (std::size_t k = 0; k < LANES; ++k) {
            const std::size_t i = g * LANES + k;
            if (k > 0 && t.end_cut[i] != t.end_cut[i - 1] + 1) t.consecutive[g] = false;
            if (i < STORED_COLUMNS) {
                t.live[g] = static_cast<std::uint8_t>(t.live[g] | 1u << k);
                if (t.copied[i] == 0) t.recoded[g] = true;
                for (std::size_t b = 0; b < MAX_BOUNDS; ++b)
                    if (t.bound[b][i] != INT32_MAX) t.bound_used[b][g] = true;
            }
        }
    }
    return t;
}
constexpr LaneTables LANE = make_lane_tables();

[[gnu::target("avx2")]] inline __m256i lanes_of(const std::int32_t* a) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
}
[[gnu::target("avx2")]] inline __m256i lanes_of(const std::uint32_t* a) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
}

// Each column's bits into its record word, the words known at compile time
// so that they can stay in registers.
template <std::size_t... I>
[[gnu::always_inline]] inline void or_into_words(std::uint32_t* words, const std::uint32_t* bits,
                                                 std::index_sequence<I...>) {
    ((words[LANE.word[I]] |= bits[I]), ...);
}

// One line as the groups read it: its bytes, its cuts, and the bits of
// each column as they are worked out.
struct WideLine {
    const char* p;
    const LineCuts& cuts;
    const SplitLine& line;
    std::uint32_t* bits;
};

// The four bytes that end at the last byte of each lane's field: the end
// cut is one past the field's comma, so they start five bytes before it.
template <std::size_t AT, std::size_t... K>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i
field_windows(const WideLine& l, std::index_sequence<K...>) {
    const char* const before = l.p - 5;
    return _mm256_setr_epi32(static_cast<int>(load4(before + l.cuts.cut[LANE.end_cut[AT + K]]))...);
}

// Eight consecutive cuts from `first` on, or the cuts `index` names for a
// group whose columns do not follow one another.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i lanes_from(const std::uint32_t* a,
                                                                      std::size_t first) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + first));
}
template <std::size_t AT, std::size_t... K>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i
lanes_at(const std::uint32_t* a, const std::int32_t* index, std::index_sequence<K...>) {
    return _mm256_setr_epi32(static_cast<int>(a[index[AT + K]])...);
}

// Minus one in each lane whose value exceeds its bound k (a comparison
// gives -1 where true), or nothing where no lane of the group has that bound.
template <std::size_t G, std::size_t K>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i over_bound(__m256i value) {
    if constexpr (LANE.bound_used[K][G])
        return _mm256_cmpgt_epi32(value, lanes_of(LANE.bound[K] + G * LANES));
    else
        return _mm256_setzero_si256();
}

// 1 plus the number of its lane's bounds each value exceeds.
template <std::size_t G, std::size_t... K>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i classes_of(__m256i value,
                                                                      std::index_sequence<K...>) {
    __m256i classes = _mm256_set1_epi32(1);
    ((classes = _mm256_sub_epi32(classes, over_bound<G, K>(value))), ...);
    return classes;
}

template <std::size_t G>
[[gnu::target("avx2"), gnu::always_inline]] inline void recode_group(const WideLine& l) {
    constexpr std::size_t AT = G * LANES;
    constexpr auto lanes = std::make_index_sequence<LANES>{};
    __m256i end, start;
    if constexpr (LANE.consecutive[G]) {
        end = lanes_from(l.cuts.cut, LANE.end_cut[AT]);
        start = lanes_from(l.cuts.cut, LANE.start_cut[AT]);
    } else {
        end = lanes_at<AT>(l.cuts.cut, LANE.end_cut, lanes);
        start = lanes_at<AT>(l.cuts.cut, LANE.start_cut, lanes);
    }
    const __m256i window = field_windows<AT>(l, lanes);
    const __m256i span = _mm256_sub_epi32(end, start); // the length and its comma
    // The field's own bytes: the top span - 1 of the four (none for an empty
    // field; a longer one is read again below).
    const __m256i keep = _mm256_sllv_epi32(
        _mm256_set1_epi32(-1), _mm256_sub_epi32(_mm256_set1_epi32(40), _mm256_slli_epi32(span, 3)));
    const __m256i d = _mm256_and_si256(_mm256_xor_si256(window, _mm256_set1_epi8('0')), keep);
    // A byte other than a digit becomes 10 or more: adding 0x76 sets its
    // high bit, or it had it already.
    const __m256i not_digit =
        _mm256_and_si256(_mm256_or_si256(_mm256_add_epi8(d, _mm256_set1_epi8(0x76)), d),
                         _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i fast = _mm256_andnot_si256(_mm256_cmpgt_epi32(span, _mm256_set1_epi32(5)),
                                             _mm256_cmpeq_epi32(not_digit, _mm256_setzero_si256()));
    // Digit pairs (10 a + b), then the two pairs (100 ab + cd).
    const __m256i value = _mm256_madd_epi16(_mm256_maddubs_epi16(d, _mm256_set1_epi16(0x010A)),
                                            _mm256_set1_epi32(0x00010064));
    __m256i code = value;
    if constexpr (LANE.recoded[G]) {
        const __m256i classes = classes_of<G>(value, std::make_index_sequence<MAX_BOUNDS>{});
        const __m256i kept =
            _mm256_or_si256(lanes_of(LANE.copied + AT),
                            _mm256_or_si256(_mm256_cmpeq_epi32(value, lanes_of(LANE.kept_a + AT)),
                                            _mm256_cmpeq_epi32(value, lanes_of(LANE.kept_b + AT))));
        code = _mm256_blendv_epi8(classes, value, kept);
    }
    const __m256i field = _mm256_and_si256(code, lanes_of(LANE.mask + AT));
    _mm256_store_si256(reinterpret_cast<__m256i*>(l.bits + AT),
                       _mm256_sllv_epi32(field, lanes_of(LANE.shift + AT)));
    unsigned slow =
        ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(fast))) & LANE.live[G];
    while (slow != 0) [[unlikely]] {
            const std::size_t i = AT + static_cast<unsigned>(__builtin_ctz(slow));
            const CsvColumn& c = CSV_COLUMNS[i];
            const std::int32_t v = l.line.value(c.column);
            l.bits[i] = (recode(c.rule, v) & field_mask(c.field))
                        << field_layout(c.field).first_bit;
            slow &= slow - 1;
        }
}

template <std::size_t... G>
[[gnu::target("avx2"), gnu::always_inline]] inline void recode_groups(const WideLine& l,
                                                                      std::index_sequence<G...>) {
    (recode_group<G>(l), ...);
}

[[gnu::target("avx2")]] unsigned recode_split_line_avx2(const char* p, const LineCuts& cuts,
                                                        const RespondentRecord& old,
                                                        RespondentRecord& out) {
    // Eight lanes from the first column of a group on stay inside the arrays.
    static_assert(CSV_COLUMNS_READ + 1 <= LineCuts::SLOTS - LANES);
    const SplitLine line{p, cuts};
    std::uint32_t words[RECORD_WORDS];
    for (std::size_t w = 0; w < RECORD_WORDS; ++w) words[w] = old.words[w] & SPARE_BITS[w];
    const unsigned code = line.county();
    put_field(words, Field::Q67, code);

    alignas(32) std::uint32_t bits[GROUPS * LANES];
    recode_groups(WideLine{p, cuts, line, bits}, std::make_index_sequence<GROUPS>{});
    or_into_words(words, bits, std::make_index_sequence<STORED_COLUMNS>{});
    std::memcpy(out.words, words, sizeof words);
    return code;
}
#endif

// The way this processor splits and recodes lines.
struct LineReader {
    SplitLineFn split = split_line;
    RecodeSplitLine recode = recode_split_line;
};

LineReader pick_line_reader() {
#if defined(QUORBEL_AVX2_IMPORT)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
        __builtin_cpu_supports("bmi")) {
        return {split_line_avx2, recode_split_line_avx2};
    }
#endif
    return {};
}

// ---- Reading the file ------------------------------------------------------

// Where an import's bytes come from: the open file, or bytes in memory (the
// fuzz target and the tests that read in small pieces).
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `room` bytes to `to` and returns how many; `eof` is set
    // once nothing is left. False, with errno set, when reading fails.
    virtual bool read(char* to, std::size_t room, std::size_t& got, bool& eof) = 0;
};

class FileSource final : public ByteSource {
  public:
    explicit FileSource(std::FILE* f) : f_(f) {}
    bool read(char* to, std::size_t room, std::size_t& got, bool& eof) override {
        errno = 0;
        got = std::fread(to, 1, room, f_);
        if (got < room) {
            if (std::ferror(f_)) return false;
            eof = std::feof(f_) != 0;
        }
        return true;
    }

  private:
    std::FILE* f_;
};

class MemorySource final : public ByteSource {
  public:
    MemorySource(std::string_view bytes, std::size_t piece) : rest_(bytes), piece_(piece) {}
    bool read(char* to, std::size_t room, std::size_t& got, bool& eof) override {
        got = std::min({room, rest_.size(), piece_ == 0 ? rest_.size() : piece_});
        std::memcpy(to, rest_.data(), got);
        rest_.remove_prefix(got);
        eof = rest_.empty();
        return true;
    }

  private:
    std::string_view rest_;
    std::size_t piece_;
};

// Every line of at most CSV_LINE_MAX bytes, its line end (CR LF) and
// whatever follows it in the read fit the buffer whole, so a line never has
// to be read in pieces and the buffer never grows.
static_assert(READ_CHUNK > CSV_LINE_MAX + 2, "a longest line fits the read buffer");

// Whether a field of the line's text starts with a double quote: quoted
// survey fields would need a parser the survey's export never called for,
// and read as plain text a quoted comma would shift every later column.
bool has_quoted_field(const char* p, std::size_t n) {
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '"', n - (q - p)))); ++q) {
        if (q == p || q[-1] == ',') return true;
    }
    return false;
}

std::size_t count_fields(const char* p, std::size_t n) {
    return 1 + static_cast<std::size_t>(std::count(p, p + n, ','));
}

// One line of the program's export: exactly its 75 fields, each a decimal
// code (digits only) that fits the column's field, into `out` with the
// spare bits of `old`. On a line that is not that, false with the status
// naming the field count or the column.
bool read_export_line(const char* p, std::size_t n, const RespondentRecord& old,
                      RespondentRecord& out, FileStatus& status) {
    const std::size_t fields = count_fields(p, n);
    if (fields != CSV_EXPORT_COLUMNS.size()) {
        status.error = FileError::bad_export_line;
        status.fields = fields;
        return false;
    }
    std::uint32_t words[RECORD_WORDS];
    for (std::size_t w = 0; w < RECORD_WORDS; ++w) words[w] = old.words[w] & SPARE_BITS[w];
    const char* q = p;
    for (const Field f : CSV_EXPORT_COLUMNS) {
        const char* start = q;
        std::uint32_t value = 0;
        bool fits = true;
        for (; q != p + n && *q >= '0' && *q <= '9'; ++q) {
            value = value * 10u + static_cast<std::uint32_t>(*q - '0');
            if (value > field_mask(f)) fits = false; // checked per digit: no wrap
        }
        const bool ends = q == p + n || *q == ',';
        if (q == start || !ends || !fits) {
            status.error = FileError::bad_export_line;
            status.name = field_layout(f).name;
            return false;
        }
        put_field(words, f, value);
        if (q != p + n) ++q; // the comma
    }
    std::memcpy(out.words, words, sizeof words);
    return true;
}

// The import of one file into import_slots, then into the store.
class Import {
  public:
    Import(ByteSource& source, ImportReport& report) : source_(source), report_(report) {}

    FileStatus run();

  private:
    FileStatus refuse(FileError e, std::uint64_t line = 0) {
        FileStatus s;
        s.error = e;
        s.line = line;
        return s;
    }
    void note_wide_or_short(std::size_t fields);
    void note_missing_county(std::string_view name);

    ByteSource& source_;
    ImportReport& report_;
    std::uint64_t line_ = 1; // the number of the line being read, the header being 1
};

void Import::note_missing_county(std::string_view name) {
    ++report_.counties_not_found;
    if (report_.first_county_line == 0) report_.first_county_line = line_;
    if (report_.diagnostics != nullptr && !report_missing_county(report_.diagnostics, name, line_))
        report_.diagnostics_failed = true;
}

void Import::note_wide_or_short(std::size_t fields) {
    ++report_.lines_off_width;
    if (report_.first_line_off_width == 0) report_.first_line_off_width = line_;
    if (report_.diagnostics != nullptr &&
        !os_print(report_.diagnostics, "Warning: line %llu has %zu fields, not %zu\n",
                  static_cast<unsigned long long>(line_), fields, CSV_COLUMNS_READ))
        report_.diagnostics_failed = true;
}

FileStatus Import::run() {
    // The buffer holds whole lines: a line cut by the end of a read is moved
    // to the front and completed by the next read.
    std::vector<char>& buffer = read_buffer;
    if (buffer.size() < FRONT + READ_CHUNK + BACK) buffer.assign(FRONT + READ_CHUNK + BACK, '\0');
    char* const data = buffer.data() + FRONT;
    std::size_t begin = 0; // first byte not yet consumed
    std::size_t end = 0;   // one past the last byte read; data[end] is always an LF
    data[end] = '\n';
    bool at_eof = false;
    bool any_bytes = false;
    constexpr std::size_t NONE = ~std::size_t{0};
    std::size_t nul_at = NONE; // where the first NUL of the data stands
    bool header_read = false;
    std::size_t count = 0;
    LineCuts cuts;
    county_index.build();
    const LineReader reader = pick_line_reader();

    for (;;) {
        const char* line = data + begin;
        const std::size_t size = end - begin + 1; // the rest of the data and its closing LF
        std::size_t lf;                           // offset of the line's LF from `line`
        const bool split = header_read && !report_.export_file;
        if (split) {
            lf = reader.split(line, size, cuts);
        } else {
            lf = static_cast<std::size_t>(static_cast<const char*>(std::memchr(line, '\n', size)) -
                                          line);
        }
        const bool runs_to_end = begin + lf == end; // no LF of the file's own after it
        if (runs_to_end && !at_eof) {
            // The line may go on in the file. One already longer than any
            // line may be is refused without reading the rest of it.
            if (end - begin > CSV_LINE_MAX + 1) return refuse(FileError::line_too_long, line_);
            if (begin > 0) {
                std::memmove(data, data + begin, end - begin);
                end -= begin;
                if (nul_at != NONE) nul_at -= begin;
                begin = 0;
            }
            const std::size_t room = READ_CHUNK - end;
            std::size_t got = 0;
            if (!source_.read(data + end, room, got, at_eof))
                return failure_from_errno(FileError::read_failed);
            if (nul_at == NONE) {
                // Told when its line is reached, so that a fault of an earlier
                // line is told first however the reads fall.
                if (const void* nul = std::memchr(data + end, '\0', got))
                    nul_at = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
            }
            any_bytes = any_bytes || got > 0;
            end += got;
            data[end] = '\n';
            continue;
        }
        if (!any_bytes) return refuse(FileError::empty_file);

        // A CR just before the line end belongs to the line end.
        const std::size_t length = lf - (lf > 0 && line[lf - 1] == '\r' ? 1u : 0u);
        if (length > CSV_LINE_MAX) return refuse(FileError::line_too_long, line_);
        // UTF-16 text or a binary file. No line before this one holds the NUL.
        if (nul_at <= begin + lf) return refuse(FileError::nul_bytes, line_);
        if (!header_read) {
            // A CR inside the first line: the file's lines end in CR alone,
            // so it is one line, the header, and would give no record.
            if (std::memchr(line, '\r', length) != nullptr) return refuse(FileError::cr_line_ends);
            report_.export_file = std::string_view(line, length) == CSV_EXPORT_HEADER;
            header_read = true;
        } else if (length > 0) {
            if (count == MAX_RECORDS) return refuse(FileError::too_many_records);
            // The split saw every double quote of the line, if any.
            if ((!split || cuts.quote) && has_quoted_field(line, length))
                return refuse(FileError::quoted_field, line_);
            // The slot's spare bits are kept.
            if (report_.export_file) {
                FileStatus bad = refuse(FileError::none, line_);
                if (!read_export_line(line, length, record_store.records[count],
                                      import_slots[count], bad))
                    return bad;
            } else {
                if (cuts.fields != CSV_COLUMNS_READ) {
                    note_wide_or_short(cuts.fields < CSV_COLUMNS_READ ? cuts.fields
                                                                      : count_fields(line, length));
                }
                if (reader.recode(line, cuts, record_store.records[count], import_slots[count]) ==
                    COUNTY_NOT_FOUND)
                    note_missing_county(SplitLine{line, cuts}.text(COUNTY_COLUMN));
            }
            ++count;
        }
        if (runs_to_end) break; // the last line, without a line end
        begin += lf + 1;
        ++line_;
    }

    std::memcpy(record_store.records, import_slots, count * sizeof(RespondentRecord));
    record_store.record_count = static_cast<std::uint32_t>(count);
    report_.records = static_cast<std::uint32_t>(count);
    return {};
}

bool finish(const FileStatus& s, FileStatus* status) {
    if (status != nullptr) *status = s;
    return s.ok();
}

// Runs the import, turning a failure to get the read buffer into a read
// failure. The store is only written once the file is read, so a refusal
// at any point leaves it as it was.
bool run_import(ByteSource& source, FileStatus* status, ImportReport* report) {
    ImportReport own;
    ImportReport& r = report != nullptr ? *report : own;
    const ImportReport settings = r;
    r = ImportReport{};
    r.diagnostics = settings.diagnostics;
    try {
        return finish(Import(source, r).run(), status);
    } catch (const std::bad_alloc&) {
        std::vector<char>().swap(read_buffer);
        FileStatus s;
        s.error = FileError::read_failed;
        s.cause = ENOMEM;
        return finish(s, status);
    }
}

} // namespace

std::int32_t csv_value(std::string_view text) {
    if (text == "VOID") return -1;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && is_space(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // As the Windows C library's atoi reads it: a number beyond the range
    // of int gives the nearest end of the range.
    constexpr std::uint64_t LIMIT = std::uint64_t{1} << 31; // INT_MAX + 1, the magnitude of INT_MIN
    std::uint64_t v = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10u + static_cast<std::uint64_t>(*p - '0');
        if (v > LIMIT) v = LIMIT; // kept small, so more digits cannot overflow
    }
    if (negative) return v >= LIMIT ? INT32_MIN : -static_cast<std::int32_t>(v);
    return v >= LIMIT ? INT32_MAX : static_cast<std::int32_t>(v);
}

std::uint32_t recode_value(RecodeRule rule, std::int32_t value) {
    return recode(rule, value);
}

void recode_line(std::span<const std::string_view> fields, RespondentRecord& record) {
    // Columns the line lacks are empty texts, never null views.
    std::array<std::string_view, CSV_COLUMNS_READ> columns;
    columns.fill(std::string_view(""));
    for (std::size_t i = 0; i < columns.size() && i < fields.size(); ++i) columns[i] = fields[i];
    const TextLine line{columns.data()};
    if (recode_columns(line, record, record) == COUNTY_NOT_FOUND)
        report_missing_county(stdout, line.text(COUNTY_COLUMN), 0);
}

bool import_csv_file(const std::string& path, FileStatus* status, ImportReport* report) {
    InputFile in = os_open_input(path);
    if (!in.file) {
        FileStatus s;
        s.error = in.cause != 0 ? FileError::cannot_open : FileError::not_regular;
        s.cause = in.cause;
        s.kind = in.kind;
        return finish(s, status);
    }
    FileSource source(in.file.get());
    return run_import(source, status, report);
}

bool import_csv_bytes(std::string_view bytes, FileStatus* status, ImportReport* report,
                      std::size_t piece) {
    MemorySource source(bytes, piece);
    return run_import(source, status, report);
}

} // namespace quorbel
