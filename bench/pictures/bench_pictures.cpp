// What a question step costs for its chart, and what writing a PNG costs.
//
// Charts: drawing one chart of the sample survey (counting, layout, paint)
// against reading one chart picture as the viewer read them before it drew
// its own: a 600 x 400 24-bit BMP file (and one of the drawn picture's
// size). Drawing warm is the case of every step after the first; cold
// loads the fonts and rasterises every glyph anew.
//
// PNG: encoding the 1024 x 768 render of the sample with the program's
// encoder (zlib level 1, no row filter), against the same encoder at zlib's
// default level with a row filter chosen per row, the way libpng wrote its
// files by default.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/offscreen.h"
#include "scene/picture/chart_picture.h"
#include "scene/picture/font.h"
#include "scene/picture/image.h"
#include "scene/picture/png.h"
#include "scene/renderer.h"
#include "scene/view_state.h"
#include "survey/store.h"
#include "tally/tally.h"

namespace quorbel {
namespace {

const char* const SAMPLE = "data/samples/survey.lto";
const std::size_t QUESTION = 2; // Q3: six answers, the charts' usual size

void set_up() {
    static bool ready = false;
    if (ready) return;
    std::filesystem::current_path(QUORBEL_SOURCE_DIR);
    std::string error;
    if (!load_record_file(SAMPLE) || !load_fonts(&error)) {
        std::fprintf(stderr, "can't set up: no %s or %s\n", SAMPLE, error.c_str());
        std::exit(1);
    }
    ready = true;
}

// A 24-bit BMP file of the picture's first `w` x `h` pixels, as the chart
// pictures were written: 54-byte header, rows bottom-up, blue green red.
std::string write_bmp_file(const ImageBuffer& picture, int w, int h, const char* name) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    const int row = (w * 3 + 3) / 4 * 4;
    std::vector<unsigned char> bytes(54 + static_cast<std::size_t>(row) * h, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<unsigned char>(v >> (8 * k));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    bytes[26] = 1;
    bytes[28] = 24;
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p =
                picture.pixels.get() + (static_cast<std::size_t>(r) * picture.width + x) * 3;
            unsigned char* q = bytes.data() + 54 + static_cast<std::size_t>(r) * row + x * 3;
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "can't write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

void read_bmp_bench(benchmark::State& state, int w, int h, const char* name) {
    set_up();
    ImageBuffer picture{};
    draw_chart(QUESTION, 2, SelectionFilter{}, AnswerGroups{}, picture);
    const std::string path = write_bmp_file(picture, w, h, name);
    for (auto _ : state) {
        ImageBuffer read{};
        if (read_bmp(path.c_str(), read) == 0) state.SkipWithError("read_bmp failed");
        benchmark::DoNotOptimize(read.pixels);
    }
    std::filesystem::remove(path);
}

void BM_ReadChartBmp600x400(benchmark::State& state) {
    read_bmp_bench(state, 600, 400, "quorbel-bench-chart-600x400.bmp");
}
BENCHMARK(BM_ReadChartBmp600x400)->Unit(benchmark::kMicrosecond);

void BM_ReadChartBmpDrawnSize(benchmark::State& state) {
    read_bmp_bench(state, CHART_WIDTH, CHART_HEIGHT, "quorbel-bench-chart-drawn-size.bmp");
}
BENCHMARK(BM_ReadChartBmpDrawnSize)->Unit(benchmark::kMicrosecond);

// Chart 1, 2 or 3 of Q3 with everyone counted, fonts and glyphs warm.
void BM_DrawChart(benchmark::State& state) {
    set_up();
    const auto chart = static_cast<unsigned>(state.range(0));
    SelectionFilter filter{};
    store_field(filter, Field::Q3, 1);
    for (auto _ : state) {
        ImageBuffer picture{};
        if (!draw_chart(QUESTION, chart, filter, AnswerGroups{}, picture))
            state.SkipWithError("draw_chart failed");
        benchmark::DoNotOptimize(picture.pixels);
    }
}
BENCHMARK(BM_DrawChart)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

// The three steps of chart 2: counting, layout, paint.
void BM_ChartSteps(benchmark::State& state) {
    set_up();
    QuestionCounts counts{};
    count_question(QUESTION, SelectionFilter{}, AnswerGroups{}, counts);
    const ChartLayout layout = layout_chart(ChartKind::districts, counts, SelectionFilter{},
                                            AnswerGroups{}, record_store.record_count);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            count_question(QUESTION, SelectionFilter{}, AnswerGroups{}, counts);
            benchmark::DoNotOptimize(counts);
            break;
        case 1: {
            const ChartLayout l = layout_chart(ChartKind::districts, counts, SelectionFilter{},
                                               AnswerGroups{}, record_store.record_count);
            benchmark::DoNotOptimize(l.texts.data());
            break;
        }
        default: {
            ImageBuffer picture{};
            paint_chart(layout, picture);
            benchmark::DoNotOptimize(picture.pixels);
        }
        }
    }
    state.SetLabel(state.range(0) == 0 ? "count" : state.range(0) == 1 ? "layout" : "paint");
}
BENCHMARK(BM_ChartSteps)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The first chart of a run: the fonts read and checked, every glyph
// rasterised.
void BM_DrawChartCold(benchmark::State& state) {
    set_up();
    for (auto _ : state) {
        unload_fonts();
        ImageBuffer picture{};
        if (!draw_chart(QUESTION, 2, SelectionFilter{}, AnswerGroups{}, picture)) {
            state.SkipWithError("draw_chart failed");
        }
        benchmark::DoNotOptimize(picture.pixels);
    }
    load_fonts();
}
BENCHMARK(BM_DrawChartCold)->Unit(benchmark::kMillisecond);

// The sample's start view at 1024 x 768, as quorbel-cli render draws it,
// top row first. The context lives only while the frame is drawn: one
// left to the program's exit would be destroyed after the renderer's own
// teardown (LLVM's, under llvmpipe), which it still needs.
const std::vector<std::uint8_t>& render_rgb() {
    static std::vector<std::uint8_t> rgb;
    if (!rgb.empty()) return rgb;
    set_up();
    OffscreenContext gl;
    std::string error;
    constexpr int W = 1024, H = 768;
    if (!gl.create(W, H, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    view_state = START_VIEW_STATE;
    selection_filter = SelectionFilter{};
    set_projection(pack_size(W, H));
    init_renderer();
    glFinish();
    rgb.resize(static_cast<std::size_t>(W) * H * 3);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* src = gl.rgba() + static_cast<std::size_t>(H - 1 - y) * W * 4;
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * W + x) * 3 + c] = src[x * 4 + c];
    }
    return rgb;
}

void BM_EncodeRenderPng(benchmark::State& state) {
    const std::vector<std::uint8_t>& rgb = render_rgb();
    std::vector<std::uint8_t> png;
    for (auto _ : state) {
        if (!encode_png_rgb(rgb.data(), 1024, 768, 1024 * 3, png))
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_EncodeRenderPng)->Unit(benchmark::kMillisecond);

void BM_EncodeRenderPngDefaultLevel(benchmark::State& state) {
    const std::vector<std::uint8_t>& rgb = render_rgb();
    std::vector<std::uint8_t> png;
    // zlib's default level is 6; -1 lets the encoder pick each row's filter.
    const PngSettings libpng_like{6, -1};
    for (auto _ : state) {
        if (!encode_png_rgb(rgb.data(), 1024, 768, 1024 * 3, png, libpng_like)) {
            state.SkipWithError("encode failed");
        }
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_EncodeRenderPngDefaultLevel)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorbel

BENCHMARK_MAIN();
