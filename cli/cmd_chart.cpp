// quorbel-cli chart: one chart picture of a record file, as the viewer draws
// it over the map, written as a PNG file.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "scene/picture/chart_picture.h"
#include "scene/picture/png.h"
#include "survey/store.h"

namespace quorbel::cli {

namespace {

struct ChartOptions {
    std::string in_path;
    std::string out_path;
    SelectionFilter filter{};
    std::vector<Field> where;
    std::optional<unsigned long> question;
    std::optional<unsigned long> chart;
};

// Returns an error text, or nothing when every argument is sound.
std::optional<std::string> parse_options(std::span<const std::string_view> args, ChartOptions& o) {
    if (args.size() < 2) return "chart needs a record file and an output PNG file";
    o.in_path = args[0];
    o.out_path = args[1];
    if (o.in_path.empty() || o.out_path.empty()) return "chart needs non-empty file names";
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string_view option = args[i];
        if (option.substr(0, 2) != "--") return "unexpected argument '" + std::string(option) + "'";
        if (i + 1 >= args.size()) return std::string(option) + " needs a value";
        const std::string_view value = args[++i];
        if (option == "--where") {
            if (auto error = apply_where(value, o.filter, o.where)) return error;
        } else if (option == "--question" || option == "--chart") {
            std::optional<unsigned long>& target = option == "--question" ? o.question : o.chart;
            if (target) return std::string(option) + " is given twice";
            const unsigned long last = option == "--question" ? QUESTION_COUNT : CHART_KINDS;
            target = parse_decimal(value);
            if (!target || *target < 1 || *target > last) {
                return std::string(option) + " needs a number from 1 to " + std::to_string(last) +
                       ", got '" + std::string(value) + "'";
            }
        } else {
            return "unknown option '" + std::string(option) + "'";
        }
    }
    if (!o.question || !o.chart) return "chart needs --question N and --chart K";
    // A chart counts every answer of its question among the respondents
    // who meet the demographic criteria; of the question fields only its
    // own may be given, and marks the answer the map would show.
    const Field own = question_field(*o.question - 1);
    for (Field f : o.where) {
        if (static_cast<std::size_t>(f) < QUESTION_COUNT && f != own) {
            return "--where " + std::string(field_layout(f).name) + ": a chart of " +
                   std::string(field_layout(own).name) +
                   " takes demographic criteria and its own question's answer only";
        }
    }
    return std::nullopt;
}

int run_chart(std::span<const std::string_view> args) {
    ChartOptions o;
    if (auto error = parse_options(args, o)) return fail(*error);

    if (!check_distinct_or_fail(o.in_path, o.out_path) || !load_records_or_fail(o.in_path))
        return EXIT_FAILED;
    ImageBuffer picture{};
    std::string error;
    if (!draw_chart(*o.question - 1, static_cast<unsigned>(*o.chart), o.filter, picture, &error)) {
        return fail(error);
    }
    std::vector<std::uint8_t> png;
    const bool encoded = encode_png(picture, png);
    image_free(picture);
    return write_png_file(o.out_path, encoded, png);
}

const Registrar chart_command{{
    "chart",
    "FILE.lto OUT.png --question N --chart K [--where FIELD=CODE]...",
    "draws chart K (1 statewide, 2 by district, 3 by gender and birth year) of question N as a "
    "PNG picture, counting the respondents who meet the --where criteria",
    run_chart,
}};

} // namespace

} // namespace quorbel::cli
