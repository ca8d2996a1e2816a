// The cost of a frame offscreen at 1024 x 768 with the sample survey: a
// full rebuild (tally, both lists, one frame), a redraw from the lists, and
// the irreducible frame on the same renderer (clear plus one window-filling
// textured quad of the map). Also reading the map picture against a plain
// read of its bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/marks.h"
#include "scene/offscreen.h"
#include "scene/picture/image.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scene/shading.h"
#include "scene/view_state.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/tally.h"

namespace quorbel {
namespace {

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
const char* const SAMPLE = "data/samples/survey.lto";
const char* const MAP = "data/maps/lotto_dist.bmp";

// The committed files the benchmarks measure; a checkout without them is
// broken, and the run stops rather than measure something else.
[[noreturn]] void missing(const char* path) {
    std::fprintf(stderr, "bench_scene: can't read %s (committed with the program)\n", path);
    std::exit(1);
}

// The one context of the run, set up on first use and destroyed by main
// before the program's static objects go: the renderer (LLVM, under
// llvmpipe) registers its own teardown at exit only when the first context
// is made, so a context destroyed at exit would be destroyed after the
// renderer it belongs to.
std::unique_ptr<OffscreenContext> context;

// The context and renderer for the whole run, set up on first use.
OffscreenContext& renderer() {
    if (!context) {
        context = std::make_unique<OffscreenContext>();
        OffscreenContext& gl = *context;
        std::filesystem::current_path(QUORBEL_SOURCE_DIR);
        if (!load_record_file(SAMPLE)) missing(SAMPLE);
        ImageBuffer map{};
        if (read_bmp(MAP, map) == 0) missing(MAP);
        std::string error;
        if (!gl.create(WIDTH, HEIGHT, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        std::fprintf(stderr, "renderer: %s, %s; %u records\n",
                     reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                     reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                     record_store.record_count);
        selection_filter = SelectionFilter{};
        set_projection(pack_size(WIDTH, HEIGHT));
        init_renderer();
    }
    return *context;
}

// Views: 0 the start view, 1 tilted (pitch 50, yaw 30).
void set_view(benchmark::State& state) {
    view_state = START_VIEW_STATE;
    if (state.range(0) == 1) {
        view_state.pitch = 50.0f;
        view_state.yaw = 30.0f;
    }
    state.SetLabel(state.range(0) == 0 ? "start view" : "pitch 50, yaw 30");
}

void BM_FullRebuild(benchmark::State& state) {
    renderer();
    set_view(state);
    for (auto _ : state) build_scene(); // present_frame ends in glFinish
}
BENCHMARK(BM_FullRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The rebuild of a realistic selection, Q1 = Yes among women: the tally,
// the figures beside it (every county's and district's test against the
// rest of the state), the lists and a frame; the second argument 1 draws
// heights by share, with the marks of the flags and the tests.
void BM_FullRebuildSelection(benchmark::State& state) {
    renderer();
    set_view(state);
    selection_filter = SelectionFilter{};
    store_field(selection_filter, Field::Q1, 1);
    store_field(selection_filter, Field::GEND, 2);
    height_mode = state.range(1) == 1 ? HeightMode::share_of_base : HeightMode::count;
    for (auto _ : state) build_scene();
    selection_filter = SelectionFilter{};
    height_mode = HeightMode::count;
    state.SetLabel(std::string(state.range(0) == 0 ? "start view" : "pitch 50, yaw 30") +
                   (state.range(1) == 1 ? ", heights by share" : ", heights by count"));
}
BENCHMARK(BM_FullRebuildSelection)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The rebuild with the counties shaded (Map > Shade Counties): the map's
// texels recoloured and uploaded on top of the same work. Each rebuild
// counts another answer to Q1 (Yes, No, Yes, ...), so that every county's
// colour changes, as when the user picks another answer; the shading is
// prepared (both pictures read) before the clock starts, as the viewer
// does the first time it is chosen. The first argument, the district map,
// is the same rebuilds unshaded: what the shading is measured against.
void BM_FullRebuildShaded(benchmark::State& state) {
    renderer();
    view_state = START_VIEW_STATE;
    const auto mode = static_cast<ShadeMode>(state.range(0));
    state.SetLabel(mode == ShadeMode::districts       ? "not shaded, the same selections"
                   : mode == ShadeMode::share_of_base ? "by share of base"
                                                      : "by count");
    if (!shading_ready()) missing("data/maps/lotto_counties.bmp");
    shade_mode = mode;
    build_scene();
    std::uint32_t answer = 1;
    for (auto _ : state) {
        selection_filter = SelectionFilter{};
        store_field(selection_filter, Field::Q1, answer);
        answer = 3 - answer;
        build_scene();
    }
    selection_filter = SelectionFilter{};
    shade_mode = ShadeMode::districts;
    build_scene();
}
BENCHMARK(BM_FullRebuildShaded)
    ->Arg(static_cast<int>(ShadeMode::districts))
    ->Arg(static_cast<int>(ShadeMode::share_of_base))
    ->Arg(static_cast<int>(ShadeMode::count))
    ->Unit(benchmark::kMillisecond);

// What the shading adds to a rebuild, apart: the counties' colours worked
// out and written into the texels (CPU only), and the same with the upload
// into the map texture, finished.
void BM_ShadeTexels(benchmark::State& state) {
    renderer();
    if (!shading_ready()) missing("data/maps/lotto_counties.bmp");
    ShadeLayout layout;
    ImageBuffer map{}, ids{};
    if (read_bmp(MAP, map) == 0) missing(MAP);
    if (read_bmp_indices("data/maps/lotto_counties.bmp", ids) == 0)
        missing("data/maps/lotto_counties.bmp");
    prepare_shading(map, ids, layout, nullptr);
    // Every county changes colour each time: the shades by share and by
    // count in turn (the counts of the all-zero filter).
    ShadeLegend legend{};
    const std::array<CountyShade, 256> shades[2] = {county_shades(ShadeMode::share_of_base, legend),
                                                    county_shades(ShadeMode::count, legend)};
    std::size_t k = 0;
    for (auto _ : state) {
        shade_texels(layout, shades[k]);
        k = 1 - k;
        benchmark::DoNotOptimize(layout.texels.data());
    }
}
BENCHMARK(BM_ShadeTexels)->Unit(benchmark::kMillisecond);

// What the first shading costs once, before the recolouring: both
// pictures read and the layout worked out (which texels are fills, blends,
// ink).
void BM_PrepareShading(benchmark::State& state) {
    renderer();
    for (auto _ : state) {
        ImageBuffer map{}, ids{};
        if (read_bmp(MAP, map) == 0) missing(MAP);
        if (read_bmp_indices("data/maps/lotto_counties.bmp", ids) == 0)
            missing("data/maps/lotto_counties.bmp");
        ShadeLayout layout;
        prepare_shading(map, ids, layout, nullptr);
        benchmark::DoNotOptimize(layout.texels.data());
    }
}
BENCHMARK(BM_PrepareShading)->Unit(benchmark::kMillisecond);

void BM_ShadeMapTexture(benchmark::State& state) {
    renderer();
    if (!shading_ready()) missing("data/maps/lotto_counties.bmp");
    ShadeMode modes[2] = {ShadeMode::share_of_base, ShadeMode::count};
    std::size_t k = 0;
    for (auto _ : state) {
        shade_mode = modes[k];
        k = 1 - k;
        shade_map_texture();
        glFinish();
    }
    shade_mode = ShadeMode::districts;
    shade_map_texture();
}
BENCHMARK(BM_ShadeMapTexture)->Unit(benchmark::kMillisecond);

void BM_Redraw(benchmark::State& state) {
    renderer();
    set_view(state);
    build_scene();
    for (auto _ : state) {
        draw_frame();
        present_frame();
    }
}
BENCHMARK(BM_Redraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The frame without presenting it: only draw_frame is timed, which hands
// the commands to the renderer; the frame is finished after the clock
// stops, so every run starts with nothing queued.
void BM_DrawFrameUnpresented(benchmark::State& state) {
    renderer();
    set_view(state);
    build_scene();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        draw_frame();
        const auto end = std::chrono::steady_clock::now();
        glFinish();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_DrawFrameUnpresented)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The least a frame of this renderer can cost: clear colour and depth, and
// the map texture over the whole window.
void BM_IrreducibleFrame(benchmark::State& state) {
    renderer();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, MAP_TEXTURE);
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glFinish();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
BENCHMARK(BM_IrreducibleFrame)->Unit(benchmark::kMillisecond);

void BM_ReadMapBmp(benchmark::State& state) {
    renderer();
    for (auto _ : state) {
        ImageBuffer image{};
        if (read_bmp(MAP, image) == 0) missing(MAP);
        benchmark::DoNotOptimize(image.pixels);
    }
}
BENCHMARK(BM_ReadMapBmp)->Unit(benchmark::kMillisecond);

// The floor for reading the picture: its bytes into memory in one read.
void BM_ReadMapBytes(benchmark::State& state) {
    renderer();
    for (auto _ : state) {
        std::FILE* f = std::fopen(MAP, "rb");
        if (f == nullptr) missing(MAP);
        std::fseek(f, 0, SEEK_END);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
}
BENCHMARK(BM_ReadMapBytes)->Unit(benchmark::kMillisecond);

// The map picture read once, for the upload benchmarks.
const ImageBuffer& map_picture() {
    static ImageBuffer image{};
    if (image.pixels == nullptr && read_bmp(MAP, image) == 0) {
        std::fprintf(stderr, "no map picture %s\n", MAP);
        std::exit(1);
    }
    return image;
}

// Each upload goes to a texture name of its own, deleted after the clock
// stops, so every run allocates the texture afresh as make_map does.
constexpr GLuint UPLOAD_TEXTURE = 100;

template <typename Upload> void time_upload(benchmark::State& state, Upload upload) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        glBindTexture(GL_TEXTURE_2D, UPLOAD_TEXTURE);
        upload();
        glFinish();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        glDeleteTextures(1, &UPLOAD_TEXTURE);
    }
}

// The program's upload of the map: widened to RGBA strip by strip.
void BM_UploadMap(benchmark::State& state) {
    renderer();
    const ImageBuffer& image = map_picture();
    time_upload(state, [&] { upload_rgb_texture(image); });
}
BENCHMARK(BM_UploadMap)->UseManualTime()->Unit(benchmark::kMillisecond);

// The upload as RGB bytes, as it was done before.
void BM_UploadMapAsRgb(benchmark::State& state) {
    renderer();
    const ImageBuffer& image = map_picture();
    time_upload(state, [&] {
        glTexImage2D(GL_TEXTURE_2D, 0, 3, image.width, image.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     image.pixels.get());
    });
}
BENCHMARK(BM_UploadMapAsRgb)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: the same texels already RGBA in memory, in the renderer's own
// format, handed over in one call.
void BM_UploadMapFloor(benchmark::State& state) {
    renderer();
    const ImageBuffer& image = map_picture();
    static std::vector<std::uint8_t> rgba;
    rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    rgb_to_rgba(image.pixels.get(), rgba.data(), rgba.size() / 4);
    time_upload(state, [&] {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
    });
}
BENCHMARK(BM_UploadMapFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

// The highlight's mask of the map picture, as make_map makes it.
void BM_DistrictMask(benchmark::State& state) {
    renderer();
    const ImageBuffer& image = map_picture();
    for (auto _ : state) benchmark::DoNotOptimize(district_mask(image).data());
}
BENCHMARK(BM_DistrictMask)->Unit(benchmark::kMillisecond);

// The same mask with every pixel's colour searched among the districts', as
// it was made before.
void BM_DistrictMaskSearched(benchmark::State& state) {
    renderer();
    const ImageBuffer& image = map_picture();
    const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
    std::vector<std::uint8_t> mask(n);
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = image.pixels.get() + 3 * i;
            mask[i] = static_cast<std::uint8_t>(district_of_colour(p[0], p[1], p[2]) * MASK_STEP);
        }
        benchmark::DoNotOptimize(mask.data());
    }
}
BENCHMARK(BM_DistrictMaskSearched)->Unit(benchmark::kMillisecond);

// The mask made as make_map makes it, with the record of the districts it
// shows; it is uploaded at the first highlight, not here.
void BM_MakeDistrictMask(benchmark::State& state) {
    renderer();
    const ImageBuffer& image = map_picture();
    for (auto _ : state) make_district_mask(image, false, 0);
}
BENCHMARK(BM_MakeDistrictMask)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorbel

// llvmpipe renders on one thread per core unless told otherwise, so its
// figures would follow the machine's load: the benchmark fixes the count
// (LP_NUM_THREADS, default 4 here) before the first context exists.
int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "4", 0);
    std::fprintf(stderr, "LP_NUM_THREADS=%s\n", std::getenv("LP_NUM_THREADS"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quorbel::context.reset();
    return 0;
}
