#include "survey/csv_import.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

void report_missing_county(std::string_view name) {
    // Written byte for byte, so a name holding a NUL is shown whole.
    std::fputs("Error: didn't find county: ", stdout);
    std::fwrite(name.data(), 1, name.size(), stdout);
    std::fputs("!\n", stdout);
}

// find_county on a text that need not be NUL-terminated. A text that is
// too long for the table or holds a NUL equals no row.
unsigned lookup_county(std::string_view name) {
    if (name.size() > MAX_COUNTY_NAME || name.find('\0') != std::string_view::npos)
        return COUNTY_NOT_FOUND;
    char text[COUNTY_NAME_SIZE];
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    return find_county(text);
}

// The answers of one import: a survey file names the same few hundred
// counties over and over, so each distinct name is looked up once.
// Open addressing on a fixed table; when it fills up, the lookup is simply
// made every time.
class CountyMemo {
  public:
    // Forgets the answers of the last import.
    void start() {
        if (++generation_ == 0) { // wrapped: clear for real
            for (Slot& s : slots_) s.generation = 0;
            generation_ = 1;
        }
        filled_ = 0;
    }

    unsigned find(std::string_view name) {
        if (name.size() > MAX_COUNTY_NAME) return COUNTY_NOT_FOUND;
        std::uint32_t h = 2166136261u; // FNV-1a
        for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        for (std::size_t probe = 0; probe < SLOTS; ++probe) {
            Slot& s = slots_[(h + probe) & (SLOTS - 1)];
            if (s.generation != generation_) {
                if (filled_ + 1 >= SLOTS / 2) return lookup_county(name);
                s.generation = generation_;
                s.length = static_cast<std::uint8_t>(name.size());
                std::memcpy(s.name, name.data(), name.size());
                s.code = static_cast<std::uint16_t>(lookup_county(name));
                ++filled_;
                return s.code;
            }
            if (s.length == name.size() && std::memcmp(s.name, name.data(), name.size()) == 0)
                return s.code;
        }
        return lookup_county(name);
    }

  private:
    static constexpr std::size_t SLOTS = 1024; // a power of two, four times the table
    struct Slot {
        char name[MAX_COUNTY_NAME];
        std::uint8_t length;
        std::uint16_t code;
        std::uint32_t generation; // the slot is in use when this is the memo's
    };
    Slot slots_[SLOTS]{};
    std::size_t filled_ = 0;
    std::uint32_t generation_ = 0;
};

// The stored value of every small value under one rule, worked out at
// compile time by recode_value itself: a value below the table's size (every
// kept code and every class bound is) is recoded by one load.
template <RecodeRule R> struct ClassTable {
    static constexpr std::size_t SIZE = R.kind == RecodeKind::birth_year ? 2048 : 1024;
    static constexpr std::array<std::uint16_t, SIZE> stored = [] {
        std::array<std::uint16_t, SIZE> t{};
        for (std::size_t v = 0; v < SIZE; ++v)
            t[v] = static_cast<std::uint16_t>(recode(R, static_cast<std::int32_t>(v)));
        return t;
    }();
};

// One table row applied with its column, field and rule known at compile
// time, so each row becomes a few straight-line instructions.
template <std::size_t I, class Value>
[[gnu::always_inline]] inline void apply_column(const std::string_view* fields,
                                                RespondentRecord& record, Value&& value) {
    constexpr CsvColumn c = CSV_COLUMNS[I];
    const std::int32_t v = value(fields[c.column - 1]);
    std::uint32_t stored;
    if constexpr (c.rule.kind == RecodeKind::copy) {
        stored = static_cast<std::uint32_t>(v);
    } else {
        using Table = ClassTable<c.rule>;
        const auto u = static_cast<std::uint32_t>(v);
        stored = u < Table::SIZE ? Table::stored[u] : recode(c.rule, v);
    }
    store_field(record, c.field, stored);
}

template <class Value, std::size_t... I>
[[gnu::flatten]] inline void apply_columns(const std::string_view* fields, RespondentRecord& record,
                                           Value&& value, std::index_sequence<I...>) {
    (apply_column<I>(fields, record, value), ...);
}

