// The record-file load fed any bytes, from memory: a whole number of
// records up to the store's size loads exactly those bytes, anything else
// is refused with the store untouched, and the check of the loaded records
// agrees with a plain count.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "survey/store.h"

namespace {

using namespace quorbel;

// The store every load starts from, made once; copied in and compared as
// whole blocks.
const RecordStore& start_store() {
    static const RecordStore* const store = [] {
        auto* s = new RecordStore;
        std::memset(s, 0x5A, sizeof *s);
        s->record_count = 3;
        return s;
    }();
    return *store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::memcpy(&record_store, &start_store(), sizeof record_store);
    FileStatus status;
    RecordCheck check;
    const bool ok = load_record_bytes(std::span(data, size), &status, &check);
    const bool whole = size % RECORD_BYTES == 0 && size / RECORD_BYTES <= MAX_RECORDS;
    FUZZ_CHECK(ok == whole);
    if (!ok) {
        FUZZ_CHECK(status.error == (size % RECORD_BYTES != 0 ? FileError::not_whole_records
                                                             : FileError::too_many_records));
        FUZZ_CHECK(std::memcmp(&record_store, &start_store(), sizeof record_store) == 0);
        return 0;
    }
    FUZZ_CHECK(record_store.record_count == size / RECORD_BYTES);
    FUZZ_CHECK(check.records == record_store.record_count);
    std::uint32_t off_map = 0;
    for (std::size_t i = 0; i < record_store.record_count; ++i) {
        std::uint8_t bytes[RECORD_BYTES];
        record_to_bytes(record_store.records[i], std::span<std::uint8_t, RECORD_BYTES>(bytes));
        FUZZ_CHECK(std::memcmp(bytes, data + i * RECORD_BYTES, RECORD_BYTES) == 0);
        const std::uint32_t county = read_field(record_store.records[i], Field::Q67);
        off_map += county < FIRST_COUNTY || county > LAST_COUNTY;
    }
    FUZZ_CHECK(check.county_out_of_range == off_map);
    FUZZ_CHECK(check.answer_out_of_range <= check.records);
    return 0;
}
