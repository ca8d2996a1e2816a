// The CSV import of the sample survey, side by side with a plain read of
// the same file's bytes (no import can be faster), and the CSV export of
// the imported store. pandas' read_csv on the same file is timed by
// pandas_read.py in this folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <vector>

#include "survey/csv_export.h"
#include "survey/csv_import.h"
#include "survey/store.h"

namespace quorbel {
namespace {

// The file to import: the first argument that is not a benchmark option,
// or the committed sample.
std::string survey_path = QUORBEL_SOURCE_DIR "/data/samples/survey.csv";

std::size_t file_size(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size < 0 ? 0 : static_cast<std::size_t>(size);
}

// The import names the sample's few misspelt counties on standard output
// at every run; while it is timed, that output goes to /dev/null.
class StdoutToNull {
  public:
    StdoutToNull() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~StdoutToNull() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

  private:
    int saved_;
};

void BM_ImportCsv(benchmark::State& state) {
    const std::size_t bytes = file_size(survey_path);
    {
        StdoutToNull quiet;
        for (auto _ : state) {
            if (!import_csv_file(survey_path)) {
                state.SkipWithError("import failed");
                break;
            }
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * record_store.record_count));
    state.counters["records"] = record_store.record_count;
}

// Opens the survey file and reads all its bytes into `buffer`; false when
// it cannot be opened.
bool read_survey(std::vector<char>& buffer, std::size_t& got) {
    std::FILE* f = std::fopen(survey_path.c_str(), "rb");
    if (f == nullptr) return false;
    got = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    return true;
}

// Opens the file and reads all its bytes into a buffer: the limit.
void BM_PlainRead(benchmark::State& state) {
    const std::size_t bytes = file_size(survey_path);
    std::vector<char> buffer(bytes + 1);
    for (auto _ : state) {
        std::size_t got = 0;
        if (!read_survey(buffer, got)) {
            state.SkipWithError("can't open the survey file");
            break;
        }
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The floor of the import: read the file and write the offset of every
// separator (comma and LF) into an array, the least any splitter must do.
// The separators are found 64 bytes at a time with the widest compare the
// machine has, and their offsets written eight at a time without a test
// per separator (a loop that stops after a data-dependent count would
// mispredict a branch per block).
constexpr std::size_t BLOCK = 64;

inline std::uint32_t* write_offsets(std::uint64_t bits, std::uint32_t base, std::uint32_t* out) {
    const unsigned count = static_cast<unsigned>(__builtin_popcountll(bits));
    std::uint32_t* const end = out + count;
    while (out < end) {
#pragma GCC unroll 8
        for (unsigned k = 0; k < 8; ++k) {
            out[k] =
                base + static_cast<std::uint32_t>(__builtin_ctzll(bits | (std::uint64_t{1} << 63)));
            bits &= bits - 1;
        }
        out += 8;
    }
    return end;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2,bmi,popcnt"))) std::size_t separators_avx2(const char* p, std::size_t n,
                                                                       std::uint32_t* out) {
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i lf = _mm256_set1_epi8('\n');
    std::uint32_t* const first = out;
    std::size_t at = 0;
    for (; at + BLOCK <= n; at += BLOCK) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 32));
        const auto lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(a, comma), _mm256_cmpeq_epi8(a, lf))));
        const auto hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(b, comma), _mm256_cmpeq_epi8(b, lf))));
        out = write_offsets(std::uint64_t{hi} << 32 | lo, static_cast<std::uint32_t>(at), out);
    }
    for (; at < n; ++at) {
        *out = static_cast<std::uint32_t>(at);
        out += p[at] == ',' || p[at] == '\n' ? 1 : 0;
    }
    return static_cast<std::size_t>(out - first);
}
#endif

// Byte by byte, as the build compiles a plain loop, for comparison.
std::size_t separators_bytewise(const char* p, std::size_t n, std::uint32_t* out) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < n; ++at) {
        out[count] = static_cast<std::uint32_t>(at);
        count += p[at] == ',' || p[at] == '\n' ? 1 : 0;
    }
    return count;
}

bool has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

std::size_t find_separators(const char* p, std::size_t n, std::uint32_t* out) {
#if defined(__x86_64__) || defined(__i386__)
    if (has_avx2()) return separators_avx2(p, n, out);
#endif
    return separators_bytewise(p, n, out);
}

// Arg 0: the widest compare; 1: byte by byte.
void BM_ReadAndFindSeparators(benchmark::State& state) {
    const std::size_t bytes = file_size(survey_path);
    std::vector<char> buffer(bytes + 1);
    // Room for the eight written at a time past the last separator.
    std::vector<std::uint32_t> offsets(bytes + 8);
    const bool bytewise = state.range(0) == 1;
    std::size_t found = 0;
    for (auto _ : state) {
        std::size_t got = 0;
        if (!read_survey(buffer, got)) {
            state.SkipWithError("can't open the survey file");
            break;
        }
        found = bytewise ? separators_bytewise(buffer.data(), got, offsets.data())
                         : find_separators(buffer.data(), got, offsets.data());
        benchmark::DoNotOptimize(offsets.data());
        benchmark::ClobberMemory();
    }
    // Both ways must find every separator, and only those.
    std::size_t expected = 0;
    for (std::size_t i = 0; i + 1 < buffer.size(); ++i)
        expected += buffer[i] == ',' || buffer[i] == '\n' ? 1 : 0;
    if (found != expected) state.SkipWithError("separator count differs from a plain count");
    state.counters["separators"] = static_cast<double>(found);
    state.SetLabel(bytewise ? "byte by byte" : has_avx2() ? "AVX2" : "byte by byte (no AVX2)");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Formats every record of the imported store as its export line, without
// a file: the export's own work.
void BM_FormatExportLines(benchmark::State& state) {
    {
        StdoutToNull quiet;
        import_csv_file(survey_path);
    }
    std::size_t total = 0;
    std::array<char, CSV_EXPORT_LINE_MAX> line;
    for (auto _ : state) {
        total = 0;
        for (std::uint32_t i = 0; i < record_store.record_count; ++i)
            total += format_csv_record(record_store.records[i], line);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * record_store.record_count));
}

// The whole export to a file beside /tmp, including the flush to disk that
// makes the replacement safe.
void BM_ExportCsv(benchmark::State& state) {
    {
        StdoutToNull quiet;
        import_csv_file(survey_path);
    }
    const std::string out = "/tmp/quorbel-bench-export-" + std::to_string(getpid()) + ".csv";
    for (auto _ : state) {
        if (!export_csv_file(out)) {
            state.SkipWithError("export failed");
            break;
        }
    }
    const std::size_t bytes = file_size(out);
    std::remove(out.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * record_store.record_count));
}

BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAndFindSeparators)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormatExportLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorbel

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) quorbel::survey_path = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
