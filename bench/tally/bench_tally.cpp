// The tally over the sample survey with a rotation of realistic filters (one
// answer of a question, narrowed by none to three demographic answers), hot
// in the cache and cold (the store and the tables flushed before every run),
// against a floor that reads every byte of the store at the machine's full
// vector width. Side by side: the plain field-by-field loop and SQLite in
// memory with one column per field.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORBEL_BENCH_X86 1
#endif

#include "survey/answer_groups.h"
#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/figures.h"
#include "tally/groups.h"
#include "tally/tally.h"

namespace quorbel {
namespace {

// The survey to tally: the first argument that is not a benchmark option,
// or the committed sample.
std::string survey_path = QUORBEL_SOURCE_DIR "/data/samples/survey.lto";

// The codes of `field` among `codes` that the store holds, commonest first.
std::vector<std::uint16_t> by_frequency(Field field, std::vector<std::uint16_t> codes) {
    std::vector<std::uint32_t> seen(codes.size());
    for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
        const std::uint32_t v = read_field(record_store.records[i], field);
        for (std::size_t c = 0; c < codes.size(); ++c) seen[c] += v == codes[c] ? 1 : 0;
    }
    std::vector<std::size_t> order(codes.size());
    for (std::size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return seen[a] > seen[b]; });
    std::vector<std::uint16_t> sorted;
    for (std::size_t c : order) {
        if (seen[c] != 0) sorted.push_back(codes[c]);
    }
    return sorted;
}

// Of the codes, the first or the second commonest.
std::uint16_t pick(const std::vector<std::uint16_t>& sorted, std::size_t rank) {
    return sorted.empty() ? 1 : sorted[rank % std::min<std::size_t>(sorted.size(), 2)];
}

// Sixteen filters a user might set one after the other: an answer of a
// question spread over the catalogue, and 0 to 3 demographic criteria, each
// answer one of the two its field holds most often in the survey (as a user
// narrows to groups that exist). Consecutive filters differ in every
// criterion, so no run can learn the last one's matches.
constexpr std::size_t FILTER_COUNT = 16;

std::vector<SelectionFilter> realistic_filters() {
    std::vector<SelectionFilter> filters;
    for (std::size_t k = 0; k < FILTER_COUNT; ++k) {
        SelectionFilter f{};
        const std::size_t row = (k * 11 + 3) % QUESTION_COUNT;
        const QuestionEntry& q = question_table[row];
        std::vector<std::uint16_t> answers;
        for (std::size_t a = 0; a < q.answer_count; ++a) answers.push_back(q.answers[a].code);
        store_field(f, question_field(row), pick(by_frequency(question_field(row), answers), k));
        const std::size_t criteria = k % 4;
        for (std::size_t j = 0; j < criteria; ++j) {
            const DemographicAnswers& d =
                DEMOGRAPHIC_ANSWERS[(k * 5 + j * 7) % DEMOGRAPHIC_ANSWERS.size()];
            std::vector<std::uint16_t> items;
            for (const DemographicItem& item : d.items) items.push_back(item.code);
            store_field(f, d.field, pick(by_frequency(d.field, items), k + j));
        }
        filters.push_back(f);
        std::uint32_t matched = 0;
        for (std::uint32_t i = 0; i < record_store.record_count; ++i)
            matched += record_matches_by_field(f, record_store.records[i]) ? 1 : 0;
        std::fprintf(stderr, "filter %2zu: %zu criteria, %u of %u records\n", k, criteria + 1,
                     matched, record_store.record_count);
    }
    return filters;
}

const std::vector<SelectionFilter>& filters() {
    static const std::vector<SelectionFilter> f = realistic_filters();
    return f;
}

// The same sixteen selections with answer groups: the question's answer
// widened to the first group the viewer offers for it (two commonest
// answers where it offers none), and every other selection's first
// demographic criterion widened to its own answer and the next commonest,
// or for Birth year and Income to a range the viewer offers.
struct GroupedSelection {
    SelectionFilter filter;
    AnswerGroups groups;
};

