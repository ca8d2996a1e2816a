// The record store: the one set of respondent records the program works on,
// and the record file (".lto") it is loaded from and saved to.
//
// Owns `record_store`. Only a record-file load and a CSV import replace it,
// always whole; every other module only reads slots 0 to record_count - 1.
#pragma once

#include <cstdint>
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
    std::uint32_t county_out_of_range = 0; // records with a county code outside 1 to 254
    std::uint32_t answer_out_of_range = 0; // records with an answer code outside its answers
};

// Checks each record: its county code against the counties 1 to 254, and
// every answer field against the answers of its question (the catalogue for
// Q1 to Q58, the demographic answers for the rest; Q68 is a free number).
// 0 (no answer: a question that was not asked) and a field's all-ones value
// (a missing answer) belong to every field's answers.
RecordCheck check_records(std::span<const RespondentRecord> records);

// Replaces the store with the records of the file, whose size must be a
// whole number of 80-byte records, at most MAX_RECORDS of them. Returns
// false, with the store unchanged, when the file cannot be opened or read,
// is no regular file, has another size or changes while it is read;
// `status` then says why. `check`, when given, receives check_records of
// the loaded records.
bool load_record_file(const std::string& path, FileStatus* status = nullptr,
                      RecordCheck* check = nullptr);

// The same for the bytes of a record file already in memory.
bool load_record_bytes(std::span<const std::uint8_t> bytes, FileStatus* status = nullptr,
                       RecordCheck* check = nullptr);

// Writes slots 0 to record_count - 1, 80 bytes each. The old file is
// replaced only when every byte is written; returns false (and leaves the
// old file intact) on any failure.
bool save_record_file(const std::string& path, FileStatus* status = nullptr);

} // namespace quorbel
