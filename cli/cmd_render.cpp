// quorbel-cli render: the map scene of a record file drawn offscreen, as the
// viewer would show it, and written as a PNG picture. Built into the render
// program, quorbel-cli-render (see render_program.h).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/render_options.h"
#include "cli/render_program.h"
#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/offscreen.h"
#include "scene/picture/font.h"
#include "scene/picture/png.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scene/shading.h"
#include "scene/view_state.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/figures.h"
#include "tally/groups.h"
#include "tally/tally.h"
#include "view/camera.h"

namespace quorbel::cli {

namespace {

// The offscreen buffer (bottom row first, RGBA) as PNG rows (top first, RGB).
std::vector<std::uint8_t> rgb_top_down(const OffscreenContext& gl) {
    const int w = gl.width(), h = gl.height();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = gl.rgba() + static_cast<std::size_t>(h - 1 - y) * w * 4;
        std::uint8_t* dst = rgb.data() + static_cast<std::size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            dst[x * 3] = src[x * 4];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    return rgb;
}

int run_render(std::span<const std::string_view> args) {
    RenderOptions o;
    if (auto error = parse_render_options(args, o)) return fail(*error);
    if (!check_distinct_or_fail(o.in_path, o.out_path) || !load_records_or_fail(o.in_path))
        return EXIT_FAILED;

    OffscreenContext gl;
    std::string gl_error;
    if (!gl.create(o.width, o.height, &gl_error)) return fail(gl_error);

    selection_filter = o.filter;
    selection_groups = o.groups;
    base_thresholds = thresholds_in_force(o.thresholds);
    view_state = o.view;
    // As a pick does: the whole district of the county is highlighted.
    highlight_district(o.pick_row);
    height_mode = o.heights;
    // The shading must be had before the first rebuild draws with it.
    std::string shade_error;
    if (o.shade != ShadeMode::districts && !shading_ready(&shade_error))
        return fail("--shade: can't read the county map: " + shade_error);
    shade_mode = o.shade;
    set_projection(
        pack_size(static_cast<std::int16_t>(o.width), static_cast<std::int16_t>(o.height)));
    // Without its map the picture would be a white sheet: the map's own
    // message has said why, and nothing is written.
    if (!init_renderer()) return EXIT_FAILED;
    if (o.question) {
        current_question = static_cast<std::uint8_t>(*o.question - 1);
        view_state.display_mode = static_cast<std::uint8_t>(*o.chart);
        // The chart is drawn from the records unless a picture is supplied;
        // without its fonts the render is refused rather than written bare.
        std::string font_error;
        if (*o.chart != 0 && !load_fonts(&font_error)) return fail(font_error);
        load_chart();
    }
    glFinish();

    const std::vector<std::uint8_t> rgb = rgb_top_down(gl);
    std::vector<std::uint8_t> png;
    const bool encoded =
        encode_png_rgb(rgb.data(), o.width, o.height, std::ptrdiff_t{o.width} * 3, png);
    return write_png_file(o.out_path, encoded, png);
}

const Registrar render_command{command_of(RENDER_SYNTAX, RENDER_SUMMARY, run_render)};

} // namespace

} // namespace quorbel::cli
