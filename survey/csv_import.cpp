#include "survey/csv_import.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "os/os_file.h"
#include "survey/csv_export.h"
#include "survey/csv_scan.h"
#include "survey/store.h"

namespace quorbel {

namespace {

// "Error: didn't find county: NAME!", and the line it is on when that is
// known; false when the stream cannot be written. Written byte for byte, so
// a name holding a NUL is shown whole.
bool report_missing_county(std::FILE* out, std::string_view name, std::uint64_t line) {
    bool ok = std::fputs("Error: didn't find county: ", out) >= 0;
    if (!name.empty()) ok = std::fwrite(name.data(), 1, name.size(), out) == name.size() && ok;
    if (line == 0) return std::fputs("!\n", out) >= 0 && ok;
    return std::fprintf(out, "! (line %llu)\n", static_cast<unsigned long long>(line)) > 0 && ok;
}

// The import's scratch state, kept from one import to the next so an
// import allocates nothing once the program has made one.
//
// The store being built: the import fills it and copies it into the record
// store only once the whole file has been read, so a refused or unreadable
// file leaves the store as it was.
RespondentRecord import_slots[MAX_RECORDS];

// The read buffer: FRONT bytes, READ_CHUNK bytes of data, BACK bytes.
std::vector<char> read_buffer;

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

// The header of the program's own export, without its line end.
constexpr std::string_view EXPORT_HEADER_TEXT =
    CSV_EXPORT_HEADER.substr(0, CSV_EXPORT_HEADER.size() - 1);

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
    Import(const CsvScanner& scanner, ByteSource& source, ImportReport& report)
        : scanner_(scanner), source_(source), report_(report) {}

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

    const CsvScanner& scanner_;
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
        std::fprintf(report_.diagnostics, "Warning: line %llu has %zu fields, not %zu\n",
                     static_cast<unsigned long long>(line_), fields, CSV_COLUMNS_READ) < 0)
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
    csv_county_index.build();

    // Where the LF of a line that a read cut off is still to be looked for:
    // the bytes before it are known to hold none. NONE while no read has
    // cut the line being read.
    std::size_t searched = NONE;

    for (;;) {
        const char* line = data + begin;
        const std::size_t size = end - begin + 1; // the rest of the data and its closing LF
        std::size_t lf = 0;                       // offset of the line's LF from `line`
        const bool split = header_read && !report_.export_file;
        // A line cut off by a read is split only once its LF (or the end of
        // the file) has come: until then only the bytes each read brings are
        // searched, so a long line read in small pieces is not scanned again
        // from its start after every piece.
        bool runs_to_end = searched != NONE && !at_eof &&
                           std::memchr(data + searched, '\n', end - searched) == nullptr;
        if (!runs_to_end) {
            if (split) {
                lf = scanner_.split(line, size, cuts);
            } else {
                lf = static_cast<std::size_t>(
                    static_cast<const char*>(std::memchr(line, '\n', size)) - line);
            }
            runs_to_end = begin + lf == end; // no LF of the file's own after it
        }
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
            searched = end;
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
        searched = NONE;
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
            report_.export_file = std::string_view(line, length) == EXPORT_HEADER_TEXT;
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
                if (scanner_.recode(line, cuts, record_store.records[count], import_slots[count]) ==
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
bool run_import(const CsvScanner& scanner, ByteSource& source, FileStatus* status,
                ImportReport* report) {
    ImportReport own;
    ImportReport& r = report != nullptr ? *report : own;
    const ImportReport settings = r;
    r = ImportReport{};
    r.diagnostics = settings.diagnostics;
    try {
        return finish(Import(scanner, source, r).run(), status);
    } catch (const std::bad_alloc&) {
        std::vector<char>().swap(read_buffer);
        FileStatus s;
        s.error = FileError::read_failed;
        s.cause = ENOMEM;
        return finish(s, status);
    }
}

} // namespace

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
    return run_import(csv_scanner(), source, status, report);
}

bool import_csv_bytes(std::string_view bytes, FileStatus* status, ImportReport* report,
                      std::size_t piece) {
    return import_csv_bytes_with(csv_scanner(), bytes, status, report, piece);
}

bool import_csv_bytes_with(const CsvScanner& scanner, std::string_view bytes, FileStatus* status,
                           ImportReport* report, std::size_t piece) {
    MemorySource source(bytes, piece);
    return run_import(scanner, source, status, report);
}

} // namespace quorbel