// quorbel-cli tally, counties, districts, catalogue: the tables and the
// tally as CSV.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "os/os_file.h"
#include "survey/catalogue.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/figures.h"
#include "tally/groups.h"
#include "tally/table.h"
#include "tally/tally.h"

namespace quorbel::cli {

namespace {

// Rows come in without their line end. Standard output is in binary mode by now, so the newline
// added here stays a single byte on Windows too.
void put_line(const std::string& line) {
    os_write_text(stdout, line + "\n");
}

struct TallyOptions {
    std::string path;
    // Value-initialised, because 0 in a field stands for any answer: without --where nobody is
    // filtered out.
    SelectionFilter filter{};
    AnswerGroups groups;
    // The fields named so far, carried from one --where to the next so that apply_where can refuse
    // a field given again.
    std::vector<Field> where;
    ThresholdOptions thresholds;
};

constexpr FileRow<TallyOptions> TALLY_FILES[] = {{"FILE.lto", &TallyOptions::path}};

constexpr OptionRow<TallyOptions> TALLY_OPTIONS[] = {
    {"--where", "FIELD=CODE[,CODE...]", Need::optional, Repeat::many,
     [](std::string_view v, TallyOptions& o) {
         return apply_where(v, o.filter, o.groups, o.where);
     }},
    SMALL_BASE_OPTION<TallyOptions>,
    MIN_BASE_OPTION<TallyOptions>,
};

// The check runs once all options are read, so --small-base and --min-base are judged as a pair,
// whichever comes first.
constexpr CommandSyntax<TallyOptions> TALLY_SYNTAX{
    "tally", TALLY_FILES, "a record file", TALLY_OPTIONS,
    [](const TallyOptions& o) { return check_thresholds(o.thresholds); }};

// counties, districts and catalogue take nothing.
struct NoOptions {};
// With no file rows and no option rows, parse_arguments refuses any argument at all: "counties x"
// ends in "counties takes no arguments".
constexpr CommandSyntax<NoOptions> COUNTIES_SYNTAX{"counties", {}, {}, {}, nullptr};
constexpr CommandSyntax<NoOptions> DISTRICTS_SYNTAX{"districts", {}, {}, {}, nullptr};
constexpr CommandSyntax<NoOptions> CATALOGUE_SYNTAX{"catalogue", {}, {}, {}, nullptr};

int run_tally(std::span<const std::string_view> args) {
    TallyOptions o;
    if (auto error = parse_arguments(TALLY_SYNTAX, args, o)) return fail(*error);
    if (!load_records_or_fail(o.path)) return EXIT_FAILED;

    // The tally calls below take no arguments and work on shared state, so the selection and
    // thresholds are set first. Then the counts are cleared, filled from the records and turned
    // into figures, from which the table is made; another order would print figures that don't
    // belong to this selection.
    selection_filter = o.filter;
    selection_groups = o.groups;
    base_thresholds = thresholds_in_force(o.thresholds);
    clear_counts();
    tally_records();
    tally_figures();
    const std::string table = tally_table_csv(figures);
    const bool written = os_write_text(stdout, table);
    // Standard output is buffered, so a full disk may show only at the flush: success needs both
    // the write and the flush.
    return written && std::fflush(stdout) == 0 ? 0 : fail("can't write standard output");
}

int run_counties(std::span<const std::string_view> args) {
    NoOptions none;
    if (auto error = parse_arguments(COUNTIES_SYNTAX, args, none)) return fail(*error);
    // These column names and the order in which each row is put together below must change as a
    // pair.
    put_line("row,name,map_x,map_y,district");
    for (std::size_t row = 0; row < COUNTY_ROWS; ++row) {
        const CountyEntry& c = county_table[row];
        put_line(std::to_string(row) + "," + csv_field(c.name) + "," + std::to_string(c.map_x) +
                 "," + std::to_string(c.map_y) + "," + std::to_string(c.district));
    }
    return std::fflush(stdout) == 0 ? 0 : fail("can't write standard output");
}

int run_districts(std::span<const std::string_view> args) {
    NoOptions none;
    if (auto error = parse_arguments(DISTRICTS_SYNTAX, args, none)) return fail(*error);
    put_line("row,name");
    for (std::size_t row = 0; row < DISTRICT_ROWS; ++row) {
        put_line(std::to_string(row) + "," + csv_field(district_table[row].name));
    }
    return std::fflush(stdout) == 0 ? 0 : fail("can't write standard output");
}

int run_catalogue(std::span<const std::string_view> args) {
    NoOptions none;
    if (auto error = parse_arguments(CATALOGUE_SYNTAX, args, none)) return fail(*error);
    put_line("row,question,slot,label,code");
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& q = question_table[row];
        // One line for each answer, with the question's text repeated: three answers give slots 0
        // to 2 under the same row number, and a question without answers gives no line. The code
        // column, not the slot, is what --where takes.
        for (std::size_t slot = 0; slot < q.answer_count; ++slot) {
            put_line(std::to_string(row) + "," + csv_field(q.text) + "," + std::to_string(slot) +
                     "," + csv_field(q.answers[slot].label) + "," +
                     std::to_string(q.answers[slot].code));
        }
    }
    return std::fflush(stdout) == 0 ? 0 : fail("can't write standard output");
}

// These objects are built at start-up, before run() looks for the command's name. commands() sorts
// by name, so their order here has no effect on the help text.
const Registrar tally_command(command_of(TALLY_SYNTAX,
                                         "count the matching respondents and their base per "
                                         "county, district, unknown county and state",
                                         run_tally));
const Registrar counties_command(command_of(COUNTIES_SYNTAX, "the county table as CSV",
                                            run_counties));
const Registrar districts_command(command_of(DISTRICTS_SYNTAX, "the district table as CSV",
                                             run_districts));
const Registrar catalogue_command(command_of(CATALOGUE_SYNTAX, "the question catalogue as CSV",
                                             run_catalogue));

} // namespace
} // namespace quorbel::cli
