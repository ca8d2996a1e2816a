// The command-line options, both ways. Any arguments (the input split at
// NUL bytes) given to render's options and to the --where reader of every
// command: whatever is accepted lies in the ranges the viewer keeps. And a
// command line made from the input of values inside those ranges, written
// as a user would: it must be accepted with exactly those values, and with
// one of them moved just outside its range it must be refused.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

void check_accepted(const cli::RenderOptions& o) {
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

// The input's bytes, one at a time, then zeros.
struct Bytes {
    const std::uint8_t* p;
    std::size_t n;
    std::uint32_t next() { return n > 0 ? (--n, *p++) : 0; }
    std::uint32_t word() { return next() | next() << 8; }
};

std::string decimal(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
    return text;
}

// A sound render command line from the input, and what it must give; with
// `spoil` 1 to 8, one value moved just outside its range instead.
struct Made {
    std::vector<std::string> args;
    cli::RenderOptions expected;
};

Made make_command(Bytes b, unsigned spoil) {
    Made m;
    cli::RenderOptions& e = m.expected;
    m.args = {"in.lto", "out.png"};
    e.in_path = "in.lto";
    e.out_path = "out.png";
    const auto add = [&m](std::string name, std::string value) {
        m.args.push_back(std::move(name));
        m.args.push_back(std::move(value));
    };
    const std::uint32_t present = b.word();
    if (present & 1) {
        e.width = static_cast<int>(1 + b.word() % OFFSCREEN_MAX_SIDE);
        e.height = static_cast<int>(1 + b.word() % OFFSCREEN_MAX_SIDE);
        add("--size", std::to_string(spoil == 1 ? OFFSCREEN_MAX_SIDE + 1 : e.width) + "x" +
                          std::to_string(e.height));
    }
    if (present & 2) {
        const std::string text = decimal(MIN_ZOOM_DISTANCE + static_cast<float>(b.word()) * 7.5f);
        e.view.zoom_distance = std::strtof(text.c_str(), nullptr);
        add("--zoom", spoil == 2 ? decimal(MIN_ZOOM_DISTANCE - 0.5f) : text);
    }
    if (present & 4) {
        const std::string text = decimal(-PITCH_LIMIT + static_cast<float>(b.word() % 18001) / 100);
        e.view.pitch = std::strtof(text.c_str(), nullptr);
        add("--pitch", spoil == 3 ? decimal(PITCH_LIMIT + 0.5f) : text);
    }
    if (present & 8) {
        const std::string text = decimal(-YAW_LIMIT + static_cast<float>(b.word() % 36001) / 100);
        e.view.yaw = std::strtof(text.c_str(), nullptr);
        add("--yaw", spoil == 4 ? decimal(-YAW_LIMIT - 0.5f) : text);
    }
    if (present & 16) {
        e.pick_row = FIRST_COUNTY + b.next() % LAST_COUNTY;
        add("--pick", std::to_string(spoil == 5 ? LAST_COUNTY + 1 : *e.pick_row));
    }
    if (present & 32) {
        const bool share = b.next() & 1;
        e.heights = share ? HeightMode::share_of_base : HeightMode::count;
        add("--heights", spoil == 6 ? "shares" : share ? "share" : "count");
    }
    if (present & 64) {
        e.question = 1 + b.next() % QUESTION_COUNT;
        e.chart = b.next() % (cli::LAST_CHART + 1);
        add("--question", std::to_string(spoil == 7 ? QUESTION_COUNT + 1 : *e.question));
        add("--chart", std::to_string(*e.chart));
    }
    // Demographic criteria (every field from Q59 on but Q67 and Q68), each
    // field once, a code that fits it.
    const unsigned criteria = b.next() % 4;
    for (unsigned i = 0; i < criteria; ++i) {
        const std::size_t index = QUESTION_COUNT + b.next() % (FIELD_COUNT - QUESTION_COUNT);
        const Field f = static_cast<Field>(index);
        if (f == Field::Q67 || f == Field::Q68) continue;
        bool seen = false;
        for (Field g : e.where) seen = seen || g == f;
        if (seen) continue;
        const std::uint32_t code = 1 + b.word() % field_mask(f);
        e.where.push_back(f);
        store_field(e.filter, f, code);
        const std::uint32_t given = spoil == 8 && i == 0 ? 0 : code; // 0 would match everyone
        add("--where", std::string(field_layout(f).name) + "=" + std::to_string(given));
        if (spoil == 8 && i == 0) break;
    }
    return m;
}

bool same_view(const cli::RenderOptions& a, const cli::RenderOptions& b) {
    return a.in_path == b.in_path && a.out_path == b.out_path && a.width == b.width &&
           a.height == b.height && a.view.zoom_distance == b.view.zoom_distance &&
           a.view.pitch == b.view.pitch && a.view.yaw == b.view.yaw && a.pick_row == b.pick_row &&
           a.heights == b.heights && a.question == b.question && a.chart == b.chart &&
           a.where == b.where && std::memcmp(&a.filter, &b.filter, sizeof a.filter) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Any arguments: what is accepted is in range.
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> args;
    while (args.size() < MAX_ARGS) {
        const std::size_t nul = rest.find('\0');
        args.push_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    cli::RenderOptions any;
    if (!cli::parse_render_options(args, any)) check_accepted(any);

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

    // A sound command line is accepted with its values; spoilt, refused.
    const Made sound = make_command(Bytes{data, size}, 0);
    std::vector<std::string_view> sound_args(sound.args.begin(), sound.args.end());
    cli::RenderOptions o;
    const auto error = cli::parse_render_options(sound_args, o);
    FUZZ_CHECK(!error);
    FUZZ_CHECK(same_view(o, sound.expected));
    const unsigned spoil = 1 + (size > 0 ? data[size - 1] : 0u) % 8;
    const Made spoilt = make_command(Bytes{data, size}, spoil);
    if (spoilt.args.size() != sound.args.size() || spoilt.args != sound.args) {
        std::vector<std::string_view> spoilt_args(spoilt.args.begin(), spoilt.args.end());
        cli::RenderOptions refused;
        FUZZ_CHECK(cli::parse_render_options(spoilt_args, refused).has_value());
    }
    return 0;
}
