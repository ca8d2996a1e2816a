// The record store: the one set of respondent records the program works on,
// and the record file (".lto") it is loaded from and saved to.
//
// Owns `record_store`. Only a record-file load and a CSV import replace it,
// always whole; every other module only reads slots 0 to record_count - 1.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "survey/file_io.h"
#include "survey/limits.h"
#include "survey/record.h"

namespace quorbel {

// Aligned to a cache line, so every record starts on a 16-byte boundary and
// the tally reads each record's 16-byte chunks with aligned loads.
struct alignas(64) RecordStore {
    RespondentRecord records[MAX_RECORDS]; // slot i holds record i
    std::uint32_t record_count;            // slots 0 to record_count - 1 in use
};

extern RecordStore record_store;

// What a load or an import put into the store: how many records, and how
// many of them hold codes no survey answer has, so the user sees at once
// that a file is suspect.
struct RecordCheck {
    std::uint32_t records = 0;
    // Records with a county code above 254: 255 (a name the import did not
    // find) or one past the county table. 0 ("UNKNOWN") is a row of the
    // table and no fault.
    std::uint32_t county_out_of_range = 0;
    std::uint32_t answer_out_of_range = 0; // records with an answer code outside its answers
    // Records the program can never have written: a county code above 255
    // or an answer code outside its answers.
    std::uint32_t impossible = 0;
};

// Checks each record: its county code against the table's rows, and every
// answer field against the answers of its question (the catalogue for Q1
// to Q58, the demographic answers for the rest; Q68 is a free number). 0
// (no answer: a question that was not asked) and a field's all-ones value
// (a missing answer) belong to every field's answers.
RecordCheck check_records(std::span<const RespondentRecord> records);

// The same one field at a time: what check_records does where the
// processor lacks AVX2. The tests hold the two to each other.
RecordCheck check_records_one_by_one(std::span<const RespondentRecord> records);
// Whether check_records checks eight fields at once on this processor.
bool check_records_eight_at_a_time();

// A file of at least this many records none of which the program could
// have written is taken for no record file at all (a text file, say, that
// happens to be a whole number of records long) and refused. Fewer records
// say too little to tell.
inline constexpr std::uint32_t JUNK_FILE_MIN_RECORDS = 10;

// What the check found that makes a file suspect, as a clause for a
// message ("12 with a county code above 254 and 3 with an answer code
// outside its question's answers"), ending with a warning when most
// records could not have been written by the program; empty when nothing
// is suspect.
std::string describe_record_check(const RecordCheck& check);

// Whether more than half of the checked records, in a file of at least
// JUNK_FILE_MIN_RECORDS, are ones the program can never have written: the
// file is likely not a record file, and the user is asked (or warned)
// before it is taken.
constexpr bool mostly_impossible(const RecordCheck& check) {
    return check.records >= JUNK_FILE_MIN_RECORDS && check.impossible > check.records / 2;
}

// Called with the check of a file's records before they replace the store;
// returning false keeps the store as it was (the load then fails with
// FileError::declined).
using AcceptRecords = std::function<bool(const RecordCheck&)>;

// Replaces the store with the records of the file (standard input for
// STANDARD_STREAM, read to its end), whose size must be a whole number of
// 80-byte records, at most MAX_RECORDS of them. Returns
// false, with the store unchanged, when the file cannot be opened or read,
// is no regular file, has another size, changes while it is read, holds at
// least JUNK_FILE_MIN_RECORDS records none of which the program could have
// written, or `accept` declines it; `status` then says why. `check`, when
// given, receives check_records of the loaded records.
bool load_record_file(const std::string& path, FileStatus* status = nullptr,
                      RecordCheck* check = nullptr, const AcceptRecords& accept = {});

// The same for the bytes of a record file already in memory.
bool load_record_bytes(std::span<const std::uint8_t> bytes, FileStatus* status = nullptr,
                       RecordCheck* check = nullptr, const AcceptRecords& accept = {});

// Writes slots 0 to record_count - 1, 80 bytes each. The old file is
// replaced only when every byte is written; returns false (and leaves the
// old file intact) on any failure.
bool save_record_file(const std::string& path, FileStatus* status = nullptr);

} // namespace quorbel