std::vector<GroupedSelection> grouped_selections() {
    std::vector<GroupedSelection> out;
    for (std::size_t k = 0; k < FILTER_COUNT; ++k) {
        GroupedSelection g{filters()[k], {}};
        const std::size_t row = (k * 11 + 3) % QUESTION_COUNT;
        const Field question = question_field(row);
        std::vector<std::uint16_t> codes;
        if (!question_groups(row).empty()) {
            codes = question_groups(row).front().codes;
        } else {
            const QuestionEntry& q = question_table[row];
            std::vector<std::uint16_t> answers;
            for (std::size_t a = 0; a < q.answer_count; ++a) answers.push_back(q.answers[a].code);
            const std::vector<std::uint16_t> sorted = by_frequency(question, answers);
            codes = {pick(sorted, 0), pick(sorted, 1)};
        }
        set_criterion(g.filter, g.groups, question, codes);
        if (k % 2 == 1 && k % 4 != 1) {
            const DemographicAnswers& d = DEMOGRAPHIC_ANSWERS[(k * 5) % DEMOGRAPHIC_ANSWERS.size()];
            std::vector<std::uint16_t> items;
            for (const DemographicItem& item : d.items) items.push_back(item.code);
            const std::vector<std::uint16_t> sorted = by_frequency(d.field, items);
            std::vector<std::uint16_t> wider = {pick(sorted, k), pick(sorted, k + 1)};
            if (!demographic_groups(d.field).empty()) wider = demographic_groups(d.field)[0].codes;
            set_criterion(g.filter, g.groups, d.field, wider);
        }
        std::uint32_t matched = 0;
        for (std::uint32_t i = 0; i < record_store.record_count; ++i)
            matched += record_matches(g.filter, g.groups, record_store.records[i]) ? 1 : 0;
        std::fprintf(stderr, "grouped %2zu: %zu groups, %u of %u records\n", k, g.groups.size(),
                     matched, record_store.record_count);
        out.push_back(std::move(g));
    }
    return out;
}

const std::vector<GroupedSelection>& grouped() {
    static const std::vector<GroupedSelection> g = grouped_selections();
    return g;
}

bool load_survey() {
    static bool loaded = false;
    if (!loaded) loaded = load_record_file(survey_path);
    return loaded;
}

// The tally's counts of one filter, by the field-by-field rule: what every
// timed tally is checked against before it is timed.
struct Counts {
    std::uint16_t county[COUNTY_ROWS];
    std::uint16_t district[DISTRICT_ROWS];
    std::uint32_t total;
};

Counts counts_by_field(const SelectionFilter& filter, const AnswerGroups& groups = {}) {
    Counts c{};
    for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
        const RespondentRecord& r = record_store.records[i];
        if (!record_matches_by_field(filter, r)) continue;
        bool in_groups = true;
        for (const CodeGroup& g : groups) {
            const std::uint32_t v = read_field(r, g.field);
            in_groups = in_groups && std::find(g.codes.begin(), g.codes.end(), v) != g.codes.end();
        }
        if (!in_groups) continue;
        const std::uint32_t code = read_field(r, Field::Q67);
        const std::size_t row = code < COUNTY_ROWS ? code : COUNTY_NOT_FOUND;
        ++c.county[row];
        ++c.district[county_table[row].district];
        ++c.total;
    }
    return c;
}

// False (and the benchmark skipped) unless the tally gives the field-by-field
// counts for every filter of the rotation; counts rows 0 and 255 and
// district 0 from zero as the tally keeps adding to them.
bool tally_is_exact(benchmark::State& state, bool with_groups = false) {
    for (std::size_t k = 0; k < FILTER_COUNT; ++k) {
        const SelectionFilter& f = with_groups ? grouped()[k].filter : filters()[k];
        const AnswerGroups& g = with_groups ? grouped()[k].groups : AnswerGroups{};
        const Counts want = counts_by_field(f, g);
        for (CountyEntry& c : county_table) c.count = 0;
        for (DistrictEntry& d : district_table) d.count = 0;
        selection_filter = f;
        selection_groups = g;
        clear_counts();
        tally_records();
        bool same = state_total == want.total;
        for (std::size_t r = 0; r < COUNTY_ROWS; ++r)
            same = same && county_table[r].count == want.county[r];
        for (std::size_t d = 0; d < DISTRICT_ROWS; ++d)
            same = same && district_table[d].count == want.district[d];
        if (!same) {
            state.SkipWithError("the tally's counts differ from the field-by-field counts");
            return false;
        }
    }
    return true;
}

bool set_up(benchmark::State& state) {
    if (!load_survey()) {
        state.SkipWithError(("can't read " + survey_path).c_str());
        return false;
    }
    return true;
}

