/*
 * Turns the words after "render" into a RenderOptions. RENDER_SYNTAX joins the file and option
 * tables with check_render, and parse_render_options hands it to parse_arguments. The reader of an
 * option checks the value's text and either stores it and returns nothing, or returns the error
 * text. Rules that span several options sit in check_render, because a reader judges one value at
 * a time.
 */
#include "cli/render_options.h"

#include <cmath>

#include "cli/render_program.h"
#include "survey/limits.h"
#include "view/camera.h"

namespace quorbel::cli {

namespace {

using Reading = std::optional<std::string>;

// A value without an x leaves both sides empty, so one message serves for a bad shape and for a
// side out of range: 1024x768 passes, 1024 and 0x768 don't. Nothing is stored until both sides
// have passed.
Reading read_size(std::string_view value, RenderOptions& o) {
    const auto parts = split_pair(value, 'x');
    const auto w = parts ? parse_in_range(parts->first, 1, OFFSCREEN_MAX_SIDE) : std::nullopt;
    const auto h = parts ? parse_in_range(parts->second, 1, OFFSCREEN_MAX_SIDE) : std::nullopt;
    if (!w || !h) {
        return "--size needs WIDTHxHEIGHT, each 1 to " + std::to_string(OFFSCREEN_MAX_SIDE) +
               ", got " + quoted(value);
    }
    o.width = static_cast<int>(*w);
    o.height = static_cast<int>(*h);
    return std::nullopt;
}

// An angle of the camera within -limit..limit degrees.
Reading read_angle(std::string_view name, std::string_view value, float limit, float& target) {
    const auto a = parse_float(value);
    // Both ends count as inside: with a limit of 90, 90 and -90 pass and 90.5 is refused.
    if (!a || *a < -limit || *a > limit) {
        return std::string(name) + " needs degrees from " + number_text(-limit) + " to " +
               number_text(limit) + ", got " + quoted(value);
    }
    target = *a;
    return std::nullopt;
}

Reading read_zoom(std::string_view value, RenderOptions& o) {
    const auto z = parse_float(value);
    if (!z || *z < MIN_ZOOM_DISTANCE) {
        return "--zoom needs a number of at least " + number_text(MIN_ZOOM_DISTANCE) + ", got " +
               quoted(value);
    }
    o.view.zoom_distance = *z;
    return std::nullopt;
}

Reading read_target(std::string_view value, RenderOptions& o) {
    const auto parts = split_pair(value, ',');
    const auto x = parts ? parse_float(parts->first) : std::nullopt;
    const auto y = parts ? parse_float(parts->second) : std::nullopt;
    // fabs bounds each axis on both sides of zero: -1000000 passes, -1000001 is refused. The tests
    // for a value come first, since the calls after them dereference x and y.
    if (!x || !y || std::fabs(*x) > MAX_TARGET || std::fabs(*y) > MAX_TARGET) {
        return "--target needs X,Y in map units, got " + quoted(value);
    }
    o.view.view_target.x = *x;
    o.view.view_target.y = *y;
    return std::nullopt;
}

Reading read_pick(std::string_view value, RenderOptions& o) {
    // Written straight to the option: a refused value leaves pick_row empty, just as when --pick
    // is not given.
    o.pick_row = parse_in_range(value, FIRST_COUNTY, LAST_COUNTY);
    if (o.pick_row) return std::nullopt;
    return "--pick needs a county row from 1 to 254, got " + quoted(value);
}

// The viewer's Map > Column Height choice.
Reading read_heights(std::string_view value, RenderOptions& o) {
    if (value == "count") {
        o.heights = HeightMode::count;
    } else if (value == "share") {
        o.heights = HeightMode::share_of_base;
    } else {
        return "--heights needs count or share, got " + quoted(value);
    }
    return std::nullopt;
}

// The viewer's Map > Shade Counties choice; the district map is the
// default.
Reading read_shade(std::string_view value, RenderOptions& o) {
    // No word here selects ShadeMode::districts, so that mode holds only while --shade is left
    // out.
    if (value == "count") {
        o.shade = ShadeMode::count;
    } else if (value == "share") {
        o.shade = ShadeMode::share_of_base;
    } else {
        return "--shade needs count or share, got " + quoted(value);
    }
    return std::nullopt;
}

// A chart laid over the view is the viewer's chart of that question, which
// the viewer only shows with that question's answer on the map.
Reading check_render(const RenderOptions& o) {
    // Chart 0 is exempt because it lays no chart over the map. --question counts from 1 and
    // own_question_only is given a count from 0, so question 5 goes over as 4.
    if (o.question && o.chart && *o.chart != 0) {
        if (auto error = own_question_only(*o.question - 1, o.where)) return error;
    }
    return check_thresholds(o.thresholds);
}

constexpr FileRow<RenderOptions> RENDER_FILES[] = {
    {"IN.lto", &RenderOptions::in_path},
    {"OUT.png", &RenderOptions::out_path},
};

// A reader takes only the value and the options. apply_where, read_angle and read_number need
// more, so a lambda without captures supplies the rest, such as the option's name, its range and
// the field to fill.
constexpr OptionRow<RenderOptions> RENDER_OPTIONS[] = {
    {"--where", "FIELD=CODE[,CODE...]", Need::optional, Repeat::many,
     [](std::string_view v, RenderOptions& o) {
         return apply_where(v, o.filter, o.groups, o.where);
     }},
    {"--size", "WxH", Need::optional, Repeat::once, read_size},
    {"--zoom", "D", Need::optional, Repeat::once, read_zoom},
    {"--pitch", "P", Need::optional, Repeat::once,
     [](std::string_view v, RenderOptions& o) {
         return read_angle("--pitch", v, PITCH_LIMIT, o.view.pitch);
     }},
    {"--yaw", "Y", Need::optional, Repeat::once,
     [](std::string_view v, RenderOptions& o) {
         return read_angle("--yaw", v, YAW_LIMIT, o.view.yaw);
     }},
    {"--target", "X,Y", Need::optional, Repeat::once, read_target},
    {"--pick", "ROW", Need::optional, Repeat::once, read_pick},
    {"--heights", "count|share", Need::optional, Repeat::once, read_heights},
    {"--shade", "share|count", Need::optional, Repeat::once, read_shade},
    {"--question", "N", Need::with_next, Repeat::once,
     [](std::string_view v, RenderOptions& o) {
         return read_number("--question", v, 1, QUESTION_COUNT, o.question);
     }},
    // Chart 0 is the map alone, as the viewer's display mode 0.
    {"--chart", "K", Need::optional, Repeat::once,
     [](std::string_view v, RenderOptions& o) {
         return read_number("--chart", v, 0, LAST_CHART, o.chart);
     }},
    SMALL_BASE_OPTION<RenderOptions>,
    MIN_BASE_OPTION<RenderOptions>,
};

} // namespace

// Stands outside the unnamed namespace, and the header's extern declaration gives this constexpr
// object external linkage; without either, other files could not link to it.
constexpr CommandSyntax<RenderOptions> RENDER_SYNTAX{RENDER_NAME, RENDER_FILES,
                                                     "a record file and an output PNG file",
                                                     RENDER_OPTIONS, check_render};

std::optional<std::string> parse_render_options(std::span<const std::string_view> args,
                                                RenderOptions& o) {
    return parse_arguments(RENDER_SYNTAX, args, o);
}

} // namespace quorbel::cli