// Recodes one line whose columns 1 to 92 are all present in `fields`.
template <class Lookup, class Value>
inline void recode_columns(const std::string_view* fields, RespondentRecord& record,
                           Lookup&& lookup, Value&& value) {
    const std::string_view county = fields[COUNTY_COLUMN - 1];
    const unsigned code = lookup(county);
    store_field(record, Field::Q67, code);
    if (code == COUNTY_NOT_FOUND) report_missing_county(county);
    apply_columns(fields, record, value, std::make_index_sequence<CSV_COLUMNS.size()>{});
}

// The import reads lines from a buffer that holds at least this many bytes
// after the end of the data, so a block of 64 bytes can be loaded at any
// position of a line without reading past the buffer.
constexpr std::size_t PADDING = 64;

// The eight bytes at p as a word whose lowest byte is p[0].
inline std::uint64_t load8(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return x;
}

constexpr std::uint64_t ONES = 0x0101010101010101u;
constexpr std::uint64_t HIGHS = 0x8080808080808080u;

// Bit i is set when byte i of x is a comma: the exact zero-byte test on
// x ^ ",,,,,,,,", its eight high bits gathered into one byte.
inline std::uint32_t comma_bits(std::uint64_t x) {
    const std::uint64_t t = x ^ (ONES * ',');
    const std::uint64_t low7 = ONES * 0x7F;
    const std::uint64_t zero = ~(((t & low7) + low7) | t) & HIGHS;
    return static_cast<std::uint32_t>(((zero >> 7) * 0x0102040810204080u) >> 56);
}

// The fields of one line: columns 1 to 92, and room for the rest of the
// 64-byte block in which the 92nd field ends, so the split need not test
// for the end of the table at every comma.
using LineFields = std::array<std::string_view, CSV_COLUMNS_READ + 64>;

// Splits the text of one line (line end removed) into columns 1 to 92;
// columns the line lacks are empty, text after the 92nd field is ignored.
// The commas of 64 bytes at a time are found as one bit mask, so the loop
// over a line's fields has few unpredictable branches. `end` must be
// followed by PADDING readable bytes.
inline void split_fields(const char* p, const char* end, LineFields& fields) {
    const std::size_t length = static_cast<std::size_t>(end - p);
    std::size_t n = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at < length; at += 64) {
        std::uint64_t commas = 0;
        for (unsigned k = 0; k < 8; ++k)
            commas |= std::uint64_t{comma_bits(load8(p + at + 8 * k))} << (8 * k);
        if (length - at < 64) commas &= (std::uint64_t{1} << (length - at)) - 1;
        for (; commas != 0; commas &= commas - 1) {
            const std::size_t comma = at + static_cast<std::size_t>(std::countr_zero(commas));
            fields[n++] = std::string_view(p + start, comma - start);
            start = comma + 1;
        }
        if (n >= CSV_COLUMNS_READ) return;
    }
    fields[n++] = std::string_view(p + start, length - start);
    // Missing columns are empty texts that still point into the buffer, so
    // the padded reads of their bytes stay inside it.
    for (; n < CSV_COLUMNS_READ; ++n) fields[n] = std::string_view(end, 0);
}