std::size_t store_bytes() {
    return static_cast<std::size_t>(record_store.record_count) * RECORD_BYTES;
}

// Evicts an object from every cache level.
void flush(const void* data, std::size_t bytes) {
#ifdef QUORBEL_BENCH_X86
    const char* p = static_cast<const char*>(data);
    for (std::size_t at = 0; at < bytes; at += 64) _mm_clflush(p + at);
    _mm_clflush(p + bytes - 1);
    _mm_mfence();
#else
    (void)data;
    (void)bytes;
#endif
}

// Before a cold run: the records, both tables and the filter out of every
// cache, so the tally reads them from memory as after a while of other work.
void flush_tally_inputs() {
    flush(record_store.records, store_bytes());
    flush(county_table, sizeof county_table);
    flush(district_table, sizeof district_table);
    flush(&selection_filter, sizeof selection_filter);
}

void report(benchmark::State& state, std::uint64_t matched) {
    state.counters["matched"] =
        benchmark::Counter(static_cast<double>(matched) / static_cast<double>(state.iterations()));
    state.counters["records"] = record_store.record_count;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * store_bytes()));
}

// The timed runs of a rotation: `set(k)` puts the k-th selection in force.
template <class Set> void time_tally(benchmark::State& state, Set set) {
    const bool cold = state.range(0) == 1;
    std::uint64_t matched = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        set(k++ % FILTER_COUNT);
        if (cold) flush_tally_inputs();
        const auto start = std::chrono::steady_clock::now();
        clear_counts();
        tally_records();
        benchmark::DoNotOptimize(state_total);
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        matched += state_total;
    }
    report(state, matched);
    state.SetLabel(cold ? "cold" : "hot");
}

// clear_counts + tally_records, as every rebuild runs them; the next filter
// of the rotation each time. Arg 0 hot, 1 cold.
void BM_Tally(benchmark::State& state) {
    if (!set_up(state) || !tally_is_exact(state)) return;
    time_tally(state, [](std::size_t k) { selection_filter = filters()[k]; });
}

// The tally of the same rotation with answer groups (grouped_selections):
// the filter's pass with the groups' test in it. Arg 0 hot, 1 cold.
void BM_TallyGroups(benchmark::State& state) {
    if (!set_up(state) || !tally_is_exact(state, true)) return;
    time_tally(state, [](std::size_t k) {
        selection_filter = grouped()[k].filter;
        selection_groups = grouped()[k].groups;
    });
    selection_groups.clear();
}

// The figures beside the tally (tally/figures.h) as every rebuild makes
// them: the base rule's pass over the store, each unit's interval and flag,
// Fisher's exact test of every county and district against the rest of
// the state and Benjamini-Hochberg per level; the next filter of the
// rotation each time, hot.
void BM_Figures(benchmark::State& state) {
    if (!set_up(state)) return;
    std::size_t k = 0;
    for (auto _ : state) {
        selection_filter = filters()[k++ % FILTER_COUNT];
        tally_figures();
        benchmark::DoNotOptimize(figures.state.base);
        benchmark::ClobberMemory();
    }
    state.counters["records"] = record_store.record_count;
}

// The same tally with one filter over and over, as the benchmark used to
// run it: the branch predictor learns which records match.
void BM_TallyOneFilter(benchmark::State& state) {
    if (!set_up(state)) return;
    selection_filter = filters()[5];
    std::uint64_t matched = 0;
    for (auto _ : state) {
        clear_counts();
        tally_records();
        benchmark::DoNotOptimize(state_total);
        matched += state_total;
    }
    report(state, matched);
}

// The counting with the field-by-field rule (73 field reads a record).
void BM_FieldByField(benchmark::State& state) {
    if (!set_up(state)) return;
    std::uint64_t matched = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        const SelectionFilter& filter = filters()[k++ % FILTER_COUNT];
        const Counts c = counts_by_field(filter);
        benchmark::DoNotOptimize(c);
        matched += c.total;
    }
    report(state, matched);
}

