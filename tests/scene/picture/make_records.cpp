// charts_make_records OUT.lto COUNT SEED: writes COUNT made-up respondent
// records for the chart tests and for trying the charts without a real
// survey. Every answer is one of the catalogue's codes of its question
// (the first answers likelier than the last), with now and then a missing
// answer (the field's all-ones value); counties are drawn from rows 0 to 255
// so the unknown and not-found rows occur too. The records are built through
// the program's own field table, so they have exactly the file layout.
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "survey/catalogue.h"
#include "survey/record.h"

namespace {

using namespace quorbel;

// One draw from [0, n): plain modulo of the engine's output, so the file is
// the same on every standard library (the distributions are not).
std::uint32_t pick(std::mt19937& engine, std::uint32_t n) {
    return engine() % n;
}

// A skewed pick of an answer slot: the lower slots twice as likely.
std::size_t pick_slot(std::mt19937& engine, std::size_t count) {
    const std::size_t a = pick(engine, static_cast<std::uint32_t>(count));
    const std::size_t b = pick(engine, static_cast<std::uint32_t>(count));
    return a < b ? a : b;
}

RespondentRecord make_record(std::mt19937& engine) {
    RespondentRecord r{};
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& q = question_table[row];
        const Field f = question_field(row);
        if (pick(engine, 20) == 0) {
            store_field(r, f, field_mask(f));
        } else {
            store_field(r, f, q.answers[pick_slot(engine, q.answer_count)].code);
        }
    }
    constexpr std::array<std::uint32_t, 7> birth_years{1, 2, 3, 4, 5, 6, 1999};
    store_field(r, Field::Q72,
                pick(engine, 20) == 0 ? field_mask(Field::Q72) : birth_years[pick(engine, 7)]);
    store_field(r, Field::GEND,
                pick(engine, 20) == 0 ? field_mask(Field::GEND) : 1 + pick(engine, 2));
    store_field(r, Field::Q67, pick(engine, 256));
    store_field(r, Field::Q68, pick(engine, 100000));
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: charts_make_records OUT.lto COUNT SEED\n", stderr);
        return 2;
    }
    const unsigned long count = std::stoul(argv[2]);
    if (count > MAX_RECORDS) {
        std::fprintf(stderr, "charts_make_records: at most %zu records\n", MAX_RECORDS);
        return 2;
    }
    std::mt19937 engine(static_cast<std::uint32_t>(std::stoul(argv[3])));
    std::vector<std::uint8_t> bytes(count * RECORD_BYTES);
    for (unsigned long i = 0; i < count; ++i) {
        const RespondentRecord r = make_record(engine);
        record_to_bytes(r, std::span<std::uint8_t, RECORD_BYTES>(bytes.data() + i * RECORD_BYTES,
                                                                 RECORD_BYTES));
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "charts_make_records: can't create %s\n", argv[1]);
        return 2;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "charts_make_records: can't write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
