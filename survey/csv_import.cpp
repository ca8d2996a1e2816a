#include "survey/csv_import.h"

#include <array>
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

template <std::size_t N>
constexpr std::uint32_t ladder(const std::array<std::uint32_t, N>& bounds, std::uint32_t classes,
                               std::uint32_t v) {
    for (std::uint32_t i = 0; i + 1 < classes && i < N; ++i)
        if (v <= bounds[i]) return i + 1;
    return classes;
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
    unsigned find(std::string_view name) {
        if (name.size() > MAX_COUNTY_NAME) return COUNTY_NOT_FOUND;
        std::uint32_t h = 2166136261u; // FNV-1a
        for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        for (std::size_t probe = 0; probe < SLOTS; ++probe) {
            Slot& s = slots_[(h + probe) & (SLOTS - 1)];
            if (!s.used) {
                if (filled_ + 1 >= SLOTS / 2) return lookup_county(name);
                s.used = true;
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
        bool used;
        std::uint16_t code;
    };
    Slot slots_[SLOTS]{};
    std::size_t filled_ = 0;
};

// One table row applied with its column, field and rule known at compile
// time, so each row becomes a few straight-line instructions.
template <std::size_t I>
inline void apply_column(const std::string_view* fields, RespondentRecord& record) {
    constexpr CsvColumn c = CSV_COLUMNS[I];
    store_field(record, c.field, recode_value(c.rule, csv_value(fields[c.column - 1])));
}

template <std::size_t... I>
inline void apply_columns(const std::string_view* fields, RespondentRecord& record,
                          std::index_sequence<I...>) {
    (apply_column<I>(fields, record), ...);
}

// Recodes one line whose columns 1 to 92 are all present in `fields`.
template <class Lookup>
inline void recode_columns(const std::string_view* fields, RespondentRecord& record,
                           Lookup&& lookup) {
    const std::string_view county = fields[COUNTY_COLUMN - 1];
    const unsigned code = lookup(county);
    store_field(record, Field::Q67, code);
    if (code == COUNTY_NOT_FOUND) report_missing_county(county);
    apply_columns(fields, record, std::make_index_sequence<CSV_COLUMNS.size()>{});
}

// Splits the text of one line (line end removed) into columns 1 to 92;
// columns the line lacks are empty, text after the 92nd field is ignored.
inline void split_fields(const char* p, const char* end,
                         std::array<std::string_view, CSV_COLUMNS_READ>& fields) {
    std::size_t n = 0;
    const char* start = p;
    for (; p != end; ++p) {
        if (*p == ',') {
            fields[n++] = std::string_view(start, static_cast<std::size_t>(p - start));
            start = p + 1;
            if (n == CSV_COLUMNS_READ) return;
        }
    }
    fields[n++] = std::string_view(start, static_cast<std::size_t>(end - start));
    for (; n < CSV_COLUMNS_READ; ++n) fields[n] = std::string_view();
}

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
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    switch (rule.kind) {
    case RecodeKind::copy:
        return v;
    case RecodeKind::count_98:
        if (value == -1 || value == 98 || value == 99) return v;
        return ladder(COUNT_BOUNDS, rule.classes, v);
    case RecodeKind::count_998:
        if (value == -1 || value == 998 || value == 999) return v;
        return ladder(COUNT_BOUNDS, rule.classes, v);
    case RecodeKind::children:
        if (value == -1 || value == 99) return v;
        return ladder(CHILDREN_BOUNDS, 7, v);
    case RecodeKind::birth_year:
        if (value == -1 || value == 1999) return v;
        return ladder(BIRTH_YEAR_BOUNDS, 6, v);
    }
    return v;
}

void recode_line(std::span<const std::string_view> fields, RespondentRecord& record) {
    std::array<std::string_view, CSV_COLUMNS_READ> columns{};
    for (std::size_t i = 0; i < columns.size() && i < fields.size(); ++i) columns[i] = fields[i];
    recode_columns(columns.data(), record, lookup_county);
}

bool import_csv_file(const std::string& path, FileError* error) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        set_error(error, FileError::cannot_open);
        return false;
    }

    // The buffer holds whole lines: a line cut by the end of a read is moved
    // to the front and completed by the next read, and the buffer doubles
    // when one line is longer than all of it.
    std::vector<char> buffer(READ_CHUNK);
    std::size_t begin = 0;   // first byte not yet consumed
    std::size_t end = 0;     // one past the last byte read
    std::size_t scanned = 0; // bytes from `begin` known to hold no LF
    bool at_eof = false;
    bool header_skipped = false;
    std::size_t count = 0;
    std::array<std::string_view, CSV_COLUMNS_READ> fields{};
    auto memo = std::make_unique<CountyMemo>();
    const auto lookup = [&memo](std::string_view name) { return memo->find(name); };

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
            if (end == buffer.size()) buffer.resize(buffer.size() * 2);
            const std::size_t got =
                std::fread(buffer.data() + end, 1, buffer.size() - end, f.get());
            end += got;
            if (got == 0) {
                if (std::ferror(f.get())) {
                    set_error(error, FileError::read_failed);
                    return false;
                }
                at_eof = true;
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
            RespondentRecord& record = import_slots[count];
            record = record_store.records[count]; // keeps the slot's spare bits
            recode_columns(fields.data(), record, lookup);
            ++count;
        }
        begin = next;
        scanned = 0;
    }

    std::memcpy(record_store.records, import_slots, count * sizeof(RespondentRecord));
    record_store.record_count = static_cast<std::uint32_t>(count);
    set_error(error, FileError::none);
    return true;
}

} // namespace quorbel
