// quorbel-cli compare: two groups of respondents compared county by
// county, per district and statewide (tally/compare.h): the criteria both
// share (--where: the answer counted and any demographic criteria), and
// the demographic criteria of each group alone (--a, --b).
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "os/os_file.h"
#include "survey/catalogue.h"
#include "tally/compare.h"
#include "tally/groups.h"
#include "tally/table.h"
#include "tally/tally.h"

namespace quorbel::cli {

namespace {

struct CompareOptions {
    std::string path;
    SelectionFilter shared{};
    AnswerGroups shared_groups;
    std::vector<Field> where;
    SelectionFilter a{};
    AnswerGroups a_groups;
    std::vector<Field> a_fields;
    SelectionFilter b{};
    AnswerGroups b_groups;
    std::vector<Field> b_fields;
};

constexpr FileRow<CompareOptions> COMPARE_FILES[] = {{"FILE.lto", &CompareOptions::path}};

constexpr OptionRow<CompareOptions> COMPARE_OPTIONS[] = {
    {"--where", "FIELD=CODE[,CODE...]", Need::optional, Repeat::many,
     [](std::string_view v, CompareOptions& o) {
         return apply_where(v, o.shared, o.shared_groups, o.where);
     }},
    {"--a", "FIELD=CODE[,CODE...]", Need::optional, Repeat::many,
     [](std::string_view v, CompareOptions& o) {
         return apply_where(v, o.a, o.a_groups, o.a_fields);
     }},
    {"--b", "FIELD=CODE[,CODE...]", Need::optional, Repeat::many,
     [](std::string_view v, CompareOptions& o) {
         return apply_where(v, o.b, o.b_groups, o.b_fields);
     }},
};

// A group's own criteria are demographic ones: the answer counted is the
// same for both. A field named for both and for a group would ask two
// things of it.
std::optional<std::string> check_group(std::string_view option, const std::vector<Field>& own,
                                       const std::vector<Field>& where) {
    for (Field f : own) {
        const std::string name(field_layout(f).name);
        if (static_cast<std::size_t>(f) < QUESTION_COUNT) {
            return std::string(option) + " " + name +
                   ": the groups differ by demographic criteria; the answer counted goes in "
                   "--where";
        }
        if (std::find(where.begin(), where.end(), f) != where.end())
            return "field " + name + " is named in --where and in " + std::string(option);
    }
    return std::nullopt;
}

constexpr CommandSyntax<CompareOptions> COMPARE_SYNTAX{
    "compare", COMPARE_FILES, "a record file", COMPARE_OPTIONS, [](const CompareOptions& o) {
        if (auto error = check_group("--a", o.a_fields, o.where)) return error;
        return check_group("--b", o.b_fields, o.where);
    }};

// The shared criteria with a group's own added.
void with_own(const CompareOptions& o, const SelectionFilter& own, const AnswerGroups& own_groups,
              const std::vector<Field>& fields, SelectionFilter& filter, AnswerGroups& groups) {
    filter = o.shared;
    groups = o.shared_groups;
    for (Field f : fields) set_criterion(filter, groups, f, criterion_codes(own, own_groups, f));
}

int run_compare(std::span<const std::string_view> args) {
    CompareOptions o;
    if (auto error = parse_arguments(COMPARE_SYNTAX, args, o)) return fail(*error);
    if (!load_records_or_fail(o.path)) return EXIT_FAILED;

    SelectionFilter a{}, b{};
    AnswerGroups a_groups, b_groups;
    with_own(o, o.a, o.a_groups, o.a_fields, a, a_groups);
    with_own(o, o.b, o.b_groups, o.b_fields, b, b_groups);
    static Comparison compared; // large: kept off the stack
    count_comparison(a, a_groups, b, b_groups, base_thresholds, compared);
    const std::string table = comparison_table_csv(compared);
    const bool written = os_write_text(stdout, table);
    return written && std::fflush(stdout) == 0 ? 0 : fail("can't write standard output");
}

const Registrar compare_command(command_of(
    COMPARE_SYNTAX,
    "compares the share of group A (--where and --a) with group B's (--where and --b) per "
    "county, district and state: the difference, its 95 % interval and Fisher's test after "
    "Benjamini-Hochberg",
    run_compare));

} // namespace
} // namespace quorbel::cli
