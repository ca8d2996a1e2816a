// quorbel-cli chartdata: every answer of every catalogue question counted
// statewide, per lottery district, per gender and per birth-year class, as
// one CSV table. The chart generator (tools/charts) draws its pictures from
// it, so the counts are made by the viewer's own filter and tally, and the
// names are the viewer's own.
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

// The demographic breakdowns: a criterion added to the answer, one count per
// code, named as the Demographics panel names its items. Only the panel's
// item tables are used (compile-time data in its header), none of its code,
// so the names cannot drift from what the viewer offers. Birth-year class 1
// (born up to 1900) is stored by the import but has no item in the panel;
// it is named here. Records holding any other value (a missing answer) are
// in no class.
constexpr DemographicItem BORN_UP_TO_1900{"Up to 1900", 1};

constexpr auto BIRTH_YEAR_CLASSES = [] {
    std::array<DemographicItem, std::size(BIRTH_YEAR_ITEMS) + 1> all{};
    all[0] = BORN_UP_TO_1900;
    for (std::size_t i = 0; i < std::size(BIRTH_YEAR_ITEMS); ++i) all[i + 1] = BIRTH_YEAR_ITEMS[i];
    return all;
}();

struct Breakdown {
    std::string_view group;
    Field field;
    std::span<const DemographicItem> items;
};

constexpr std::array<Breakdown, 2> BREAKDOWNS{{
    {"gender", Field::GEND, GENDER_ITEMS},
    {"birth_year", Field::Q72, BIRTH_YEAR_CLASSES},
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

// Runs the tally over the store with `filter` in force. The filter the
// program held before is put back, so the tally's state is left as found
// but for the counters.
void tally_with(const SelectionFilter& filter) {
    const SelectionFilter saved = selection_filter;
    selection_filter = filter;
    clear_counts();
    tally_records();
    selection_filter = saved;
}

int run_chartdata(std::span<const std::string_view> args) {
    if (args.size() != 1) return fail("chartdata needs exactly one record file");
    const std::string path(args[0]);
    FileError error = FileError::none;
    if (!load_record_file(path, &error)) return fail(describe_file_error(error, path));

    // The whole table is built first and written in one go, so a failure
    // to write shows as one error rather than a cut table.
    std::string out = "row,question,slot,label,code,group,key,name,count\n";
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& q = question_table[row];
        const std::string question = std::to_string(row) + "," + csv_field(q.text) + ",";
        for (std::size_t slot = 0; slot < q.answer_count; ++slot) {
            const AnswerEntry& a = q.answers[slot];
            const std::string answer = question + std::to_string(slot) + "," + csv_field(a.label) +
                                       "," + std::to_string(a.code) + ",";
            SelectionFilter filter{};
            store_field(filter, question_field(row), a.code);

            tally_with(filter);
            out += answer + "state,0,," + std::to_string(state_total) + "\n";
            for (std::size_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
                out += answer + "district," + std::to_string(d) + "," +
                       csv_field(district_table[d].name) + "," +
                       std::to_string(district_table[d].count) + "\n";
            }
            for (const Breakdown& b : BREAKDOWNS) {
                for (const DemographicItem& item : b.items) {
                    SelectionFilter narrowed = filter;
                    store_field(narrowed, b.field, item.code);
                    tally_with(narrowed);
                    out += answer + std::string(b.group) + "," + std::to_string(item.code) + "," +
                           csv_field(item.label) + "," + std::to_string(state_total) + "\n";
                }
            }
        }
    }
    clear_counts();
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        return fail("can't write standard output");
    }
    return 0;
}

const Registrar chartdata_command(
    {"chartdata", "FILE.lto",
     "each answer of each question counted statewide, per district, gender and birth-year class",
     run_chartdata});

} // namespace
} // namespace quorbel::cli
