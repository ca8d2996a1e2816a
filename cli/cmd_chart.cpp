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
#include "tally/figures.h"

namespace quorbel::cli {

namespace {

// What the arguments of chart are parsed into: the tables below fill it, the syntax's check reads
// it and run_chart draws from it. The question and chart numbers stay as typed, counted from 1.
struct ChartOptions {
    std::string in_path;
    std::string out_path;
    SelectionFilter filter{};
    AnswerGroups groups;
    std::vector<Field> where;
    std::optional<unsigned> question;
    std::optional<unsigned> chart;
    ThresholdOptions thresholds;
};

constexpr FileRow<ChartOptions> CHART_FILES[] = {
    {"FILE.lto", &ChartOptions::in_path},
    {"OUT.png", &ChartOptions::out_path},
};

constexpr OptionRow<ChartOptions> CHART_OPTIONS[] = {
    {"--question", "N", Need::required, Repeat::once,
     [](std::string_view v, ChartOptions& o) {
         return read_number("--question", v, 1, QUESTION_COUNT, o.question);
     }},
    {"--chart", "K", Need::required, Repeat::once,
     [](std::string_view v, ChartOptions& o) {
         return read_number("--chart", v, 1, CHART_KINDS, o.chart);
     }},
    {"--where", "FIELD=CODE[,CODE...]", Need::optional, Repeat::many,
     [](std::string_view v, ChartOptions& o) {
         return apply_where(v, o.filter, o.groups, o.where);
     }},
    SMALL_BASE_OPTION<ChartOptions>,
    MIN_BASE_OPTION<ChartOptions>,
};

constexpr CommandSyntax<ChartOptions> CHART_SYNTAX{
    "chart", CHART_FILES, "a record file and an output PNG file", CHART_OPTIONS,
    [](const ChartOptions& o) {
        // The dereference relies on --question being a required option.
        if (auto error = own_question_only(*o.question - 1, o.where)) return error;
        return check_thresholds(o.thresholds);
    }};

int run_chart(std::span<const std::string_view> args) {
    ChartOptions o;
    if (auto error = parse_arguments(CHART_SYNTAX, args, o)) return fail(*error);

    // The paths are compared first, so an output that names the record file is refused before
    // anything is loaded or written. Both calls print their own error line.
    if (!check_distinct_or_fail(o.in_path, o.out_path) || !load_records_or_fail(o.in_path))
        return EXIT_FAILED;
    // Set before drawing, since draw_chart is handed no thresholds.
    base_thresholds = thresholds_in_force(o.thresholds);
    ImageBuffer picture{};
    std::string error;
    // Only the question becomes an index from 0: --question 5 --chart 2 passes 4 and 2.
    if (!draw_chart(*o.question - 1, static_cast<unsigned>(*o.chart), o.filter, o.groups, picture,
                    &error)) {
        return fail(error);
    }
    std::vector<std::uint8_t> png;
    // A failed encoding is not tested here: write_png_file takes the flag, prints the error and
    // returns the exit status.
    const bool encoded = encode_png(picture, png);
    return write_png_file(o.out_path, encoded, png);
}

// Constructing this object adds the command to the table before main runs.
const Registrar chart_command{command_of(
    CHART_SYNTAX,
    "draws chart K (1 statewide, 2 by district, 3 by gender and birth year) of question N as a "
    "PNG picture, counting the respondents who meet the --where criteria",
    run_chart)};

} // namespace

} // namespace quorbel::cli
