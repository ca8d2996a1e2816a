/*
 * Reads the render arguments into a RenderOptions: two file names first, then options that each
 * take one value. Small helpers turn a value into a number, or into nothing when the text is
 * malformed or out of range, and the main loop turns that into a message. Reading stops at the
 * first error with the earlier options already stored, so the result is complete only when no
 * error text comes back.
 */
#include "cli/render_options.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "cli/cli.h"
#include "scene/offscreen.h"
#include "survey/limits.h"
#include "view/camera.h"

namespace quorbel::cli {

namespace {

std::optional<float> parse_float(std::string_view text) {
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts "inf" and "nan" as floats, so the finite check is needed to keep them out
    // of the view. Comparing the end pointer refuses trailing text such as "1.5x".
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<unsigned> parse_in_range(std::string_view text, unsigned low, unsigned high) {
    const std::optional<unsigned long> v = parse_decimal(text);
    // Both bounds are inclusive. The comparison is made before the value is narrowed, so where
    // unsigned long is wider, 4294967297 is refused and does not wrap round to 1.
    if (!v || *v < low || *v > high) return std::nullopt;
    return static_cast<unsigned>(*v);
}

// Parses "A<sep>B" into its two halves.
std::optional<std::pair<std::string_view, std::string_view>> split_pair(std::string_view text,
                                                                        char sep) {
    // The split is at the first separator. "800x600x2" gives "800" and "600x2", and the number
    // parser then refuses the second half. Both halves are views into the caller's text.
    const std::size_t at = text.find(sep);
    if (at == std::string_view::npos) return std::nullopt;
    return std::pair{text.substr(0, at), text.substr(at + 1)};
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// A limit as the messages name it: 100, -90, 180.
std::string number_text(float value) {
    char text[32];
    // to_chars writes the shortest text that reads back as the same float, so 100.0f becomes
    // "100". It adds no closing zero, which is why the string is built from the end pointer.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

} // namespace

std::optional<std::string> parse_render_options(std::span<const std::string_view> args,
                                                RenderOptions& o) {
    if (args.size() < 2) return "render needs a record file and an output PNG file";
    o.in_path = args[0];
    o.out_path = args[1];
    if (o.in_path.empty() || o.out_path.empty()) return "render needs non-empty file names";
    std::vector<Field> seen;
    std::vector<std::string_view> given;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string_view option = args[i];
        // substr shortens its count to what is there, so an empty or one-character argument is
        // refused here without reading past its end.
        if (option.substr(0, 2) != "--") return "unexpected argument " + quoted(option);
        if (i + 1 >= args.size()) return std::string(option) + " needs a value";
        // Whatever follows an option is its value, even if it looks like another option: in
        // "--zoom --pitch" the zoom gets the text "--pitch" and is refused as not a number.
        const std::string_view value = args[++i];
        // --where may be repeated, once per field, and apply_where watches for repeats through its
        // own list. Other options are remembered by name and refused the second time.
        if (option != "--where") {
            for (std::string_view g : given) {
                if (g == option) return std::string(option) + " is given twice";
            }
            given.push_back(option);
        }
        if (option == "--where") {
            if (auto error = apply_where(value, o.filter, seen)) return error;
        } else if (option == "--size") {
            const auto parts = split_pair(value, 'x');
            const auto w =
                parts ? parse_in_range(parts->first, 1, OFFSCREEN_MAX_SIDE) : std::nullopt;
            const auto h =
                parts ? parse_in_range(parts->second, 1, OFFSCREEN_MAX_SIDE) : std::nullopt;
            // Both sides are checked before either is stored, so a bad height can't leave a new
            // width behind. A missing separator ends up here too, as both sides are then empty.
            if (!w || !h) {
                return "--size needs WIDTHxHEIGHT, each 1 to " +
                       std::to_string(OFFSCREEN_MAX_SIDE) + ", got " + quoted(value);
            }
            o.width = static_cast<int>(*w);
            o.height = static_cast<int>(*h);
        } else if (option == "--zoom") {
            const auto z = parse_float(value);
            // Only the near end has a limit of its own; any larger finite distance is accepted.
            if (!z || *z < MIN_ZOOM_DISTANCE) {
                return "--zoom needs a number of at least " + number_text(MIN_ZOOM_DISTANCE) +
                       ", got " + quoted(value);
            }
            o.view.zoom_distance = *z;
        } else if (option == "--pitch") {
            const auto p = parse_float(value);
            if (!p || *p < -PITCH_LIMIT || *p > PITCH_LIMIT) {
                return "--pitch needs degrees from " + number_text(-PITCH_LIMIT) + " to " +
                       number_text(PITCH_LIMIT) + ", got " + quoted(value);
            }
            o.view.pitch = *p;
        } else if (option == "--yaw") {
            const auto y = parse_float(value);
            if (!y || *y < -YAW_LIMIT || *y > YAW_LIMIT) {
                return "--yaw needs degrees from " + number_text(-YAW_LIMIT) + " to " +
                       number_text(YAW_LIMIT) + ", got " + quoted(value);
            }
            o.view.yaw = *y;
        } else if (option == "--target") {
            const auto parts = split_pair(value, ',');
            const auto x = parts ? parse_float(parts->first) : std::nullopt;
            const auto y = parts ? parse_float(parts->second) : std::nullopt;
            // The limit applies to each coordinate by its absolute value, and exactly MAX_TARGET
            // still passes. Exponents are read, so "-20,1e3" means -20 and 1000.
            if (!x || !y || std::fabs(*x) > MAX_TARGET || std::fabs(*y) > MAX_TARGET) {
                return "--target needs X,Y in map units, got " + quoted(value);
            }
            o.view.view_target.x = *x;
            o.view.view_target.y = *y;
        } else if (option == "--pick") {
            o.pick_row = parse_in_range(value, FIRST_COUNTY, LAST_COUNTY);
            if (!o.pick_row) return "--pick needs a county row from 1 to 254, got " + quoted(value);
        } else if (option == "--heights") {
            // The viewer's Map > Column Height choice.
            if (value == "count") {
                o.heights = HeightMode::count;
            } else if (value == "share") {
                o.heights = HeightMode::share_of_base;
            } else {
                return "--heights needs count or share, got " + quoted(value);
            }
        } else if (option == "--question") {
            o.question = parse_in_range(value, 1, QUESTION_COUNT);
            if (!o.question) return "--question needs a number from 1 to 58, got " + quoted(value);
        } else if (option == "--chart") {
            o.chart = parse_in_range(value, 0, LAST_CHART);
            // This tests whether a number was parsed, not whether it is nonzero: chart 0 is a
            // valid choice.
            if (!o.chart) return "--chart needs a chart number from 0 to 3, got " + quoted(value);
        } else {
            return "unknown option " + quoted(option);
        }
    }
    // The pair can be checked only after the loop, because the two options may come in either
    // order with others between them.
    if (o.question.has_value() != o.chart.has_value()) {
        return "--question and --chart go together";
    }
    return std::nullopt;
}

} // namespace quorbel::cli
