#include "survey/csv_import.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "os/os_file.h"
#include "survey/catalogue.h"
#include "survey/csv_export.h"
#include "survey/csv_scan.h"
#include "survey/demographics.h"
#include "survey/store.h"

namespace quorbel {

namespace {

// "Error: didn't find county: NAME!", and the line it is on when that is
// known; false when the stream cannot be written. Written byte for byte, so
// a name holding a NUL is shown whole.
bool report_missing_county(std::FILE* out, std::string_view name, std::uint64_t line) {
    std::string text = "Error: didn't find county: ";
    text += name;
    text += line == 0 ? std::string("!\n") : "! (line " + std::to_string(line) + ")\n";
    return os_write_text(out, text);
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

constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool only_blanks(const char* p, std::size_t n) {
    return std::all_of(p, p + n, is_blank);
}

// What a file's first line says it is: the header of the program's own
// export (its 75 names in order, in any letter case, blanks around each
// name allowed, as spreadsheets save it), a header that names only the
// export's fields but not all of them once in their order (a changed export,
// which read as a survey would become garbage), or anything else, which is
// a survey file's header and skipped unread.
enum class HeaderKind { survey, export_file, changed_export };

struct Header {
    HeaderKind kind = HeaderKind::survey;
    std::string difference; // what a changed export's header lacks or has amiss
};

// The export field a header name stands for (letter case ignored), if any.
std::optional<std::size_t> export_column_of(std::string_view name) {
    for (std::size_t c = 0; c < CSV_EXPORT_COLUMNS.size(); ++c) {
        const std::string_view want = field_layout(CSV_EXPORT_COLUMNS[c]).name;
        if (want.size() == name.size() &&
            std::equal(want.begin(), want.end(), name.begin(), [](char a, char b) {
                return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b);
            }))
            return c;
    }
    return std::nullopt;
}

std::string name_list(const std::vector<std::string_view>& names) {
    constexpr std::size_t SHOWN = 5;
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < SHOWN; ++i) {
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    if (names.size() > SHOWN) out += " and " + std::to_string(names.size() - SHOWN) + " more";
    return out;
}

Header read_header(std::string_view line) {
    Header h;
    std::vector<std::size_t> columns;
    for (std::size_t at = 0;;) {
        const std::size_t comma = line.find(',', at);
        const std::string_view name = trim_blanks(line.substr(at, comma - at));
        const std::optional<std::size_t> c = export_column_of(name);
        if (!c) return h; // a name the export has not: a survey header
        columns.push_back(*c);
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    bool in_order = columns.size() == CSV_EXPORT_COLUMNS.size();
    for (std::size_t i = 0; in_order && i < columns.size(); ++i) in_order = columns[i] == i;
    if (in_order) {
        h.kind = HeaderKind::export_file;
        return h;
    }
    h.kind = HeaderKind::changed_export;
    std::array<unsigned, FIELD_COUNT> named{};
    for (const std::size_t c : columns) ++named[c];
    std::vector<std::string_view> twice, missing;
    for (std::size_t c = 0; c < CSV_EXPORT_COLUMNS.size(); ++c) {
        const std::string_view name = field_layout(CSV_EXPORT_COLUMNS[c]).name;
        if (named[c] > 1) twice.push_back(name);
        if (named[c] == 0) missing.push_back(name);
    }
    if (!twice.empty()) {
        h.difference = "names " + name_list(twice) + " more than once";
    } else if (!missing.empty()) {
        h.difference = "lacks " + name_list(missing);
    } else {
        std::size_t i = 0;
        while (columns[i] == i) ++i;
        h.difference = "has " + std::string(field_layout(CSV_EXPORT_COLUMNS[columns[i]]).name) +
                       " where the export has " +
                       std::string(field_layout(CSV_EXPORT_COLUMNS[i]).name) + " (field " +
                       std::to_string(i + 1) + ")";
    }
    return h;
}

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

// A county name as a finding shows it: whole up to a length no name of the
// table comes near, cut with "..." beyond, so a line of junk cannot make
// the findings as long as the file.
constexpr std::size_t SHOWN_NAME_MAX = 64;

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
    FileStatus read_more(char* data, std::size_t& end, bool& at_eof);
    void note_short(std::size_t fields);
    void note_wide();
    void note_missing_county(std::string_view name);
    FileStatus check_survey_lines() const;
    void write_findings();

    const CsvScanner& scanner_;
    ByteSource& source_;
    ImportReport& report_;
    std::uint64_t line_ = 1; // the number of the line being read, the header being 1
    std::uint64_t bytes_ = 0;
    std::string findings_; // the per-line findings, written once the file is imported
    ColumnTally tally_{};
    std::uint64_t data_lines_ = 0;
    std::uint64_t lines_with_columns_ = 0; // data lines with at least the survey's 92 fields
    std::uint64_t lines_with_county_ = 0;  // data lines whose county name the table has
    std::size_t most_fields_ = 0;          // the most fields of a data line, up to 92
    bool all_export_width_ = true;         // every data line has the export's 75 fields
};

void Import::note_missing_county(std::string_view name) {
    ++report_.counties_not_found;
    if (report_.first_county_line == 0) report_.first_county_line = line_;
    findings_ += "Error: didn't find county: ";
    if (name.size() > SHOWN_NAME_MAX) {
        findings_.append(name.substr(0, SHOWN_NAME_MAX));
        findings_ += "...";
    } else {
        findings_.append(name);
    }
    findings_ += "! (line " + std::to_string(line_) + ")\n";
}

void Import::note_short(std::size_t fields) {
    ++report_.short_lines;
    if (report_.first_short_line == 0) report_.first_short_line = line_;
    findings_ += "Warning: line " + std::to_string(line_) + " has " + std::to_string(fields) +
                 " fields, not " + std::to_string(CSV_COLUMNS_READ) + "\n";
}

void Import::note_wide() {
    ++report_.wide_lines;
    if (report_.first_wide_line == 0) report_.first_wide_line = line_;
}

// A survey file that gave records must look like one in some line: with
// the survey's columns, and naming a county of the table. A text file of
// another kind has neither, and read as a survey it would become records of
// nothing but defaults.
FileStatus Import::check_survey_lines() const {
    if (report_.export_file || data_lines_ == 0) return {};
    FileStatus s;
    s.size = data_lines_;
    if (lines_with_columns_ == 0) {
        s.error = FileError::no_survey_columns;
        s.fields = most_fields_;
        s.export_width = all_export_width_;
    } else if (lines_with_county_ == 0) {
        s.error = FileError::no_known_county;
    }
    return s;
}

void Import::write_findings() {
    std::string out = std::move(findings_);
    if (report_.wide_lines > 0) {
        out += "Note: " + std::to_string(report_.wide_lines) +
               (report_.wide_lines == 1 ? " line has" : " lines have") + " more than " +
               std::to_string(CSV_COLUMNS_READ) + " fields (first: line " +
               std::to_string(report_.first_wide_line) + "); the fields after the " +
               std::to_string(CSV_COLUMNS_READ) + "nd are ignored\n";
    }
    for (const std::string& line : describe_column_findings(report_)) out += line + "\n";
    if (report_.diagnostics == nullptr || out.empty()) return;
    if (!os_write_text(report_.diagnostics, out) || std::fflush(report_.diagnostics) != 0)
        report_.diagnostics_failed = true;
}

// Reads what the source has after `end`, keeping the LF after the data.
FileStatus Import::read_more(char* data, std::size_t& end, bool& at_eof) {
    const std::size_t room = READ_CHUNK - end;
    std::size_t got = 0;
    if (!source_.read(data + end, room, got, at_eof))
        return failure_from_errno(FileError::read_failed);
    bytes_ += got;
    // A pipe or a file that grew has no size to refuse it by beforehand.
    if (bytes_ > CSV_FILE_MAX) {
        FileStatus s = refuse(FileError::file_too_large);
        s.size = bytes_;
        return s;
    }
    end += got;
    data[end] = '\n';
    return {};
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
            const std::size_t before = end;
            if (FileStatus s = read_more(data, end, at_eof); !s.ok()) return s;
            if (nul_at == NONE) {
                // Told when its line is reached, so that a fault of an earlier
                // line is told first however the reads fall.
                if (const void* nul = std::memchr(data + before, '\0', end - before))
                    nul_at = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
            }
            continue;
        }
        searched = NONE;
        if (bytes_ == 0) return refuse(FileError::empty_file);

