// The CSV import of the sample survey, side by side with a plain read of
// the same file's bytes (no import can be faster), and the CSV export of
// the imported store. pandas' read_csv on the same file is timed by
// pandas_read.py in this folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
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

// Reads the file and counts its commas: the least work any splitter has to
// add to the plain read.
void BM_ReadAndCountCommas(benchmark::State& state) {
    const std::size_t bytes = file_size(survey_path);
    std::vector<char> buffer(bytes + 1);
    for (auto _ : state) {
        std::size_t got = 0;
        if (!read_survey(buffer, got)) {
            state.SkipWithError("can't open the survey file");
            break;
        }
        std::size_t commas = 0;
        for (std::size_t i = 0; i < got; ++i) commas += buffer[i] == ',' ? 1 : 0;
        benchmark::DoNotOptimize(commas);
    }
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
BENCHMARK(BM_ReadAndCountCommas)->Unit(benchmark::kMicrosecond);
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
