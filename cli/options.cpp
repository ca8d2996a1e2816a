#include <algorithm>
#include <charconv>
#include <string>

#include "cli/cli.h"
#include "survey/catalogue.h"
#include "tally/figures.h"

namespace quorbel::cli {

std::optional<unsigned long> parse_decimal(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (text[0] < '0' || text[0] > '9') return std::nullopt;
    return value;
}

std::optional<std::string> apply_where(std::string_view where, RespondentRecord& filter,
                                       std::vector<Field>& seen) {
    const std::size_t eq = where.find('=');
    if (eq == std::string_view::npos)
        return "--where needs FIELD=CODE, got '" + std::string(where) + "'";
    const std::string_view name = where.substr(0, eq);
    const std::string_view code_text = where.substr(eq + 1);
    const std::optional<Field> field = find_field(name);
    if (!field || *field == Field::Q67 || *field == Field::Q68) {
        return "unknown field '" + std::string(name) + "' (Q1 to Q74 but Q67 and Q68, or GEND)";
    }
    if (std::find(seen.begin(), seen.end(), *field) != seen.end()) {
        return "field " + std::string(name) + " is named twice";
    }
    const std::optional<unsigned long> code = parse_decimal(code_text);
    if (code && *code == 0) {
        // 0 is "any answer" inside the filter, so it would match everyone.
        return "--where " + std::string(where) +
               ": codes start at 1; leave the field out to match every answer";
    }
    if (!code || *code > field_mask(*field)) {
        return "code '" + std::string(code_text) + "' does not fit " + std::string(name) +
               " (1 to " + std::to_string(field_mask(*field)) + ")";
    }
    // An answer criterion asks for one of the question's answers: those who
    // hold another code did not answer it (tally/figures.h), so a share of
    // them would have no base.
    const auto row = static_cast<std::size_t>(*field);
    if (row < QUESTION_COUNT && !is_catalogue_answer(row, static_cast<std::uint32_t>(*code))) {
        const QuestionEntry& q = question_table[row];
        std::string codes;
        for (std::size_t s = 0; s < q.answer_count; ++s)
            codes += (s == 0 ? "" : ", ") + std::to_string(q.answers[s].code);
        return "code " + std::string(code_text) + " is no answer of " + std::string(name) +
               " (its answers: " + codes + ")";
    }
    seen.push_back(*field);
    store_field(filter, *field, static_cast<std::uint32_t>(*code));
    return std::nullopt;
}

} // namespace quorbel::cli