        // A CR just before the line end belongs to the line end.
        const std::size_t length = lf - (lf > 0 && line[lf - 1] == '\r' ? 1u : 0u);
        if (length > CSV_LINE_MAX) return refuse(FileError::line_too_long, line_);
        // UTF-16 text or a binary file. No line before this one holds the NUL.
        if (nul_at <= begin + lf) return refuse(FileError::nul_bytes, line_);
        if (!header_read) {
            std::string_view text(line, length);
            // Spreadsheets start a file saved as UTF-8 with a byte-order mark.
            if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
            text = trim_blanks(text);
            // A CR inside the first line: the file's lines end in CR alone,
            // so it is one line, the header, and would give no record.
            if (text.find('\r') != std::string_view::npos) return refuse(FileError::cr_line_ends);
            const Header header = read_header(text);
            if (header.kind == HeaderKind::changed_export) {
                FileStatus s = refuse(FileError::changed_export_header, line_);
                s.detail = header.difference;
                return s;
            }
            report_.export_file = header.kind == HeaderKind::export_file;
            header_read = true;
        } else if (length > 0 && is_blank(line[0]) && only_blanks(line, length)) {
            ++report_.blank_lines; // no record, as an empty line
        } else if (length > 0) {
            if (count == MAX_RECORDS) return refuse(FileError::too_many_records);
            // The split saw every double quote of the line, if any.
            if ((!split || cuts.quote) && has_quoted_field(line, length))
                return refuse(FileError::quoted_field, line_);
            ++data_lines_;
            // The slot's spare bits are kept.
            if (report_.export_file) {
                FileStatus bad = refuse(FileError::none, line_);
                if (!read_export_line(line, length, record_store.records[count],
                                      import_slots[count], bad))
                    return bad;
            } else {
                if (cuts.fields < CSV_COLUMNS_READ) {
                    note_short(cuts.fields);
                    most_fields_ = std::max(most_fields_, cuts.fields);
                    all_export_width_ = all_export_width_ && cuts.fields == FIELD_COUNT;
                } else {
                    ++lines_with_columns_;
                    all_export_width_ = false;
                    if (cuts.fields > CSV_COLUMNS_READ) note_wide();
                }
                if (scanner_.recode(line, cuts, record_store.records[count], import_slots[count],
                                    tally_) == COUNTY_NOT_FOUND)
                    note_missing_county(SplitLine{line, cuts}.text(COUNTY_COLUMN));
                else
                    ++lines_with_county_;
            }
            ++count;
        }
        if (runs_to_end) break; // the last line, without a line end
        begin += lf + 1;
        ++line_;
    }
    if (FileStatus s = check_survey_lines(); !s.ok()) return s;

