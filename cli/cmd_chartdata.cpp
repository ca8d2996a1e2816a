// quorbel-cli chartdata: every answer of every catalogue question counted
// statewide, per lottery district, per gender and per birth-year class, as
// one CSV table: the numbers the charts draw, for scripts. The counts are
// the charts' own (count_question) and the names the viewer's own.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/tally.h"

namespace quorbel::cli {

namespace {

// The demographic breakdowns, named as the Demographics panel names its
// items: both take them from the survey's answer tables
// (survey/demographics.h), so the names cannot drift from what the viewer
// offers (birth-year class 1, which the panel offers no item for, "Up to
// 1900").
struct Breakdown {
    std::string_view group;
    Field field;
    std::span<const DemographicItem> items;
    std::span<const std::uint32_t> (*counts)(const AnswerCounts&);
};

constexpr std::array<Breakdown, 2> BREAKDOWNS{{
    {"gender", Field::GEND, GENDER_ITEMS,
     [](const AnswerCounts& c) { return std::span<const std::uint32_t>(c.gender); }},
    {"birth_year", Field::Q72, BIRTH_YEAR_CLASSES,
     [](const AnswerCounts& c) { return std::span<const std::uint32_t>(c.birth_year); }},
}};

static_assert(
    [] {
        for (const Breakdown& b : BREAKDOWNS) {
            for (std::size_t i = 0; i < b.items.size(); ++i) {
                if (b.items[i].code == 0 || b.items[i].code > field_mask(b.field)) return false;
                if (i > 0 && b.items[i].code <= b.items[i - 1].code) return false;
            }
        }
        return true;
    }(),
    "breakdown codes are answers that fit their field, in rising order");

struct ChartdataOptions {
    std::string path;
};

constexpr FileRow<ChartdataOptions> CHARTDATA_FILES[] = {{"FILE.lto", &ChartdataOptions::path}};

constexpr CommandSyntax<ChartdataOptions> CHARTDATA_SYNTAX{
    "chartdata", CHARTDATA_FILES, "exactly one record file", {}, nullptr};

int run_chartdata(std::span<const std::string_view> args) {
    ChartdataOptions o;
    if (auto error = parse_arguments(CHARTDATA_SYNTAX, args, o)) return fail(*error);
    if (!load_records_or_fail(o.path)) return EXIT_FAILED;

    // The whole table is built first and written in one go, so a failure
    // to write shows as one error rather than a cut table.
    std::string out = "row,question,slot,label,code,group,key,name,count\n";
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& q = question_table[row];
        QuestionCounts counts{};
        count_question(row, SelectionFilter{}, AnswerGroups{}, counts);
        const std::string question = std::to_string(row) + "," + csv_field(q.text) + ",";
        for (std::size_t slot = 0; slot < q.answer_count; ++slot) {
            const AnswerEntry& a = q.answers[slot];
            const AnswerCounts& c = counts.answers[slot];
            const std::string answer = question + std::to_string(slot) + "," + csv_field(a.label) +
                                       "," + std::to_string(a.code) + ",";
            out += answer + "state,0,," + std::to_string(c.state) + "\n";
            for (std::size_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
                out += answer + "district," + std::to_string(d) + "," +
                       csv_field(district_table[d].name) + "," + std::to_string(c.district[d]) +
                       "\n";
            }
            for (const Breakdown& b : BREAKDOWNS) {
                for (std::size_t i = 0; i < b.items.size(); ++i) {
                    const DemographicItem& item = b.items[i];
                    out += answer + std::string(b.group) + "," + std::to_string(item.code) + "," +
                           csv_field(item.label) + "," + std::to_string(b.counts(c)[i]) + "\n";
                }
            }
        }
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        return fail("can't write standard output");
    }
    return 0;
}

const Registrar chartdata_command(command_of(
    CHARTDATA_SYNTAX,
    "each answer of each question counted statewide, per district, gender and birth-year class",
    run_chartdata));

} // namespace
} // namespace quorbel::cli
