/*
 * Turns the text of option values into numbers, filter criteria and thresholds, and words the
 * errors for what it refuses. The parse functions return a value or nothing; where an optional
 * string is returned it is the reverse, a text being the error and nothing meaning success. The
 * whole-number readers and apply_where all rest on parse_decimal. apply_where also collects the
 * fields it accepted, and own_question_only and demographic_criteria_only go over such a list, so
 * they belong after the last --where is read.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "survey/catalogue.h"
#include "survey/limits.h"
#include "tally/figures.h"
#include "tally/groups.h"

namespace quorbel::cli {

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::optional<unsigned long> parse_decimal(std::string_view text) {
    // 18 digits fit in 64 bits; where unsigned long is narrower, from_chars reports the overflow
    // in ec. Leading zeros are accepted, so 007 is 7.
    if (text.empty() || text.size() > 18) return std::nullopt;
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character it can't use: 12x gives 12 with end
    // at the x, and only the comparison with the end of the text refuses it.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (text[0] < '0' || text[0] > '9') return std::nullopt;
    return value;
}

std::optional<float> parse_float(std::string_view text) {
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The isfinite test is needed because from_chars reads inf and nan without an error.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<unsigned> parse_in_range(std::string_view text, unsigned low, unsigned high) {
    const std::optional<unsigned long> v = parse_decimal(text);
    // Compared before the cast narrows the value: with a 64-bit unsigned long, 4294967297 would
    // otherwise wrap to 1 and could pass as in range.
    if (!v || *v < low || *v > high) return std::nullopt;
    return static_cast<unsigned>(*v);
}

std::optional<std::pair<std::string_view, std::string_view>> split_pair(std::string_view text,
                                                                        char sep) {
    const std::size_t at = text.find(sep);
    if (at == std::string_view::npos) return std::nullopt;
    // Both halves are views into the caller's text and either may be empty. Later separators stay
    // in the second half: 1x2x3 cut at x gives 1 and 2x3.
    return std::pair{text.substr(0, at), text.substr(at + 1)};
}

std::string number_text(float value) {
    char text[32];
    // Gives the shortest text that reads back as the same float, so 100 and not 100.000000.
    // to_chars writes no terminating zero, hence the string made from two pointers.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::optional<std::string> read_number(std::string_view name, std::string_view value, unsigned low,
                                       unsigned high, std::optional<unsigned>& target) {
    // Assigned on failure too: a refused value leaves the target empty, not at what it held
    // before.
    target = parse_in_range(value, low, high);
    if (target) return std::nullopt;
    return std::string(name) + " needs a number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", got " + quoted(value);
}

std::optional<std::string> apply_where(std::string_view where, RespondentRecord& filter,
                                       AnswerGroups& groups, std::vector<Field>& seen) {
    const std::size_t eq = where.find('=');
    if (eq == std::string_view::npos)
        return "--where needs FIELD=CODE, got '" + std::string(where) + "'";
    const std::string_view name = where.substr(0, eq);
    const std::optional<Field> field = find_field(name);
    if (!field || *field == Field::Q67 || *field == Field::Q68) {
        return "unknown field '" + std::string(name) + "' (Q1 to Q74 but Q67 and Q68, or GEND)";
    }
    if (std::find(seen.begin(), seen.end(), *field) != seen.end()) {
        return "field " + std::string(name) + " is named twice";
    }
    // One code, or several apart by commas; each checked alone.
    std::vector<std::uint16_t> codes;
    std::string_view rest = where.substr(eq + 1);
    while (true) {
        const std::size_t comma = rest.find(',');
        // Without a comma, substr takes all that is left. For 1,2 the first turn reads 1 and the
        // second 2; a trailing comma leaves an empty last code, which is refused below.
        const std::string_view code_text = rest.substr(0, comma);
        const std::optional<unsigned long> code = parse_decimal(code_text);
        if (code && *code == 0) {
            // 0 is "any answer" inside the filter, so it would match everyone.
            return "--where " + std::string(where) +
                   ": codes start at 1; leave the field out to match every answer";
        }
        // This bound also lets the code be stored in 16 bits further down, which relies on
        // field_mask giving no more than 65535.
        if (!code || *code > field_mask(*field)) {
            return "code '" + std::string(code_text) + "' does not fit " + std::string(name) +
                   " (1 to " + std::to_string(field_mask(*field)) + ")";
        }
        // Compared by value, not by text, so 1,01 is a repeat.
        if (std::find(codes.begin(), codes.end(), *code) != codes.end()) {
            return "--where " + std::string(where) + ": code " + std::string(code_text) +
                   " is given twice";
        }
        // An answer criterion asks for the question's answers: those who
        // hold another code did not answer it (tally/figures.h), so a share
        // of them would have no base.
        const auto row = static_cast<std::size_t>(*field);
        // Field values below QUESTION_COUNT double as rows of question_table. Demographic fields
        // lie above them and are held to the range alone.
        if (row < QUESTION_COUNT && !is_catalogue_answer(row, static_cast<std::uint32_t>(*code))) {
            const QuestionEntry& q = question_table[row];
            std::string answers;
            for (std::size_t s = 0; s < q.answer_count; ++s)
                answers += (s == 0 ? "" : ", ") + std::to_string(q.answers[s].code);
            return "code " + std::string(code_text) + " is no answer of " + std::string(name) +
                   " (its answers: " + answers + ")";
        }
        codes.push_back(static_cast<std::uint16_t>(*code));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // Reached only when every code has passed, so a refused --where leaves filter, groups and seen
    // as they were.
    seen.push_back(*field);
    set_criterion(filter, groups, *field, codes);
    return std::nullopt;
}

std::optional<std::string> own_question_only(std::size_t question, std::span<const Field> where) {
    const Field own = question_field(question);
    for (Field f : where) {
        // Demographic fields have values from QUESTION_COUNT up and pass; the first field of
        // another question ends the search.
        if (static_cast<std::size_t>(f) < QUESTION_COUNT && f != own) {
            return "--where " + std::string(field_layout(f).name) + ": a chart of " +
                   std::string(field_layout(own).name) +
                   " takes demographic criteria and its own question's answer only";
        }
    }
    return std::nullopt;
}

std::optional<std::string> demographic_criteria_only(std::string_view counts,
                                                     std::span<const Field> where) {
    for (Field f : where) {
        if (static_cast<std::size_t>(f) < QUESTION_COUNT) {
            // The caller's phrase is set in mid-sentence, so it must read on into "and takes
            // demographic criteria only" and carry no full stop.
            return "--where " + std::string(field_layout(f).name) + ": " + std::string(counts) +
                   " and takes demographic criteria only";
        }
    }
    return std::nullopt;
}

BaseThresholds thresholds_in_force(const ThresholdOptions& t) {
    BaseThresholds b = DEFAULT_BASE_THRESHOLDS;
    if (t.small_base) b.small_base = *t.small_base;
    if (t.min_base) b.min_base = *t.min_base;
    return b;
}

std::optional<std::string> check_thresholds(const ThresholdOptions& t) {
    std::string why;
    // Checked with the defaults filled in, so one option given alone can still be refused against
    // the other's default.
    if (thresholds_valid(thresholds_in_force(t), why)) return std::nullopt;
    return "--small-base and --min-base: " + why;
}

} // namespace quorbel::cli
