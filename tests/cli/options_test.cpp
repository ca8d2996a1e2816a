// The option parser every quorbel-cli command reads its arguments with, on
// a small table of its own that has each kind of row, and the usage lines
// the help text makes from the commands' tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/render_options.h"
#include "tests/support/test_files.h"

namespace quorbel::cli {
namespace {

struct Picked {
    std::string in;
    std::string out;
    std::vector<std::string> tags; // every --tag, in order
    std::optional<unsigned> from;
    std::optional<unsigned> to;
    std::string name;
    std::string mode;
};

constexpr FileRow<Picked> FILES[] = {{"IN", &Picked::in}, {"OUT", &Picked::out}};

constexpr OptionRow<Picked> OPTIONS[] = {
    {"--name", "NAME", Need::required, Repeat::once,
     [](std::string_view v, Picked& p) -> std::optional<std::string> {
         p.name = v;
         return std::nullopt;
     }},
    {"--tag", "T", Need::optional, Repeat::many,
     [](std::string_view v, Picked& p) -> std::optional<std::string> {
         if (v == "bad") return "--tag refuses 'bad'";
         p.tags.emplace_back(v);
         return std::nullopt;
     }},
    {"--from", "A", Need::with_next, Repeat::once,
     [](std::string_view v, Picked& p) { return read_number("--from", v, 1, 9, p.from); }},
    {"--to", "B", Need::optional, Repeat::once,
     [](std::string_view v, Picked& p) { return read_number("--to", v, 1, 9, p.to); }},
    {"--mode", "M", Need::optional, Repeat::once,
     [](std::string_view v, Picked& p) -> std::optional<std::string> {
         p.mode = v;
         return std::nullopt;
     }},
};

constexpr CommandSyntax<Picked> SYNTAX{"pick", FILES, "IN and OUT", OPTIONS,
                                       [](const Picked& p) -> std::optional<std::string> {
                                           if (p.from && p.to && *p.from > *p.to)
                                               return "--from comes before --to";
                                           return std::nullopt;
                                       }};

std::optional<std::string> parse(std::vector<std::string_view> args, Picked& p) {
    return parse_arguments(SYNTAX, args, p);
}

TEST(CliOptions, RefusalsNameTheFault) {
    const struct {
        std::vector<std::string_view> args;
        const char* error;
    } cases[] = {
        {{}, "pick needs IN and OUT"},
        {{"a"}, "pick needs IN and OUT"},
        {{"a", ""}, "pick needs non-empty file names"},
        {{"a", "b", "c"}, "unexpected argument 'c'"},
        {{"a", "b", "--name", "n", "-"}, "unexpected argument '-'"},
        {{"a", "b", "--colour", "red"}, "unknown option '--colour'"},
        // An unknown option is told as one, also as the last argument.
        {{"a", "b", "--name", "n", "--colour"}, "unknown option '--colour'"},
        {{"a", "b", "--name"}, "--name needs a value"},
        {{"a", "b", "--name", "n", "--name", "m"}, "--name is given twice"},
        {{"a", "b", "--tag", "x"}, "pick needs --name NAME"},
        {{"a", "b", "--name", "n", "--tag", "bad"}, "--tag refuses 'bad'"},
        {{"a", "b", "--name", "n", "--from", "3"}, "--from and --to go together"},
        {{"a", "b", "--name", "n", "--to", "3"}, "--from and --to go together"},
        {{"a", "b", "--name", "n", "--from", "10", "--to", "3"},
         "--from needs a number from 1 to 9, got '10'"},
        {{"a", "b", "--name", "n", "--from", "5", "--to", "3"}, "--from comes before --to"},
        // Options come after the files.
        {{"--name", "n", "a", "b"}, "unexpected argument 'a'"},
    };
    for (const auto& c : cases) {
        Picked p;
        const std::optional<std::string> error = parse(c.args, p);
        ASSERT_TRUE(error.has_value()) << c.error;
        EXPECT_EQ(*error, c.error);
    }
}

TEST(CliOptions, EveryArgumentGoesWhereItsRowSays) {
    Picked p;
    // A value is taken as it is, whatever it starts with: "-" (standard
    // input or output to the command that reads it) and "--to" alike; a
    // repeated row keeps each value in order.
    const std::optional<std::string> error =
        parse({"-", "out", "--tag", "x", "--mode", "--to", "--name", "-", "--tag", "--tag",
               "--from", "2", "--to", "7"},
              p);
    ASSERT_FALSE(error.has_value()) << *error;
    EXPECT_EQ(p.in, "-");
    EXPECT_EQ(p.out, "out");
    EXPECT_EQ(p.tags, (std::vector<std::string>{"x", "--tag"}));
    EXPECT_EQ(p.mode, "--to");
    EXPECT_EQ(p.name, "-");
    EXPECT_EQ(p.from, 2u);
    EXPECT_EQ(p.to, 7u);
}

TEST(CliOptions, TheUsageLineIsMadeFromTheTable) {
    EXPECT_EQ(usage_text(SYNTAX), "IN OUT --name NAME [--tag T]... [--from A --to B] [--mode M]");
    // render's, as the help and the README show it.
    EXPECT_EQ(usage_text(RENDER_SYNTAX),
              "IN.lto OUT.png [--where FIELD=CODE[,CODE...]]... [--size WxH] [--zoom D] "
              "[--pitch P] [--yaw Y] [--target X,Y] [--pick ROW] [--heights count|share] "
              "[--shade share|count] [--question N --chart K] [--small-base N] [--min-base N]");
    constexpr CommandSyntax<Picked> NOTHING{"none", {}, {}, {}, nullptr};
    EXPECT_EQ(usage_text(NOTHING), "");
    Picked p;
    EXPECT_EQ(parse_arguments(NOTHING, std::vector<std::string_view>{"x"}, p),
              "none takes no arguments");
    EXPECT_FALSE(parse_arguments(NOTHING, std::vector<std::string_view>{}, p));
}

// --small-base and --min-base, the rows every command that shows figures
// shares: each in range, the two in order, the other at its default.
struct WithThresholds {
    std::string in;
    ThresholdOptions thresholds;
};
constexpr FileRow<WithThresholds> ONE_FILE[] = {{"IN", &WithThresholds::in}};
constexpr OptionRow<WithThresholds> THRESHOLD_ROWS[] = {SMALL_BASE_OPTION<WithThresholds>,
                                                        MIN_BASE_OPTION<WithThresholds>};
constexpr CommandSyntax<WithThresholds> THRESHOLDS{
    "figures", ONE_FILE, "IN", THRESHOLD_ROWS,
    [](const WithThresholds& o) { return check_thresholds(o.thresholds); }};

TEST(CliOptions, ReliabilityThresholds) {
    const struct {
        std::vector<std::string_view> args;
        const char* error;                          // "" for none
        std::uint32_t small_base = 0, min_base = 0; // in force when there is none
    } cases[] = {
        {{"in"}, "", 30, 10},
        {{"in", "--small-base", "50"}, "", 50, 10},
        {{"in", "--min-base", "5"}, "", 30, 5},
        {{"in", "--small-base", "20", "--min-base", "20"}, "", 20, 20},
        {{"in", "--small-base", "0"}, "--small-base needs a number from 1 to 5000, got '0'"},
        {{"in", "--min-base", "5001"}, "--min-base needs a number from 1 to 5000, got '5001'"},
        {{"in", "--min-base", "-3"}, "--min-base needs a number from 1 to 5000, got '-3'"},
        {{"in", "--min-base", "40"},
         "--small-base and --min-base: the too-small base 40 is above the small base 30"},
        {{"in", "--small-base", "8", "--min-base", "9"},
         "--small-base and --min-base: the too-small base 9 is above the small base 8"},
        {{"in", "--small-base", "40", "--small-base", "50"}, "--small-base is given twice"},
    };
    for (const auto& c : cases) {
        WithThresholds o;
        const std::optional<std::string> error = parse_arguments(THRESHOLDS, c.args, o);
        EXPECT_EQ(error.value_or(""), c.error);
        if (error) continue;
        const BaseThresholds t = thresholds_in_force(o.thresholds);
        EXPECT_EQ(t.small_base, c.small_base);
        EXPECT_EQ(t.min_base, c.min_base);
    }
}

// The README's table of commands shows each command with the usage line of
// its table, as the help text does.
TEST(CliOptions, TheReadmeShowsEveryCommandAsTheHelpDoes) {
    const test::CommandResult help = test::run_command(std::string(QUORBEL_CLI) + " help");
    ASSERT_EQ(help.status, 0);
    const std::string readme = test::read_file(std::string(QUORBEL_SOURCE_DIR) + "/README.md");
    int commands = 0;
    for (const std::string& line : test::split_lines(help.out)) {
        // "  NAME USAGE" lines; the summaries are indented further.
        if (line.size() < 3 || line.substr(0, 2) != "  " || line[2] == ' ') continue;
        std::string shown = "quorbel-cli " + line.substr(2);
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        EXPECT_NE(readme.find("`" + shown + "`"), std::string::npos) << shown;
        ++commands;
    }
    EXPECT_GE(commands, 9) << help.out;
}

} // namespace
} // namespace quorbel::cli
