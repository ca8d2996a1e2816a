// quorbel-cli tally, counties, districts, catalogue: the tables and the
// tally as CSV.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "survey/catalogue.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/table.h"
#include "tally/tally.h"

namespace quorbel::cli {

namespace {

void put_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int run_tally(std::span<const std::string_view> args) {
    if (args.empty()) return fail("tally needs a record file");
    const std::string path(args[0]);
    SelectionFilter filter{};
    std::vector<Field> seen;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--where" || i + 1 >= args.size()) {
            return fail("unexpected argument '" + std::string(args[i]) + "'");
        }
        if (auto error = apply_where(args[++i], filter, seen)) return fail(*error);
    }
    if (!load_records_or_fail(path)) return EXIT_FAILED;

    selection_filter = filter;
    clear_counts();
    tally_records();
    tally_figures();
    const std::string table = tally_table_csv(figures);
    const bool written = std::fwrite(table.data(), 1, table.size(), stdout) == table.size();
    return written && std::fflush(stdout) == 0 ? 0 : fail("can't write standard output");
}

int run_counties(std::span<const std::string_view> args) {
    if (!args.empty()) return fail("counties takes no arguments");
    put_line("row,name,map_x,map_y,district");
    for (std::size_t row = 0; row < COUNTY_ROWS; ++row) {
        const CountyEntry& c = county_table[row];
        put_line(std::to_string(row) + "," + csv_field(c.name) + "," + std::to_string(c.map_x) +
                 "," + std::to_string(c.map_y) + "," + std::to_string(c.district));
    }
    return std::fflush(stdout) == 0 ? 0 : fail("can't write standard output");
}

int run_districts(std::span<const std::string_view> args) {
    if (!args.empty()) return fail("districts takes no arguments");
    put_line("row,name");
    for (std::size_t row = 0; row < DISTRICT_ROWS; ++row) {
        put_line(std::to_string(row) + "," + csv_field(district_table[row].name));
    }
    return std::fflush(stdout) == 0 ? 0 : fail("can't write standard output");
}

int run_catalogue(std::span<const std::string_view> args) {
    if (!args.empty()) return fail("catalogue takes no arguments");
    put_line("row,question,slot,label,code");
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& q = question_table[row];
        for (std::size_t slot = 0; slot < q.answer_count; ++slot) {
            put_line(std::to_string(row) + "," + csv_field(q.text) + "," + std::to_string(slot) +
                     "," + csv_field(q.answers[slot].label) + "," +
                     std::to_string(q.answers[slot].code));
        }
    }
    return std::fflush(stdout) == 0 ? 0 : fail("can't write standard output");
}

const Registrar tally_command({"tally", "FILE.lto [--where FIELD=CODE]...",
                               "count the matching respondents and their base per county, "
                               "district, unknown county and state",
                               run_tally});
const Registrar counties_command({"counties", "", "the county table as CSV", run_counties});
const Registrar districts_command({"districts", "", "the district table as CSV", run_districts});
const Registrar catalogue_command({"catalogue", "", "the question catalogue as CSV",
                                   run_catalogue});

} // namespace
} // namespace quorbel::cli
