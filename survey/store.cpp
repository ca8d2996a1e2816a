#include "survey/store.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/os_file.h"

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

// A staging copy of the records a load read, checked before they replace
// the store.
RespondentRecord loaded[MAX_RECORDS];

} // namespace

std::string describe_record_check(const RecordCheck& check) {
    std::string suspect;
    if (check.county_out_of_range > 0) {
        suspect = std::to_string(check.county_out_of_range) + " with a county code above " +
                  std::to_string(LAST_COUNTY);
    }
    if (check.answer_out_of_range > 0) {
        if (!suspect.empty()) suspect += " and ";
        suspect += std::to_string(check.answer_out_of_range) +
                   " with an answer code outside its question's answers";
    }
    if (mostly_impossible(check)) {
        suspect += "; " + std::to_string(check.impossible) + " of the " +
                   std::to_string(check.records) +
                   " records could not have been written by the program, so it may be no "
                   "record file";
    }
    return suspect;
}

bool load_record_bytes(std::span<const std::uint8_t> bytes, FileStatus* status, RecordCheck* check,
                       const AcceptRecords& accept) {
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
                          loaded[i]);
    }
    const RecordCheck checked = check_records({loaded, count});
    if (check != nullptr) *check = checked;
    if (checked.records >= JUNK_FILE_MIN_RECORDS && checked.impossible == checked.records) {
        FileStatus s = status_of(FileError::not_record_file);
        s.size = checked.records;
        set_status(status, s);
        return false;
    }
    if (accept && !accept(checked)) {
        set_status(status, status_of(FileError::declined));
        return false;
    }
    std::memcpy(record_store.records, loaded, count * sizeof(RespondentRecord));
    record_store.record_count = static_cast<std::uint32_t>(count);
    set_status(status, {});
    return true;
}

bool load_record_file(const std::string& path, FileStatus* status, RecordCheck* check,
                      const AcceptRecords& accept) {
    InputFile in = open_input(path);
    if (!in.file) {
        FileStatus s = status_of(in.cause != 0 ? FileError::cannot_open : FileError::not_regular);
        s.cause = in.cause;
        s.kind = in.kind;
        set_status(status, s);
        return false;
    }
    if (in.stream) {
        // Standard input from a pipe or a terminal: read to its end, one
        // byte more than a full store at most, and judged by what came.
        errno = 0;
        std::size_t got = 0;
        while (got < sizeof file_bytes) {
            const std::size_t n =
                std::fread(file_bytes + got, 1, sizeof file_bytes - got, in.file.get());
            got += n;
            if (n == 0) break;
        }
        if (std::ferror(in.file.get())) {
            set_status(status, failure_from_errno(FileError::read_failed));
            return false;
        }
        if (got > MAX_RECORDS * RECORD_BYTES) {
            set_status(status, status_of(FileError::too_many_records));
            return false;
        }
        return load_record_bytes({file_bytes, got}, status, check, accept);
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
    return load_record_bytes({file_bytes, got}, status, check, accept);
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
