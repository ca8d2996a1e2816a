// quorbel-cli chartdata: every answer of every catalogue question counted
// statewide, per lottery district, per gender and per birth-year class
// among the respondents who meet the demographic criteria, as one CSV
// table: the numbers the charts draw, for scripts. Every row has its n (the
// row's base: those in it who answered), the answer's count, its share of
// n and n's reliability flag; the respondents of no district and of no
// stated gender or birth year have rows of their own. The counts are the
// charts' own (count_question) and the names the viewer's own.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "os/os_file.h"
#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/figures.h"
#include "tally/tally.h"

namespace quorbel::cli {

namespace {

// The first nine columns keep the layout the table has always had.
constexpr std::string_view CHARTDATA_HEADER =
    "row,question,slot,label,code,group,key,name,count,n,percent,flag";
constexpr int CHARTDATA_DECIMALS = 2;

// The demographic breakdowns, named as the Demographics panel names its
// items: both take them from the survey's answer tables
// (survey/demographics.h), so the names cannot drift from what the viewer
// offers (birth-year class 1, which the panel offers no item for, "Up to
// 1900").
struct Breakdown {
    std::string_view group;
    Field field;
    std::span<const DemographicItem> items;
    // The items' counts, then the count of those in none of them.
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

// One line of the table after the answer's columns: the row's group, key
// and name, the answer's count, the row's n, the share and n's flag.
void add_line(std::string& out, const std::string& answer, std::string_view group, unsigned key,
              std::string_view name, std::uint32_t count, std::uint32_t n,
              const BaseThresholds& t) {
    out += answer;
    out += group;
    out += "," + std::to_string(key) + "," + csv_field(name) + "," + std::to_string(count) + "," +
           std::to_string(n) + "," + share_text(count, n, CHARTDATA_DECIMALS) + "," +
           flag_name(base_flag(n, t)) + "\n";
}

struct ChartdataOptions {
    std::string path;
    SelectionFilter criteria{};
    AnswerGroups groups;
    std::vector<Field> where;
    ThresholdOptions thresholds;
};

constexpr FileRow<ChartdataOptions> CHARTDATA_FILES[] = {{"FILE.lto", &ChartdataOptions::path}};

constexpr OptionRow<ChartdataOptions> CHARTDATA_OPTIONS[] = {
    {"--where", "FIELD=CODE[,CODE...]", Need::optional, Repeat::many,
     [](std::string_view v, ChartdataOptions& o) {
         return apply_where(v, o.criteria, o.groups, o.where);
     }},
    SMALL_BASE_OPTION<ChartdataOptions>,
    MIN_BASE_OPTION<ChartdataOptions>,
};

// The table counts every question: its criteria are demographic ones.
std::optional<std::string> check_chartdata(const ChartdataOptions& o) {
    if (auto error = demographic_criteria_only("chartdata counts every question", o.where))
        return error;
    return check_thresholds(o.thresholds);
}

constexpr CommandSyntax<ChartdataOptions> CHARTDATA_SYNTAX{
    "chartdata", CHARTDATA_FILES, "exactly one record file", CHARTDATA_OPTIONS, check_chartdata};

int run_chartdata(std::span<const std::string_view> args) {
    ChartdataOptions o;
    if (auto error = parse_arguments(CHARTDATA_SYNTAX, args, o)) return fail(*error);
    if (!load_records_or_fail(o.path)) return EXIT_FAILED;
    base_thresholds = thresholds_in_force(o.thresholds);
    const BaseThresholds& t = base_thresholds;
    const SelectionFilter& criteria = o.criteria;

    // The whole table is built first and written in one go, so a failure
    // to write shows as one error rather than a cut table.
    std::string out(CHARTDATA_HEADER);
    out += "\n";
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& q = question_table[row];
        QuestionCounts counts{};
        count_question(row, criteria, o.groups, counts);
        // Each row's n: its answers' counts added up.
        AnswerCounts n{};
        for (std::size_t slot = 0; slot < q.answer_count; ++slot) {
            const AnswerCounts& c = counts.answers[slot];
            n.state += c.state;
            for (std::size_t d = 0; d < DISTRICT_ROWS; ++d) n.district[d] += c.district[d];
            for (std::size_t g = 0; g < GENDER_CLASSES; ++g) n.gender[g] += c.gender[g];
            for (std::size_t b = 0; b < BIRTH_YEAR_ROWS; ++b) n.birth_year[b] += c.birth_year[b];
        }
        const std::string question = std::to_string(row) + "," + csv_field(q.text) + ",";
        for (std::size_t slot = 0; slot < q.answer_count; ++slot) {
            const AnswerEntry& a = q.answers[slot];
            const AnswerCounts& c = counts.answers[slot];
            const std::string answer = question + std::to_string(slot) + "," + csv_field(a.label) +
                                       "," + std::to_string(a.code) + ",";
            add_line(out, answer, "state", 0, "", c.state, n.state, t);
            for (std::size_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
                add_line(out, answer, "district", static_cast<unsigned>(d), district_table[d].name,
                         c.district[d], n.district[d], t);
            }
            add_line(out, answer, "district", 0, NO_DISTRICT, c.district[0], n.district[0], t);
            for (const Breakdown& b : BREAKDOWNS) {
                const std::span<const std::uint32_t> counted = b.counts(c);
                const std::span<const std::uint32_t> of = b.counts(n);
                for (std::size_t i = 0; i < b.items.size(); ++i) {
                    add_line(out, answer, b.group, b.items[i].code, b.items[i].label, counted[i],
                             of[i], t);
                }
                add_line(out, answer, b.group, 0, NOT_STATED, counted[b.items.size()],
                         of[b.items.size()], t);
            }
        }
    }
    if (!os_write_text(stdout, out) || std::fflush(stdout) != 0) {
        return fail("can't write standard output");
    }
    return 0;
}

const Registrar chartdata_command(command_of(
    CHARTDATA_SYNTAX,
    "each answer of each question counted statewide, per district, gender and birth-year class "
    "among the respondents who meet the demographic --where criteria, with each row's n, share "
    "and base flag",
    run_chartdata));

} // namespace
} // namespace quorbel::cli
