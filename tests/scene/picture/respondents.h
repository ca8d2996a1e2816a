// Made-up respondents of the chart tests: the fields the charts count
// (county, Q1, Q13, gender, birth year) and two more demographic ones for
// criteria (marital status, income), as records or a record file in which
// every other field is missing.
//
// Owns no state.
#pragma once

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <vector>

#include "survey/record.h"
#include "tests/support/test_files.h"

namespace quorbel::test {

constexpr unsigned MISSING = 0xFFFFFFFF; // stored as the field's all-ones value

struct Respondent {
    unsigned county, q1, q13, gend, q72;
    unsigned q64 = MISSING, q74 = MISSING;
};

// One record per respondent, every field it does not give (and every
// MISSING one) at its all-ones value.
inline std::vector<RespondentRecord> records_of(const std::vector<Respondent>& rows) {
    std::vector<RespondentRecord> records;
    for (const Respondent& p : rows) {
        RespondentRecord r;
        std::fill(std::begin(r.words), std::end(r.words), 0xFFFFFFFFu);
        const auto put = [&r](Field field, unsigned v) {
            store_field(r, field, v == MISSING ? field_mask(field) : v);
        };
        put(Field::Q67, p.county);
        put(Field::Q1, p.q1);
        put(Field::Q13, p.q13);
        put(Field::GEND, p.gend);
        put(Field::Q72, p.q72);
        put(Field::Q64, p.q64);
        put(Field::Q74, p.q74);
        records.push_back(r);
    }
    return records;
}

inline void write_respondents(const std::filesystem::path& path,
                              const std::vector<Respondent>& rows) {
    write_record_file(path, records_of(rows));
}

} // namespace quorbel::test
