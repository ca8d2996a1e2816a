// The command line of every quorbel-cli command, read from one table per
// command (CommandSyntax): its files in order, then its options, each a row
// with its name, the name of its value, whether the command needs it,
// whether it may be given more than once, and what it does with its value.
// The usage line of the help text is made from the same table, and the
// readers of the values the options share are here too.
//
// Owns no state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "survey/record.h"
#include "tally/stats.h"
#include "tally/tally.h"

namespace quorbel::cli {

// Whether an option must be given.
enum class Need : std::uint8_t {
    optional,
    required,  // the command is refused without it
    with_next, // optional, but only together with the next row's option
};

// Whether an option may be given more than once (each value is applied in
// turn).
enum class Repeat : std::uint8_t { once, many };

template <class Options> struct OptionRow {
    std::string_view name;  // "--size"
    std::string_view value; // what the value is, in the usage line: "WxH"
    Need need;
    Repeat repeat;
    // Reads the value into the options: an error text, or nothing.
    std::optional<std::string> (*apply)(std::string_view value, Options& options);
};

// A file the command takes, by its place before the options.
template <class Options> struct FileRow {
    std::string_view name;      // in the usage line: "IN.lto"
    std::string Options::*path; // where the argument goes, as it is ("-" included)
};

template <class Options> struct CommandSyntax {
    std::string_view command;
    std::span<const FileRow<Options>> files;
    // The end of the error when a file is missing: "render needs" ...
    std::string_view files_needed;
    std::span<const OptionRow<Options>> options;
    // The rules between options, once every value is read: an error text,
    // or nothing. Null when there are none.
    std::optional<std::string> (*check)(const Options& options);
};

// An argument in single quotes, as the error texts show it.
std::string quoted(std::string_view text);

// The usage line of the help text: the files, then each option with its
// value, in brackets unless the command needs it ("[--where FIELD=CODE]...",
// "--question N", "[--question N --chart K]" for a row given with the next).
template <class Options> std::string usage_text(const CommandSyntax<Options>& s) {
    std::string out;
    const auto add = [&](std::string_view word) {
        if (!out.empty()) out += ' ';
        out += word;
    };
    for (const FileRow<Options>& f : s.files) add(f.name);
    for (std::size_t i = 0; i < s.options.size(); ++i) {
        const OptionRow<Options>& o = s.options[i];
        std::string word = std::string(o.name) + " " + std::string(o.value);
        if (o.need == Need::with_next && i + 1 < s.options.size()) {
            const OptionRow<Options>& next = s.options[++i];
            word += " " + std::string(next.name) + " " + std::string(next.value);
        }
        if (o.need != Need::required) word = "[" + word + "]";
        if (o.repeat == Repeat::many) word += "...";
        add(word);
    }
    return out;
}

// Reads `args` (the arguments after the command's name) into `o`: first
// the files, then the options, each followed by its value, which is taken
// as it is, whatever it starts with. Returns an error text, or nothing when
// every argument is sound.
template <class Options>
std::optional<std::string> parse_arguments(const CommandSyntax<Options>& s,
                                           std::span<const std::string_view> args, Options& o) {
    const std::string command(s.command);
    const auto wrong_count = [&] {
        if (s.files.empty()) return command + " takes no arguments";
        return command + " needs " + std::string(s.files_needed);
    };
    if (args.size() < s.files.size()) return wrong_count();
    for (std::size_t i = 0; i < s.files.size(); ++i) {
        if (args[i].empty()) return command + " needs non-empty file names";
        o.*(s.files[i].path) = std::string(args[i]);
    }
    if (s.options.empty() && args.size() > s.files.size()) return wrong_count();

    std::vector<bool> given(s.options.size(), false);
    for (std::size_t i = s.files.size(); i < args.size(); ++i) {
        const std::string_view name = args[i];
        if (!name.starts_with("--")) return "unexpected argument " + quoted(name);
        std::size_t row = 0;
        while (row < s.options.size() && s.options[row].name != name) ++row;
        if (row == s.options.size()) return "unknown option " + quoted(name);
        if (i + 1 == args.size()) return std::string(name) + " needs a value";
        if (given[row] && s.options[row].repeat == Repeat::once) {
            return std::string(name) + " is given twice";
        }
        given[row] = true;
        if (auto error = s.options[row].apply(args[++i], o)) return error;
    }

    std::string required;
    bool required_missing = false;
    for (std::size_t row = 0; row < s.options.size(); ++row) {
        const OptionRow<Options>& r = s.options[row];
        if (r.need == Need::required) {
            required += (required.empty() ? "" : " and ") + std::string(r.name) + " " +
                        std::string(r.value);
            required_missing = required_missing || !given[row];
        }
    }
    if (required_missing) return command + " needs " + required;
    for (std::size_t row = 0; row + 1 < s.options.size(); ++row) {
        if (s.options[row].need == Need::with_next && given[row] != given[row + 1]) {
            return std::string(s.options[row].name) + " and " +
                   std::string(s.options[row + 1].name) + " go together";
        }
    }
    return s.check != nullptr ? s.check(o) : std::nullopt;
}

// ---------------------------------------------------------------------------
// Readers of option values

// A whole decimal number without sign, or nothing.
std::optional<unsigned long> parse_decimal(std::string_view text);

// A finite number of single precision, or nothing.
std::optional<float> parse_float(std::string_view text);

// A whole decimal number from `low` to `high`, or nothing.
std::optional<unsigned> parse_in_range(std::string_view text, unsigned low, unsigned high);

// "A<sep>B" as its two halves, cut at the first `sep`, or nothing.
std::optional<std::pair<std::string_view, std::string_view>> split_pair(std::string_view text,
                                                                        char sep);

// A limit as the messages name it: 100, -90, 180.
std::string number_text(float value);

// Reads `value` of option `name` as a number from `low` to `high` into
// `target`; the error names the range.
std::optional<std::string> read_number(std::string_view name, std::string_view value, unsigned low,
                                       unsigned high, std::optional<unsigned>& target);

// Parses "FIELD=CODE" of a --where option into `filter`, or
// "FIELD=CODE,CODE..." (several codes, any of which matches) into an answer
// group of `groups` (tally/groups.h). FIELD is an export column name other
// than Q67 and Q68, each CODE a decimal that fits the field (for a question,
// one of its catalogue answers: those with another code did not answer it,
// so they are in no base), none given twice, and no field may be named twice
// (`seen` tracks them). Returns an error text, or nothing on success.
std::optional<std::string> apply_where(std::string_view where, RespondentRecord& filter,
                                       AnswerGroups& groups, std::vector<Field>& seen);

// A chart of question `question` (0 to 57) counts every answer of it among
// the respondents who meet the demographic criteria: of the question fields
// only its own may be among the --where fields, and marks the answer the
// map would show. An error text naming the field, or nothing.
std::optional<std::string> own_question_only(std::size_t question, std::span<const Field> where);

// A command that counts every answer of its questions among the respondents
// who meet the demographic criteria (chartdata, crosstab) takes no question
// field among the --where fields. An error text naming the field and
// saying what the command counts (`counts`: "chartdata counts every
// question"), or nothing.
std::optional<std::string> demographic_criteria_only(std::string_view counts,
                                                     std::span<const Field> where);

// ---------------------------------------------------------------------------
// The reliability thresholds of the commands that show figures (tally,
// chartdata, chart, render): --small-base N and --min-base N, each for this
// run only, the other at its default (tally/stats.h).

struct ThresholdOptions {
    std::optional<unsigned> small_base;
    std::optional<unsigned> min_base;
};

// The two rows of a command's table; its options hold a ThresholdOptions
// named `thresholds`.
template <class Options>
inline constexpr OptionRow<Options> SMALL_BASE_OPTION{
    "--small-base", "N", Need::optional, Repeat::once, [](std::string_view v, Options& o) {
        return read_number("--small-base", v, MIN_THRESHOLD, MAX_THRESHOLD,
                           o.thresholds.small_base);
    }};
template <class Options>
inline constexpr OptionRow<Options> MIN_BASE_OPTION{
    "--min-base", "N", Need::optional, Repeat::once, [](std::string_view v, Options& o) {
        return read_number("--min-base", v, MIN_THRESHOLD, MAX_THRESHOLD, o.thresholds.min_base);
    }};

// The thresholds asked for, defaults where not given.
BaseThresholds thresholds_in_force(const ThresholdOptions& t);
// An error text when the two cannot be used together, or nothing.
std::optional<std::string> check_thresholds(const ThresholdOptions& t);

} // namespace quorbel::cli