    std::memcpy(record_store.records, import_slots, count * sizeof(RespondentRecord));
    record_store.record_count = static_cast<std::uint32_t>(count);
    report_.records = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < CSV_COLUMNS.size(); ++i) {
        ColumnFindings& f = report_.columns[i];
        f.field = CSV_COLUMNS[i].field;
        f.defaulted = tally_.defaulted[i];
        f.cut = tally_.cut[i];
        f.first_cut = f.cut > 0 ? tally_.first_cut[i] : 0;
    }
    write_findings();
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

namespace {

// The label of class 1 of a recoded field, as the catalogue or the
// Demographics panel names it; empty where neither does.
std::string_view class_one_label(Field field) {
    const auto row = static_cast<std::size_t>(field);
    if (row < QUESTION_COUNT) {
        const QuestionEntry& q = question_table[row];
        for (std::size_t i = 0; i < q.answer_count; ++i)
            if (q.answers[i].code == 1) return q.answers[i].label;
        return {};
    }
    if (field == Field::Q72) return BORN_UP_TO_1900.label;
    if (const DemographicAnswers* d = find_demographic_answers(field)) {
        for (const DemographicItem& item : d->items)
            if (item.code == 1) return item.label;
    }
    return {};
}

std::string count_of(std::uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string describe_column_finding(const ImportReport& report, std::size_t index) {
    const ColumnFindings& f = report.columns[index];
    if (f.defaulted == 0 && f.cut == 0) return {};
    const CsvColumn& c = CSV_COLUMNS[index];
    std::string line = std::string(field_layout(c.field).name) + ": ";
    if (f.defaulted > 0) {
        line += count_of(f.defaulted, "empty or non-numeric value was",
                         "empty or non-numeric values were");
        if (c.rule.kind == RecodeKind::copy) {
            line += " stored as 0";
        } else {
            line += " stored as class 1";
            const std::string_view label = class_one_label(c.field);
            if (!label.empty()) line += " (" + std::string(label) + ")";
        }
    }
    if (f.cut > 0) {
        if (f.defaulted > 0) line += "; ";
        line += count_of(f.cut, "value", "values") + " did not fit " +
                std::to_string(field_layout(c.field).width) + " bits and " +
                (f.cut == 1 ? "was" : "were") + " cut (" + std::to_string(f.first_cut) +
                " became " +
                std::to_string(static_cast<std::uint32_t>(f.first_cut) & field_mask(c.field)) + ")";
    }
    return line;
}

std::vector<std::string> describe_column_findings(const ImportReport& report) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < CSV_COLUMNS.size(); ++i) {
        std::string line = describe_column_finding(report, i);
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

void recode_line(std::span<const std::string_view> fields, RespondentRecord& record) {
    // Columns the line lacks are empty texts, never null views.
    std::array<std::string_view, CSV_COLUMNS_READ> columns;
    columns.fill(std::string_view(""));
    for (std::size_t i = 0; i < columns.size() && i < fields.size(); ++i) columns[i] = fields[i];
    const TextLine line{columns.data()};
    ColumnTally tally{};
    if (recode_columns(line, record, record, tally) == COUNTY_NOT_FOUND)
        report_missing_county(stdout, line.text(COUNTY_COLUMN), 0);
}

bool import_csv_file(const std::string& path, FileStatus* status, ImportReport* report) {
    InputFile in = open_input(path);
    if (!in.file) {
        FileStatus s;
        s.error = in.cause != 0 ? FileError::cannot_open : FileError::not_regular;
        s.cause = in.cause;
        s.kind = in.kind;
        return finish(s, status);
    }
    // Refused by its size before a byte is read: far larger than any survey.
    // A stream is refused once it has given more (Import::read_more).
    if (!in.stream && in.size > CSV_FILE_MAX) {
        FileStatus s;
        s.error = FileError::file_too_large;
        s.size = in.size;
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