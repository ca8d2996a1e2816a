// quorbel-cli crosstab: one question's answers by state, district, county
// or a demographic field among the respondents who meet the demographic
// criteria, as one tidy CSV table (tally/crosstab.h): a row per answer and
// column with the count, the column's base, the share of it, its 95 %
// interval, the base's flag and the column's not answered. `--by state
// --by district` gives the numbers of chart 2, `--by GEND --by Q72` those
// of chart 3, as File > Export Chart Data.. writes them.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "os/os_file.h"
#include "survey/catalogue.h"
#include "survey/store.h"
#include "tally/crosstab.h"
#include "tally/figures.h"
#include "tally/groups.h"

namespace quorbel::cli {

namespace {

struct CrosstabOptions {
    std::string path;
    std::optional<unsigned> question;
    std::vector<CrossBy> by;
    SelectionFilter criteria{};
    AnswerGroups groups;
    std::vector<Field> where;
    ThresholdOptions thresholds;
};

constexpr FileRow<CrosstabOptions> CROSSTAB_FILES[] = {{"FILE.lto", &CrosstabOptions::path}};

std::optional<std::string> apply_by(std::string_view value, CrosstabOptions& o) {
    const std::optional<CrossBy> by = find_cross_by(value);
    if (!by) {
        return "--by needs state, district, county or a demographic field (Q59 to Q66, Q69 to "
               "Q74, GEND), got " +
               quoted(value);
    }
    for (const CrossBy& b : o.by) {
        if (b == *by) return "--by " + std::string(value) + " is given twice";
    }
    o.by.push_back(*by);
    return std::nullopt;
}

constexpr OptionRow<CrosstabOptions> CROSSTAB_OPTIONS[] = {
    {"--question", "N", Need::required, Repeat::once,
     [](std::string_view v, CrosstabOptions& o) {
         return read_number("--question", v, 1, QUESTION_COUNT, o.question);
     }},
    {"--by", "FIELD", Need::required, Repeat::many, apply_by},
    {"--where", "FIELD=CODE[,CODE...]", Need::optional, Repeat::many,
     [](std::string_view v, CrosstabOptions& o) {
         return apply_where(v, o.criteria, o.groups, o.where);
     }},
    SMALL_BASE_OPTION<CrosstabOptions>,
    MIN_BASE_OPTION<CrosstabOptions>,
};

// Every answer of the question is counted among those who meet the
// criteria, which are demographic ones, as a chart's are.
std::optional<std::string> check_crosstab(const CrosstabOptions& o) {
    if (auto error =
            demographic_criteria_only("crosstab counts every answer of its question", o.where))
        return error;
    return check_thresholds(o.thresholds);
}

constexpr CommandSyntax<CrosstabOptions> CROSSTAB_SYNTAX{
    "crosstab", CROSSTAB_FILES, "a record file", CROSSTAB_OPTIONS, check_crosstab};

int run_crosstab(std::span<const std::string_view> args) {
    CrosstabOptions o;
    if (auto error = parse_arguments(CROSSTAB_SYNTAX, args, o)) return fail(*error);
    if (!load_records_or_fail(o.path)) return EXIT_FAILED;
    base_thresholds = thresholds_in_force(o.thresholds);

    // The whole table is built first and written in one go, so a failure
    // to write shows as one error rather than a cut table.
    std::string out(CROSSTAB_HEADER);
    out += "\n";
    for (const CrossBy& by : o.by)
        out += crosstab_rows_csv(
            count_crosstab(*o.question - 1, by, o.criteria, o.groups, base_thresholds));
    if (!os_write_text(stdout, out) || std::fflush(stdout) != 0) {
        return fail("can't write standard output");
    }
    return 0;
}

const Registrar crosstab_command(command_of(
    CROSSTAB_SYNTAX,
    "the answers to question N by state, district, county or a demographic field (each --by "
    "in turn) among the respondents who meet the demographic --where criteria: each answer's count "
    "in each column with the column's base, share, 95 % interval, base flag and not answered",
    run_crosstab));

} // namespace
} // namespace quorbel::cli
