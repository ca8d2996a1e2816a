// The record store: the one set of respondent records the program works on,
// and the record file (".lto") it is loaded from and saved to.
//
// Owns `record_store`. Only a record-file load and a CSV import replace it,
// always whole; every other module only reads slots 0 to record_count - 1.
#pragma once

#include <cstdint>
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

// Replaces the store with the records of the file: size / 80 records, bytes
// after the last whole record ignored. Returns false, with the store
// unchanged, when the file cannot be opened or read or holds more than
// MAX_RECORDS records; `error` then says which.
bool load_record_file(const std::string& path, FileError* error = nullptr);

// Writes slots 0 to record_count - 1, 80 bytes each. The old file is
// replaced only when every byte is written; returns false (and leaves the
// old file intact) on any failure.
bool save_record_file(const std::string& path, FileError* error = nullptr);

} // namespace quorbel