// csv_value of a field inside the import's padded buffer. A field of up to
// eight plain digits, almost every field of a survey, is read eight bytes
// at once; anything else goes to csv_value.
inline std::int32_t padded_value(std::string_view text) {
    const std::size_t n = text.size();
    if (n > 8) return csv_value(text);
    // Shifts in two halves, so that n = 0 and n = 8 need no branch.
    const unsigned half = static_cast<unsigned>(4 * n);
    const std::uint64_t keep = ~((~std::uint64_t{0} << half) << half);
    // Digits become their values 0 to 9; any other byte of the field
    // becomes 10 or more, so adding 0x76 sets its high bit.
    const std::uint64_t d = (load8(text.data()) ^ (ONES * '0')) & keep;
    if (((d + ONES * 0x76) | d) & HIGHS) return csv_value(text);
    // The digits moved to the top, so the missing ones are leading zeros;
    // then pairs, fours and eights of digits are combined by multiplication.
    const unsigned gap = 32 - half;
    std::uint64_t v = (d << gap) << gap;
    v = (v * (1 + (10 << 8))) >> 8;
    v = ((v & 0x00FF00FF00FF00FFu) * (1 + (100 << 16))) >> 16;
    v = ((v & 0x0000FFFF0000FFFFu) * (1 + (10000ull << 32))) >> 32;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// The value readers of the two callers, as types so the reader is inlined
// into every column's code.
struct PaddedValue {
    std::int32_t operator()(std::string_view text) const { return padded_value(text); }
};
struct PlainValue {
    std::int32_t operator()(std::string_view text) const { return csv_value(text); }
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void set_error(FileError* out, FileError e) {
    if (out != nullptr) *out = e;
}

// The store being built: the import fills it and copies it into the record
// store only once the whole file has been read, so a refused or unreadable
// file leaves the store as it was.
RespondentRecord import_slots[MAX_RECORDS];

// Size of the first read buffer; it doubles whenever a line does not fit.
constexpr std::size_t READ_CHUNK = 256 * 1024;

// Kept from one import to the next, so an import allocates nothing once the
// program has made one.
std::vector<char> read_buffer;
CountyMemo county_memo;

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
    std::uint32_t v = 0; // unsigned, so overlong numbers wrap instead of overflowing
    for (; p != end && *p >= '0' && *p <= '9'; ++p)
        v = v * 10u + static_cast<std::uint32_t>(*p - '0');
    return static_cast<std::int32_t>(negative ? 0u - v : v);
}

std::uint32_t recode_value(RecodeRule rule, std::int32_t value) {
    return recode(rule, value);
}

void recode_line(std::span<const std::string_view> fields, RespondentRecord& record) {
    std::array<std::string_view, CSV_COLUMNS_READ> columns{};
    for (std::size_t i = 0; i < columns.size() && i < fields.size(); ++i) columns[i] = fields[i];
    recode_columns(columns.data(), record, lookup_county, PlainValue{});
}

bool import_csv_file(const std::string& path, FileError* error) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        set_error(error, FileError::cannot_open);
        return false;
    }

    // The buffer holds whole lines: a line cut by the end of a read is moved
    // to the front and completed by the next read, and the buffer doubles
    // when one line is longer than all of it. PADDING bytes after the data
    // are always there.
    std::vector<char>& buffer = read_buffer;
    if (buffer.size() < READ_CHUNK + PADDING) buffer.assign(READ_CHUNK + PADDING, '\0');
    std::size_t begin = 0;   // first byte not yet consumed
    std::size_t end = 0;     // one past the last byte read
    std::size_t scanned = 0; // bytes from `begin` known to hold no LF
    bool at_eof = false;
    bool header_skipped = false;
    std::size_t count = 0;
    LineFields fields{};
    county_memo.start();
    const auto lookup = [](std::string_view name) { return county_memo.find(name); };

    for (;;) {
        const char* data = buffer.data();
        const void* lf = std::memchr(data + begin + scanned, '\n', end - begin - scanned);
        std::size_t line_end; // end of the line's text
        std::size_t next;     // start of the line after it
        if (lf != nullptr) {
            line_end = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
            next = line_end + 1;
        } else if (!at_eof) {
            scanned = end - begin;
            if (begin > 0) {
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
            }
            if (end == buffer.size() - PADDING)
                buffer.resize(2 * (buffer.size() - PADDING) + PADDING);
            const std::size_t room = buffer.size() - PADDING - end;
            const std::size_t got = std::fread(buffer.data() + end, 1, room, f.get());
            end += got;
            if (got < room) {
                if (std::ferror(f.get())) {
                    set_error(error, FileError::read_failed);
                    return false;
                }
                at_eof = std::feof(f.get()) != 0;
            }
            continue;
        } else if (begin < end) {
            line_end = end; // the last line, without a line end
            next = end;
        } else {
            break;
        }

        // A CR just before the line end belongs to the line end.
        if (line_end > begin && data[line_end - 1] == '\r') --line_end;
        if (!header_skipped) {
            header_skipped = true;
        } else if (line_end > begin) {
            if (count == MAX_RECORDS) {
                set_error(error, FileError::too_many_records);
                return false;
            }
            split_fields(data + begin, data + line_end, fields);
            RespondentRecord record = record_store.records[count]; // keeps the slot's spare bits
            recode_columns(fields.data(), record, lookup, PaddedValue{});
            import_slots[count] = record;
            ++count;
        }
        begin = next;
        scanned = 0;
    }

    std::memcpy(record_store.records, import_slots, count * sizeof(RespondentRecord));
    record_store.record_count = static_cast<std::uint32_t>(count);
    // A huge line does not keep its buffer after the import.
    if (buffer.size() > 4 * READ_CHUNK) std::vector<char>().swap(buffer);
    set_error(error, FileError::none);
    return true;
}

} // namespace quorbel
