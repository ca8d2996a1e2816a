// The command-line options fed any arguments: the input is split into
// arguments at NUL bytes and given to the render options and to the
// --where reader of every command. Whatever is accepted must lie in the
// ranges the viewer keeps.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/render_options.h"
#include "fuzz/fuzz_check.h"
#include "scene/offscreen.h"
#include "survey/limits.h"
#include "tally/groups.h"
#include "view/camera.h"

namespace {

using namespace quorbel;

constexpr std::size_t MAX_ARGS = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> args;
    while (args.size() < MAX_ARGS) {
        const std::size_t nul = rest.find('\0');
        args.push_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }

    cli::RenderOptions o;
    if (!cli::parse_render_options(args, o)) {
        FUZZ_CHECK(!o.in_path.empty() && !o.out_path.empty());
        FUZZ_CHECK(o.width >= 1 && o.width <= OFFSCREEN_MAX_SIDE);
        FUZZ_CHECK(o.height >= 1 && o.height <= OFFSCREEN_MAX_SIDE);
        FUZZ_CHECK(o.view.zoom_distance >= MIN_ZOOM_DISTANCE);
        FUZZ_CHECK(o.view.pitch >= -PITCH_LIMIT && o.view.pitch <= PITCH_LIMIT);
        FUZZ_CHECK(o.view.yaw >= -YAW_LIMIT && o.view.yaw <= YAW_LIMIT);
        FUZZ_CHECK(!o.pick_row || (*o.pick_row >= FIRST_COUNTY && *o.pick_row <= LAST_COUNTY));
        FUZZ_CHECK(o.question.has_value() == o.chart.has_value());
        FUZZ_CHECK(!o.question || (*o.question >= 1 && *o.question <= QUESTION_COUNT));
        FUZZ_CHECK(!o.chart || *o.chart <= cli::LAST_CHART);
        // A chart over the map takes no other question's answer.
        if (o.question && *o.chart != 0) {
            for (Field f : o.where) {
                FUZZ_CHECK(static_cast<std::size_t>(f) >= QUESTION_COUNT ||
                           f == question_field(*o.question - 1));
            }
        }
    }

    RespondentRecord filter{};
    AnswerGroups groups;
    std::vector<Field> seen;
    for (std::string_view arg : args) {
        const std::size_t before = seen.size();
        if (!cli::apply_where(arg, filter, groups, seen)) {
            FUZZ_CHECK(seen.size() == before + 1);
            const Field f = seen.back();
            FUZZ_CHECK(f != Field::Q67 && f != Field::Q68);
            // One code in the filter, or a group of several: never both,
            // never 0, which would match everyone.
            const std::vector<std::uint16_t> codes = criterion_codes(filter, groups, f);
            FUZZ_CHECK(!codes.empty());
            FUZZ_CHECK(codes.size() == 1 || read_field(filter, f) == 0);
            for (std::uint16_t c : codes) FUZZ_CHECK(c >= 1 && c <= field_mask(f));
        } else {
            FUZZ_CHECK(seen.size() == before);
        }
    }
    return 0;
}
