// The CSV import fed any bytes, from memory: it must never crash, read out
// of bounds or change the store when it refuses a file. Each input is also
// imported in pieces of a size its first byte chooses, as reads of a file
// or a pipe may come, and both imports must agree; an accepted input must
// give the records that a plain reading of its lines gives, by recode_line
// for a survey file and by the export's columns for the program's export.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "survey/csv_export.h"
#include "survey/csv_import.h"
#include "survey/store.h"

namespace {

using namespace quorbel;

// A store of recognisable bytes, so a refused import that touched it shows,
// and the spare bits an import keeps are not all zero.
RespondentRecord pattern_record(std::size_t slot) {
    RespondentRecord r;
    for (std::size_t w = 0; w < RECORD_WORDS; ++w)
        r.words[w] = static_cast<std::uint32_t>((slot + 1) * 0x9E3779B9u ^ (w * 0x85EBCA6Bu));
    return r;
}

// The store every import starts from, made once: copied in before each
// import and compared after a refusal as whole blocks.
const RecordStore& start_store() {
    static const RecordStore* const store = [] {
        auto* s = new RecordStore;
        for (std::size_t i = 0; i < MAX_RECORDS; ++i) s->records[i] = pattern_record(i);
        s->record_count = 7;
        return s;
    }();
    return *store;
}

void fill_store() {
    std::memcpy(&record_store, &start_store(), sizeof record_store);
}

bool store_is_pattern() {
    return std::memcmp(&record_store, &start_store(), sizeof record_store) == 0;
}

struct Result {
    bool ok = false;
    FileStatus status;
    ImportReport report;
    std::vector<RespondentRecord> records;
};

Result import(std::string_view bytes, std::size_t piece) {
    fill_store();
    Result r;
    r.report.diagnostics = nullptr;
    r.ok = import_csv_bytes(bytes, &r.status, &r.report, piece);
    if (r.ok) {
        r.records.assign(record_store.records, record_store.records + record_store.record_count);
    } else {
        FUZZ_CHECK(store_is_pattern());
    }
    return r;
}

// The data lines: every line after the first, less one CR at its end,
// that is not empty.
std::vector<std::string_view> data_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    bool first = true;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
        } else if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

void check_records(std::string_view bytes, const Result& r) {
    const std::vector<std::string_view> lines = data_lines(bytes);
    FUZZ_CHECK(lines.size() == r.records.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string_view> fields = fields_of(lines[i]);
        if (r.report.export_file) {
            FUZZ_CHECK(fields.size() == CSV_EXPORT_COLUMNS.size());
            for (std::size_t c = 0; c < fields.size(); ++c) {
                std::uint64_t v = 0;
                for (char ch : fields[c]) v = v * 10 + static_cast<std::uint64_t>(ch - '0');
                FUZZ_CHECK(v == read_field(r.records[i], CSV_EXPORT_COLUMNS[c]));
            }
        } else {
            RespondentRecord expected = pattern_record(i);
            recode_line(fields, expected);
            FUZZ_CHECK(std::memcmp(&expected, &r.records[i], sizeof expected) == 0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // recode_line names the counties it does not find on standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 97;
    const Result whole = import(bytes, 0);
    const Result pieces = import(bytes, piece);
    FUZZ_CHECK(whole.ok == pieces.ok);
    FUZZ_CHECK(whole.status.error == pieces.status.error);
    FUZZ_CHECK(whole.status.line == pieces.status.line);
    // The findings of a refused file are those of the lines read before the
    // refusal, and so depend on the reads; an accepted file's do not.
    if (whole.ok) {
        FUZZ_CHECK(whole.report.records == pieces.report.records);
        FUZZ_CHECK(whole.report.lines_off_width == pieces.report.lines_off_width);
        FUZZ_CHECK(whole.report.first_line_off_width == pieces.report.first_line_off_width);
        FUZZ_CHECK(whole.report.counties_not_found == pieces.report.counties_not_found);
        FUZZ_CHECK(whole.report.first_county_line == pieces.report.first_county_line);
        FUZZ_CHECK(whole.report.export_file == pieces.report.export_file);
    }
    FUZZ_CHECK(whole.records.size() == pieces.records.size());
    if (!whole.records.empty()) {
        FUZZ_CHECK(std::memcmp(whole.records.data(), pieces.records.data(),
                               whole.records.size() * sizeof(RespondentRecord)) == 0);
    }
    if (whole.ok) {
        FUZZ_CHECK(size > 0);
        FUZZ_CHECK(std::memchr(data, '\0', size) == nullptr);
        check_records(bytes, whole);
    }
    return 0;
}
