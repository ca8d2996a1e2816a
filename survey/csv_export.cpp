/*
 * Writes the respondent records as CSV, a header line and then one line of plain numbers per
 * record. export_csv_file passes write_csv_export to the atomic file writer; that function walks
 * the shared record store and sends each record through a fixed stack buffer, stopping at the
 * first short write. Compile-time checks tie the header, the column order and the buffer size to
 * the field table.
 */
#include "survey/csv_export.h"

#include <charconv>

#include "survey/store.h"

namespace quorbel {

namespace {

// The header names the columns' fields, in column order, each field once.
constexpr bool export_columns_are_sound() {
    std::array<int, FIELD_COUNT> seen{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < CSV_EXPORT_COLUMNS.size(); ++i) {
        const Field f = CSV_EXPORT_COLUMNS[i];
        if (++seen[static_cast<std::size_t>(f)] != 1) return false;
        const std::string_view name = field_layout(f).name;
        // This compares only a prefix; the comma test below rejects a header name that runs on
        // past the field's name.
        if (CSV_EXPORT_HEADER.substr(pos, name.size()) != name) return false;
        pos += name.size();
        if (i + 1 == CSV_EXPORT_COLUMNS.size()) break;
        if (pos >= CSV_EXPORT_HEADER.size() || CSV_EXPORT_HEADER[pos] != ',') return false;
        ++pos;
    }
    return pos == CSV_EXPORT_HEADER.size();
}
static_assert(export_columns_are_sound(), "header and column order agree with the field table");

constexpr std::size_t decimal_digits(std::uint32_t v) {
    std::size_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Takes field_mask as each field's largest value: a mask of 1023 counts 4 digits and a comma. The
// last comma is dropped again.
constexpr std::size_t longest_line() {
    std::size_t n = 0;
    for (Field f : CSV_EXPORT_COLUMNS) n += decimal_digits(field_mask(f)) + 1;
    return n - 1 + CSV_EXPORT_LINE_END.size();
}
static_assert(longest_line() <= CSV_EXPORT_LINE_MAX, "a record's line fits the line buffer");

} // namespace

// Quotes only when needed and doubles inner quotes: say "hi" becomes "say ""hi""". Empty text
// stays empty.
std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Returns the length, as no closing zero is written. The to_chars result goes unchecked because
// longest_line bounds the line at compile time.
std::size_t format_csv_record(const RespondentRecord& record,
                              std::array<char, CSV_EXPORT_LINE_MAX>& out) {
    char* p = out.data();
    char* const end = out.data() + out.size();
    for (Field f : CSV_EXPORT_COLUMNS) {
        p = std::to_chars(p, end, read_field(record, f)).ptr;
        *p++ = ',';
    }
    --p; // the last comma's place takes the line end
    for (char c : CSV_EXPORT_LINE_END) *p++ = c;
    return static_cast<std::size_t>(p - out.data());
}

// True means the stream took the bytes; buffered output can still fail at flush or close.
bool write_csv_record(std::FILE* file, const RespondentRecord& record) {
    std::array<char, CSV_EXPORT_LINE_MAX> line;
    const std::size_t n = format_csv_record(record, line);
    return std::fwrite(line.data(), 1, n, file) == n;
}

bool write_csv_export(std::FILE* f) {
    if (std::fwrite(CSV_EXPORT_HEADER.data(), 1, CSV_EXPORT_HEADER.size(), f) !=
            CSV_EXPORT_HEADER.size() ||
        std::fwrite(CSV_EXPORT_LINE_END.data(), 1, CSV_EXPORT_LINE_END.size(), f) !=
            CSV_EXPORT_LINE_END.size())
        return false;
    // An empty store gives just the header, and a count above MAX_RECORDS is cut there.
    for (std::size_t i = 0; i < record_store.record_count && i < MAX_RECORDS; ++i)
        if (!write_csv_record(f, record_store.records[i])) return false;
    return true;
}

// The status may be null; the result doesn't depend on it.
bool export_csv_file(const std::string& path, FileStatus* status) {
    const FileStatus s = write_file_atomically(path, write_csv_export);
    if (status != nullptr) *status = s;
    return s.ok();
}

} // namespace quorbel
