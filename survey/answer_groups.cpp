#include "survey/answer_groups.h"

#include <algorithm>
#include <array>

#include "survey/catalogue.h"
#include "survey/demographics.h"

namespace quorbel {

namespace {

// The "Don't know" and "Refused" pair of a set of answers, as a group when
// the two have codes of their own.
void add_dont_know_or_refused(const QuestionEntry& q, std::vector<OfferedGroup>& out) {
    int dont_know = -1;
    int refused = -1;
    for (std::size_t s = 0; s < q.answer_count; ++s) {
        const std::string_view label = q.answers[s].label;
        if (label == "Don't know") dont_know = q.answers[s].code;
        if (label == "Refused") refused = q.answers[s].code;
    }
    if (dont_know < 0 || refused < 0) return;
    out.push_back({"Don't know or Refused",
                   {static_cast<std::uint16_t>(std::min(dont_know, refused)),
                    static_cast<std::uint16_t>(std::max(dont_know, refused))}});
}

// The answers that are ranges of a number: codes 1 to n in order, the
// answers before "Don't know" or "Refused".
std::size_t range_answers(const QuestionEntry& q) {
    std::size_t n = 0;
    while (n < q.answer_count && q.answers[n].code == n + 1 &&
           !std::string_view(q.answers[n].label).starts_with("Don't") &&
           std::string_view(q.answers[n].label) != "Refused")
        ++n;
    return n;
}

// Where a range starts, as its answer names it: "5 - 9" and "$5 - $9"
// start at "5" and "$5", "2 years, less than 3 years" at "2 years".
std::string range_start(std::string_view label) {
    std::size_t end = label.find(" - ");
    if (end == std::string_view::npos) end = label.find(',');
    if (end == std::string_view::npos) end = label.find(" or more");
    return std::string(label.substr(0, end));
}

// Ranges from each answer but the first (0, or less than a year) and the
// last (which is a group of one) up to the last.
void add_or_more(const QuestionEntry& q, std::vector<OfferedGroup>& out) {
    const std::size_t n = range_answers(q);
    for (std::size_t from = 1; from + 1 < n; ++from) {
        OfferedGroup g{range_start(q.answers[from].label) + " or more", {}};
        for (std::size_t s = from; s < n; ++s) g.codes.push_back(q.answers[s].code);
        out.push_back(std::move(g));
    }
}

std::vector<OfferedGroup> groups_of_row(std::size_t row) {
    std::vector<OfferedGroup> out;
    if (row < 2) return out; // yes or no: nothing to put together
    const QuestionEntry& q = question_table[row];
    const int kind = static_cast<int>((row - 2) % 7) + 1;
    if (kind == 1) {
        out.push_back({"At least monthly (weekly or monthly)", {1, 2}});
        out.push_back({"At least yearly (weekly, monthly or a few times)", {1, 2, 3}});
    } else {
        add_or_more(q, out);
    }
    add_dont_know_or_refused(q, out);
    return out;
}

const std::vector<std::vector<OfferedGroup>>& all_question_groups() {
    static const std::vector<std::vector<OfferedGroup>> table = [] {
        std::vector<std::vector<OfferedGroup>> t;
        for (std::size_t row = 0; row < QUESTION_COUNT; ++row) t.push_back(groups_of_row(row));
        return t;
    }();
    return table;
}

// Birth-year class 1 (born up to 1900), which no item of its own offers,
// belongs with the earliest classes.
const std::vector<OfferedGroup>& birth_year_groups() {
    static const std::vector<OfferedGroup> groups{
        {"Up to 1939", {1, 2, 3}},     {"Up to 1959", {1, 2, 3, 4}}, {"1940 - 1979", {4, 5}},
        {"1940 - present", {4, 5, 6}}, {"1960 - present", {5, 6}},
    };
    return groups;
}

const std::vector<OfferedGroup>& income_groups() {
    static const std::vector<OfferedGroup> groups{
        {"Under $20,000", {1, 2}},          {"Under $30,000", {1, 2, 3}},
        {"Under $50,000", {1, 2, 3, 4, 5}}, {"$30,000 - $49,999", {4, 5}},
        {"$50,000 - $74,999", {6, 7}},      {"$50,000 or more", {6, 7, 8, 9}},
        {"$75,000 or more", {8, 9}},        {"Don't know or Refused", {89, 99}},
    };
    return groups;
}

} // namespace

std::span<const OfferedGroup> question_groups(std::size_t row) {
    if (row >= QUESTION_COUNT) return {};
    return all_question_groups()[row];
}

std::span<const OfferedGroup> demographic_groups(Field field) {
    if (field == Field::Q72) return birth_year_groups();
    if (field == Field::Q74) return income_groups();
    return {};
}

std::span<const OfferedGroup> offered_groups(Field field) {
    const auto index = static_cast<std::size_t>(field);
    if (index < QUESTION_COUNT) return question_groups(index);
    return demographic_groups(field);
}

std::string_view offered_group_label(Field field, std::span<const std::uint16_t> codes) {
    for (const OfferedGroup& g : offered_groups(field)) {
        if (std::equal(g.codes.begin(), g.codes.end(), codes.begin(), codes.end())) return g.label;
    }
    return {};
}

namespace {

std::string answer_label(Field field, std::uint16_t code) {
    const auto index = static_cast<std::size_t>(field);
    if (index < QUESTION_COUNT) {
        const QuestionEntry& q = question_table[index];
        for (std::size_t s = 0; s < q.answer_count; ++s) {
            if (q.answers[s].code == code) return q.answers[s].label;
        }
    } else if (const DemographicAnswers* a = find_demographic_answers(field)) {
        for (const DemographicItem& item : a->items) {
            if (item.code == code) return item.label;
        }
        if (field == Field::Q72 && code == BORN_UP_TO_1900.code) return BORN_UP_TO_1900.label;
    }
    return "code " + std::to_string(code);
}

} // namespace

std::string criterion_text(Field field, std::span<const std::uint16_t> codes) {
    if (codes.size() > 1) {
        if (const std::string_view label = offered_group_label(field, codes); !label.empty())
            return std::string(label);
    }
    std::string text;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) text += " or ";
        text += answer_label(field, codes[i]);
    }
    return text;
}

} // namespace quorbel