// Every byte of the store read once, as wide as the machine reads: no tally
// can be faster than this.
#ifdef QUORBEL_BENCH_X86
__attribute__((target("avx2"))) std::uint32_t read_store_avx2(const unsigned char* p,
                                                              std::size_t n) {
    __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
    std::size_t at = 0;
    for (; at + 128 <= n; at += 128) {
        a = _mm256_xor_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at)));
        b = _mm256_xor_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 32)));
        c = _mm256_xor_si256(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 64)));
        d = _mm256_xor_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 96)));
    }
    for (; at + 32 <= n; at += 32)
        a = _mm256_xor_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at)));
    a = _mm256_xor_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
    const __m128i x = _mm_xor_si128(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    std::uint32_t sum =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(x) ^ _mm_extract_epi32(x, 1) ^
                                   _mm_extract_epi32(x, 2) ^ _mm_extract_epi32(x, 3));
    for (; at < n; ++at) sum ^= p[at];
    return sum;
}
#endif

std::uint32_t read_store_sse2(const unsigned char* p, std::size_t n) {
#ifdef QUORBEL_BENCH_X86
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    std::size_t at = 0;
    for (; at + 64 <= n; at += 64) {
        a = _mm_xor_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)));
        b = _mm_xor_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 16)));
        c = _mm_xor_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 32)));
        d = _mm_xor_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 48)));
    }
    a = _mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
    std::uint32_t sum = 0;
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), a);
    for (std::uint32_t v : lanes) sum ^= v;
#else
    std::size_t at = 0;
    std::uint32_t sum = 0;
#endif
    for (; at < n; ++at) sum ^= p[at];
    return sum;
}

bool has_avx2() {
#ifdef QUORBEL_BENCH_X86
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::uint32_t read_store(const unsigned char* p, std::size_t n) {
#ifdef QUORBEL_BENCH_X86
    if (has_avx2()) return read_store_avx2(p, n);
#endif
    return read_store_sse2(p, n);
}

// Arg 0 hot, 1 cold (the store flushed before every read).
void BM_ReadFloor(benchmark::State& state) {
    if (!set_up(state)) return;
    const bool cold = state.range(0) == 1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(record_store.records);
    for (auto _ : state) {
        if (cold) flush(bytes, store_bytes());
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read_store(bytes, store_bytes()));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    report(state, 0);
    state.SetLabel(std::string(cold ? "cold" : "hot") + (has_avx2() ? ", AVX2" : ", SSE2"));
}

void BM_Sqlite(benchmark::State& state) {
    if (!set_up(state)) return;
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
    for (std::size_t i = 0; i < record_store.record_count; ++i) {
        for (std::size_t f = 0; f < FIELD_COUNT; ++f)
            sqlite3_bind_int(
                ins, static_cast<int>(f + 1),
                static_cast<int>(read_field(record_store.records[i], static_cast<Field>(f))));
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    // One prepared query per filter of the rotation, its values bound.
    std::vector<sqlite3_stmt*> queries;
    for (const SelectionFilter& filter : filters()) {
        std::string where;
        std::vector<int> values;
        for (std::size_t f = 0; f < FIELD_COUNT; ++f) {
            const auto field = static_cast<Field>(f);
            if (field == Field::Q67 || field == Field::Q68 || read_field(filter, field) == 0)
                continue;
            where +=
                (where.empty() ? " WHERE " : " AND ") + std::string(FIELD_TABLE[f].name) + " = ?";
            values.push_back(static_cast<int>(read_field(filter, field)));
        }
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, ("SELECT Q67, count(*) FROM r" + where + " GROUP BY Q67").c_str(),
                           -1, &q, nullptr);
        for (std::size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_int(q, static_cast<int>(i + 1), values[i]);
        queries.push_back(q);
    }
    std::uint64_t matched = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        sqlite3_stmt* q = queries[k++ % FILTER_COUNT];
        std::int64_t total = 0;
        while (sqlite3_step(q) == SQLITE_ROW) total += sqlite3_column_int(q, 1);
        sqlite3_reset(q);
        benchmark::DoNotOptimize(total);
        matched += static_cast<std::uint64_t>(total);
    }
    report(state, matched);
    for (sqlite3_stmt* q : queries) sqlite3_finalize(q);
    sqlite3_close(db);
}

BENCHMARK(BM_Tally)->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(BM_TallyGroups)->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(BM_ReadFloor)->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(BM_TallyOneFilter);
BENCHMARK(BM_Figures);
BENCHMARK(BM_FieldByField);
BENCHMARK(BM_Sqlite);

} // namespace
} // namespace quorbel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) quorbel::survey_path = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
