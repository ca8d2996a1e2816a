// The record-file load fed any bytes, from memory: a whole number of
// records up to the store's size loads exactly those bytes, unless it is at
// least ten records none of which the program could have written; anything
// else is refused with the store untouched. The check of the records
// agrees with a plain count made here, eight fields at a time as one by one,
// and a caller that declines the file keeps the store as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "survey/catalogue.h"
#include "survey/demographics.h"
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

// Whether `value` is one of `field`'s answers, by a plain search of the
// catalogue and the demographic items: 0 and the all-ones value are every
// field's, birth-year class 1 the import's; Q67 and Q68 hold no answers.
bool is_answer(Field field, std::uint32_t value) {
    if (field == Field::Q67 || field == Field::Q68) return true;
    if (value == 0 || value == field_mask(field)) return true;
    const auto row = static_cast<std::size_t>(field);
    if (row < QUESTION_COUNT) {
        for (std::size_t i = 0; i < question_table[row].answer_count; ++i)
            if (question_table[row].answers[i].code == value) return true;
        return false;
    }
    for (const DemographicAnswers& d : DEMOGRAPHIC_ANSWERS)
        if (d.field == field)
            for (const DemographicItem& item : d.items)
                if (item.code == value) return true;
    return field == Field::Q72 && value == 1;
}

bool same_check(const RecordCheck& a, const RecordCheck& b) {
    return a.records == b.records && a.county_out_of_range == b.county_out_of_range &&
           a.answer_out_of_range == b.answer_out_of_range && a.impossible == b.impossible;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The plain count, of the bytes as records.
    const bool whole = size % RECORD_BYTES == 0 && size / RECORD_BYTES <= MAX_RECORDS;
    std::vector<RespondentRecord> records(whole ? size / RECORD_BYTES : 0);
    RecordCheck plain;
    plain.records = static_cast<std::uint32_t>(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        record_from_bytes(
            std::span<const std::uint8_t, RECORD_BYTES>(data + i * RECORD_BYTES, RECORD_BYTES),
            records[i]);
        const std::uint32_t county = read_field(records[i], Field::Q67);
        bool outside = false;
        for (std::size_t f = 0; f < FIELD_COUNT; ++f)
            outside = outside || !is_answer(static_cast<Field>(f),
                                            read_field(records[i], static_cast<Field>(f)));
        plain.county_out_of_range += county > LAST_COUNTY;
        plain.answer_out_of_range += outside;
        plain.impossible += outside || county > COUNTY_NOT_FOUND;
    }
    FUZZ_CHECK(same_check(check_records(records), plain));
    FUZZ_CHECK(same_check(check_records_one_by_one(records), plain));
    const bool junk = plain.records >= JUNK_FILE_MIN_RECORDS && plain.impossible == plain.records;

    // Declined when the last byte is odd: the store stays as it was.
    const bool decline = size > 0 && (data[size - 1] & 1) != 0;
    std::memcpy(&record_store, &start_store(), sizeof record_store);
    FileStatus status;
    RecordCheck check;
    bool asked = false;
    const bool ok =
        load_record_bytes(std::span(data, size), &status, &check, [&](const RecordCheck& c) {
            asked = true;
            FUZZ_CHECK(same_check(c, plain));
            return !decline;
        });
    FUZZ_CHECK(ok == (whole && !junk && !decline));
    FUZZ_CHECK(asked == (whole && !junk));
    if (!ok) {
        const FileError want = size % RECORD_BYTES != 0 ? FileError::not_whole_records
                               : !whole                 ? FileError::too_many_records
                               : junk                   ? FileError::not_record_file
                                                        : FileError::declined;
        FUZZ_CHECK(status.error == want);
        FUZZ_CHECK(std::memcmp(&record_store, &start_store(), sizeof record_store) == 0);
        return 0;
    }
    FUZZ_CHECK(same_check(check, plain));
    FUZZ_CHECK(record_store.record_count == size / RECORD_BYTES);
    for (std::size_t i = 0; i < record_store.record_count; ++i) {
        std::uint8_t bytes[RECORD_BYTES];
        record_to_bytes(record_store.records[i], std::span<std::uint8_t, RECORD_BYTES>(bytes));
        FUZZ_CHECK(std::memcmp(bytes, data + i * RECORD_BYTES, RECORD_BYTES) == 0);
    }
    return 0;
}
