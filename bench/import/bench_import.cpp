// The CSV import of the sample survey, side by side with a plain read of
// the same file's bytes (no import can be faster), and the CSV export of
// the imported store. pandas' read_csv on the same file is timed by
// pandas_read.py in this folder.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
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

// Opens the survey file and reads all its bytes into `buffer` with the
// system's own calls, the least a read costs; false when it cannot be
// opened.
bool read_survey(std::vector<char>& buffer, std::size_t& got) {
    const int fd = open(survey_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    got = 0;
    for (ssize_t r;
         got < buffer.size() && (r = read(fd, buffer.data() + got, buffer.size() - got)) > 0;)
        got += static_cast<std::size_t>(r);
    close(fd);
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
// Written the import's own fastest way, so that the floor is never slower
// than the import's split: each 64 bytes compared with both separators 32
// at a time, and the offsets of each eight bytes' separators taken from a
// table, widened to 32 bits, added to the eight's first offset and stored
// as eight at once; the next eight start after the real ones (the slots
// past them get junk that later offsets overwrite). No branch depends on
// the separators.
constexpr std::size_t BLOCK = 64;

#if defined(__x86_64__) || defined(__i386__)
// The offsets of the set bits of each byte value, lowest first, the rest
// of the eight bytes 0.
constexpr std::array<std::array<std::uint8_t, 8>, 256> BIT_OFFSETS = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned b = 0; b < 8; ++b)
            if (m >> b & 1u) t[m][k++] = static_cast<std::uint8_t>(b);
    }
    return t;
}();

__attribute__((target("avx2,popcnt"))) std::size_t separators_avx2(const char* p, std::size_t n,
                                                                   std::uint32_t* out) {
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i eight = _mm256_set1_epi32(8);
    std::uint32_t* const first = out;
    std::size_t at = 0;
    for (; at + BLOCK <= n; at += BLOCK) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 32));
        const auto lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(a, comma), _mm256_cmpeq_epi8(a, lf))));
        const auto hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(b, comma), _mm256_cmpeq_epi8(b, lf))));
        const std::uint64_t bits = std::uint64_t{hi} << 32 | lo;
        __m256i base = _mm256_set1_epi32(static_cast<int>(at));
#pragma GCC unroll 8
        for (unsigned j = 0; j < 8; ++j) {
            const auto m = static_cast<unsigned>(bits >> (8 * j)) & 0xFFu;
            const __m256i offsets = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(BIT_OFFSETS[m].data())));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi32(offsets, base));
            out += __builtin_popcount(m);
            base = _mm256_add_epi32(base, eight);
        }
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
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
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
