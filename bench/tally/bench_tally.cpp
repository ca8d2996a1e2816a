// The tally over a full store of 5000 records, side by side with the plain
// field-by-field loop, a pass that only reads the store's 400,000 bytes (the
// memory limit) and SQLite in memory with one column per field.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "survey/geography.h"
#include "survey/store.h"
#include "tally/tally.h"

namespace quorbel {
namespace {

void fill_store() {
    std::mt19937 rng(2024);
    record_store.record_count = MAX_RECORDS;
    for (std::size_t i = 0; i < MAX_RECORDS; ++i) {
        RespondentRecord& r = record_store.records[i];
        r = {};
        for (std::size_t f = 0; f < FIELD_COUNT; ++f) {
            const auto field = static_cast<Field>(f);
            store_field(r, field, 1 + rng() % 4);
        }
        store_field(r, Field::Q67, 1 + rng() % 254);
    }
    for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
        county_table[row].district = static_cast<std::uint8_t>(1 + row % 10);
}

// Filters of 1, 2 and 5 criteria: the current question and demographics.
SelectionFilter make_filter(int criteria) {
    SelectionFilter f{};
    const Field fields[] = {Field::Q3, Field::GEND, Field::Q64, Field::Q70, Field::Q74};
    for (int i = 0; i < criteria; ++i) store_field(f, fields[i], 1 + i % 2);
    return f;
}

void BM_Tally(benchmark::State& state) {
    fill_store();
    selection_filter = make_filter(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        clear_counts();
        tally_records();
        benchmark::DoNotOptimize(state_total);
    }
    state.counters["matched"] = state_total;
    state.SetBytesProcessed(state.iterations() * MAX_RECORDS * RECORD_BYTES);
}

void BM_FieldByField(benchmark::State& state) {
    fill_store();
    const SelectionFilter filter = make_filter(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        clear_counts();
        for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
            const RespondentRecord& r = record_store.records[i];
            if (!record_matches_by_field(filter, r)) continue;
            const std::uint32_t c = read_field(r, Field::Q67);
            CountyEntry& county = county_table[c < COUNTY_ROWS ? c : COUNTY_NOT_FOUND];
            ++county.count;
            ++district_table[county.district].count;
            ++state_total;
        }
        benchmark::DoNotOptimize(state_total);
    }
    state.SetBytesProcessed(state.iterations() * MAX_RECORDS * RECORD_BYTES);
}

// Reads every byte of the store once: no tally can be faster than this.
void BM_ReadAllBytes(benchmark::State& state) {
    fill_store();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        const std::uint32_t* w = &record_store.records[0].words[0];
        for (std::size_t i = 0; i < MAX_RECORDS * RECORD_WORDS; ++i) sum ^= w[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * MAX_RECORDS * RECORD_BYTES);
}

void BM_Sqlite(benchmark::State& state) {
    fill_store();
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    std::string create = "CREATE TABLE r (";
    std::string insert = "INSERT INTO r VALUES (";
    for (std::size_t f = 0; f < FIELD_COUNT; ++f) {
        create += (f ? "," : "") + std::string(FIELD_TABLE[f].name) + " INTEGER";
        insert += f ? ",?" : "?";
    }
    sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &ins, nullptr);
    for (std::size_t i = 0; i < MAX_RECORDS; ++i) {
        for (std::size_t f = 0; f < FIELD_COUNT; ++f)
            sqlite3_bind_int(
                ins, static_cast<int>(f + 1),
                static_cast<int>(read_field(record_store.records[i], static_cast<Field>(f))));
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    const SelectionFilter filter = make_filter(static_cast<int>(state.range(0)));
    std::string where;
    std::vector<int> values;
    for (std::size_t f = 0; f < FIELD_COUNT; ++f) {
        const auto field = static_cast<Field>(f);
        if (field == Field::Q67 || field == Field::Q68 || read_field(filter, field) == 0) continue;
        where += (where.empty() ? " WHERE " : " AND ") + std::string(FIELD_TABLE[f].name) + " = ?";
        values.push_back(static_cast<int>(read_field(filter, field)));
    }
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, ("SELECT Q67, count(*) FROM r" + where + " GROUP BY Q67").c_str(), -1,
                       &q, nullptr);
    std::int64_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (std::size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_int(q, static_cast<int>(i + 1), values[i]);
        while (sqlite3_step(q) == SQLITE_ROW) total += sqlite3_column_int(q, 1);
        sqlite3_reset(q);
        benchmark::DoNotOptimize(total);
    }
    state.counters["matched"] = static_cast<double>(total);
    sqlite3_finalize(q);
    sqlite3_close(db);
    state.SetBytesProcessed(state.iterations() * MAX_RECORDS * RECORD_BYTES);
}

BENCHMARK(BM_Tally)->Arg(1)->Arg(2)->Arg(5);
BENCHMARK(BM_FieldByField)->Arg(1)->Arg(2)->Arg(5);
BENCHMARK(BM_ReadAllBytes);
BENCHMARK(BM_Sqlite)->Arg(1)->Arg(2)->Arg(5);

} // namespace
} // namespace quorbel

BENCHMARK_MAIN();
