#include "survey/store.h"

#include <array>
#include <bitset>
#include <cerrno>
#include <cstdio>

#include "os/os_file.h"
#include "survey/catalogue.h"
#include "survey/demographics.h"

namespace quorbel {

RecordStore record_store{};

namespace {

void set_status(FileStatus* out, const FileStatus& s) {
    if (out != nullptr) *out = s;
}

FileStatus status_of(FileError e) {
    FileStatus s;
    s.error = e;
    return s;
}

// One static buffer the size of a full store and one byte more, so a load
// is a single read that also tells a file that grew since it was opened,
// and the store changes only once the whole file has been read.
std::uint8_t file_bytes[MAX_RECORDS * RECORD_BYTES + 1];

// The codes each field may hold, as one bit per value: the widest field
// checked (Q72, 11 bits) has 2048 values.
constexpr std::size_t MAX_CODES = 2048;
using CodeSet = std::bitset<MAX_CODES>;

struct AnswerSets {
    std::array<CodeSet, FIELD_COUNT> codes;
    std::array<bool, FIELD_COUNT> checked{};
};

AnswerSets make_answer_sets() {
    AnswerSets a;
    const auto add = [&a](Field f, std::uint32_t code) {
        a.codes[static_cast<std::size_t>(f)].set(code);
        a.checked[static_cast<std::size_t>(f)] = true;
    };
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& q = question_table[row];
        for (std::size_t i = 0; i < q.answer_count; ++i)
            add(question_field(row), q.answers[i].code);
    }
    for (const DemographicAnswers& d : DEMOGRAPHIC_ANSWERS)
        for (const DemographicItem& item : d.items) add(d.field, item.code);
    // Born up to 1900: a class the import stores that no item offers.
    add(Field::Q72, 1);
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        if (!a.checked[i]) continue;
        a.codes[i].set(0);
        a.codes[i].set(field_mask(static_cast<Field>(i)));
    }
    return a;
}

} // namespace

RecordCheck check_records(std::span<const RespondentRecord> records) {
    static const AnswerSets sets = make_answer_sets();
    RecordCheck c;
    c.records = static_cast<std::uint32_t>(records.size());
    for (const RespondentRecord& r : records) {
        const std::uint32_t county = read_field(r, Field::Q67);
        if (county < FIRST_COUNTY || county > LAST_COUNTY) ++c.county_out_of_range;
        for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
            if (!sets.checked[i]) continue;
            if (!sets.codes[i].test(read_field(r, static_cast<Field>(i)))) {
                ++c.answer_out_of_range;
                break;
            }
        }
    }
    return c;
}

bool load_record_bytes(std::span<const std::uint8_t> bytes, FileStatus* status,
                       RecordCheck* check) {
    if (bytes.size() % RECORD_BYTES != 0) {
        FileStatus s = status_of(FileError::not_whole_records);
        s.size = bytes.size();
        set_status(status, s);
        return false;
    }
    const std::size_t count = bytes.size() / RECORD_BYTES;
    if (count > MAX_RECORDS) {
        set_status(status, status_of(FileError::too_many_records));
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        record_from_bytes(std::span<const std::uint8_t, RECORD_BYTES>(
                              bytes.data() + i * RECORD_BYTES, RECORD_BYTES),
                          record_store.records[i]);
    }
    record_store.record_count = static_cast<std::uint32_t>(count);
    if (check != nullptr) *check = check_records({record_store.records, count});
    set_status(status, {});
    return true;
}

bool load_record_file(const std::string& path, FileStatus* status, RecordCheck* check) {
    InputFile in = os_open_input(path);
    if (!in.file) {
        FileStatus s = status_of(in.cause != 0 ? FileError::cannot_open : FileError::not_regular);
        s.cause = in.cause;
        s.kind = in.kind;
        set_status(status, s);
        return false;
    }
    // Refused by its size before a byte is read.
    if (in.size % RECORD_BYTES != 0) {
        FileStatus s = status_of(FileError::not_whole_records);
        s.size = in.size;
        set_status(status, s);
        return false;
    }
    if (in.size > MAX_RECORDS * RECORD_BYTES) {
        set_status(status, status_of(FileError::too_many_records));
        return false;
    }
    // One byte more than the size asks for: a file that grew or shrank since
    // it was opened (or a system file whose size says nothing) is refused
    // rather than loaded in part.
    const std::size_t want = static_cast<std::size_t>(in.size) + 1;
    errno = 0;
    const std::size_t got = std::fread(file_bytes, 1, want, in.file.get());
    if (std::ferror(in.file.get())) {
        set_status(status, failure_from_errno(FileError::read_failed));
        return false;
    }
    if (got != in.size) {
        set_status(status, status_of(FileError::changed));
        return false;
    }
    return load_record_bytes({file_bytes, got}, status, check);
}

bool save_record_file(const std::string& path, FileStatus* status) {
    const std::size_t count = record_store.record_count;
    for (std::size_t i = 0; i < count; ++i) {
        record_to_bytes(record_store.records[i], std::span<std::uint8_t, RECORD_BYTES>(
                                                     file_bytes + i * RECORD_BYTES, RECORD_BYTES));
    }
    const std::size_t bytes = count * RECORD_BYTES;
    const FileStatus s = write_file_atomically(path, [&](std::FILE* f) {
        return bytes == 0 || std::fwrite(file_bytes, 1, bytes, f) == bytes;
    });
    set_status(status, s);
    return s.ok();
}

} // namespace quorbel
