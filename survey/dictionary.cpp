#include "survey/dictionary.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "survey/catalogue.h"
#include "survey/csv_export.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "survey/record.h"

namespace quorbel {

namespace {

unsigned decimal_digits(std::uint32_t v) {
    unsigned n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// The codes of an answer field: its answers, then its two "not answered"
// codes, in rising order.
std::vector<ValueLabel> answer_labels(Field f, std::vector<ValueLabel> answers) {
    answers.push_back({0, NO_CODE_LABEL});
    answers.push_back({field_mask(f), VOID_LABEL});
    std::stable_sort(answers.begin(), answers.end(),
                     [](const ValueLabel& a, const ValueLabel& b) { return a.value < b.value; });
    return answers;
}

using Run = std::pair<std::uint32_t, std::uint32_t>;

std::uint64_t run_size(const Run& r) {
    return std::uint64_t{r.second} - r.first + 1;
}

// Sets the missing values of `v`: a range (or none) and single values.
void set_missing(DictionaryVariable& v, std::optional<Run> range,
                 std::vector<std::uint32_t> values) {
    v.missing_low.reset();
    v.missing_high.reset();
    if (range) {
        v.missing_low = range->first;
        v.missing_high = range->second;
    }
    std::sort(values.begin(), values.end());
    v.missing = std::move(values);
}

// The missing values of a question or demographic field: every code that
// is none of its answers.
void set_answer_missing(DictionaryVariable& v, Field f, const std::vector<ValueLabel>& answers) {
    std::vector<std::uint32_t> codes;
    for (const ValueLabel& a : answers) codes.push_back(a.value);
    std::sort(codes.begin(), codes.end());
    const DictionaryVariable m = answer_missing_values(field_mask(f), codes);
    v.missing = m.missing;
    v.missing_low = m.missing_low;
    v.missing_high = m.missing_high;
    v.unmarked = m.unmarked;
}

DictionaryVariable field_variable(Field f) {
    DictionaryVariable v;
    v.name = std::string(field_layout(f).name);
    v.digits = decimal_digits(field_mask(f));
    v.measure = Measure::nominal;
    const std::size_t index = static_cast<std::size_t>(f);
    if (index < QUESTION_COUNT) {
        const QuestionEntry& q = question_table[index];
        v.label = q.text;
        std::vector<ValueLabel> answers;
        for (std::size_t s = 0; s < q.answer_count && s < MAX_ANSWERS; ++s)
            answers.push_back({q.answers[s].code, q.answers[s].label});
        set_answer_missing(v, f, answers);
        v.values = answer_labels(f, std::move(answers));
    } else if (const DemographicAnswers* d = find_demographic_answers(f)) {
        v.label = d->name;
        // Birth-year class 1 (born up to 1900) is stored by the import though
        // the panel offers no item for it; it is labelled like every class.
        std::vector<ValueLabel> answers;
        for (const DemographicItem& item : demographic_classes(f))
            answers.push_back({item.code, item.label});
        set_answer_missing(v, f, answers);
        v.values = answer_labels(f, std::move(answers));
    } else if (f == Field::Q67) {
        v.label = "County";
        v.values.push_back({0, county_table[0].name});
        for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
            v.values.push_back({row, county_table[row].name});
        v.values.push_back({COUNTY_NOT_FOUND, COUNTY_NOT_FOUND_LABEL});
        // UNKNOWN, a name not found, and the codes past the table that only a
        // foreign record file holds: no county at all.
        v.missing = {0};
        v.missing_low = COUNTY_NOT_FOUND;
        v.missing_high = field_mask(f);
    } else {
        // Q68, a number the survey file carries that nothing else reads: 0 is
        // one of its values, its all-ones value the import's "VOID".
        v.label = "Q68: a number carried from the survey file";
        v.measure = Measure::scale;
        v.values = {{field_mask(f), VOID_LABEL}};
        v.missing = {field_mask(f)};
    }
    return v;
}

RecodedVariable district_variable(std::size_t county_column) {
    RecodedVariable r;
    r.source = county_column;
    r.value_of.assign(COUNTY_ROWS, 0);
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        const unsigned d = county_table[row].district;
        r.value_of[row] = d <= LAST_DISTRICT ? d : 0;
    }
    r.otherwise = 0;
    DictionaryVariable& v = r.variable;
    v.name = "district";
    v.label = "Lottery district";
    v.digits = decimal_digits(LAST_DISTRICT);
    v.measure = Measure::nominal;
    v.values.push_back({0, "No district"});
    for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d)
        v.values.push_back({d, district_table[d].name});
    v.missing = {0};
    return r;
}

// The words SPSS and PSPP reserve: no variable may be named so.
constexpr std::array<std::string_view, 13> RESERVED_WORDS{
    "ALL", "AND", "BY", "EQ", "GE", "GT", "LE", "LT", "NE", "NOT", "OR", "TO", "WITH"};

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Names of ASCII letters, digits and "_", starting with a letter: what
// every package that reads the files takes (SPSS allows more, R and pandas
// less gladly).
bool valid_name(std::string_view name) {
    if (name.empty() || name.size() > VARIABLE_NAME_MAX) return false;
    if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return std::find(RESERVED_WORDS.begin(), RESERVED_WORDS.end(), upper(name)) ==
           RESERVED_WORDS.end();
}

// Valid UTF-8 (no overlong forms, no surrogates) without control
// characters, which a quoted text of the syntax cannot hold.
bool valid_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= text.size()) return false;
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0x80 && cp <= 0x9F))
            return false;
        i += n + 1;
    }
    return true;
}

std::optional<std::string> check_variable(const DictionaryVariable& v) {
    const std::string what = "variable " + v.name;
    if (!valid_name(v.name)) {
        return "'" + v.name +
               "' is no variable name the statistics packages take (a letter, then letters, "
               "digits or _, at most " +
               std::to_string(VARIABLE_NAME_MAX) + " bytes, no reserved word)";
    }
    if (!valid_text(v.label)) return what + ": its label is no UTF-8 text without control codes";
    if (v.label.size() > VARIABLE_LABEL_MAX) {
        return what + ": its label has " + std::to_string(v.label.size()) + " bytes, more than " +
               std::to_string(VARIABLE_LABEL_MAX);
    }
    if (v.digits < 1 || v.digits > 10) return what + ": a width of 1 to 10 digits";
    std::uint64_t widest = 1;
    for (unsigned i = 0; i < v.digits; ++i) widest *= 10;
    for (std::size_t i = 0; i < v.values.size(); ++i) {
        const ValueLabel& l = v.values[i];
        const std::string value = what + ", value " + std::to_string(l.value);
        if (i > 0 && l.value <= v.values[i - 1].value)
            return value + ": value labels in rising order, each value once";
        if (l.value >= widest) return value + ": wider than the variable's format";
        if (!valid_text(l.label))
            return value + ": its label is no UTF-8 text without control codes";
        if (l.label.size() > VALUE_LABEL_MAX) {
            return value + ": its label has " + std::to_string(l.label.size()) +
                   " bytes, more than " + std::to_string(VALUE_LABEL_MAX);
        }
    }
    const bool range = v.missing_low.has_value() || v.missing_high.has_value();
    if (range && (!v.missing_low || !v.missing_high || *v.missing_low > *v.missing_high))
        return what + ": a missing range needs a low and a high end, in order";
    if (v.missing.size() > (range ? 1u : 3u)) {
        return what + ": at most three missing values, or one and a range";
    }
    return std::nullopt;
}

} // namespace

DictionaryVariable answer_missing_values(std::uint32_t mask,
                                         const std::vector<std::uint32_t>& answers) {
    // The codes that are no answer, as runs.
    std::vector<Run> runs;
    std::uint32_t next = 0; // the first code not yet placed
    for (std::uint32_t a : answers) {
        if (a > next) runs.push_back({next, a - 1});
        next = a + 1;
    }
    if (next <= mask) runs.push_back({next, mask});

    DictionaryVariable v;
    std::uint64_t codes = 0;
    for (const Run& r : runs) codes += run_size(r);
    // All of them in three single values, or in one range and one value.
    if (codes <= 3) {
        std::vector<std::uint32_t> values;
        for (const Run& r : runs)
            for (std::uint64_t c = r.first; c <= r.second; ++c)
                values.push_back(static_cast<std::uint32_t>(c));
        set_missing(v, std::nullopt, std::move(values));
        return v;
    }
    if (runs.size() == 1) {
        set_missing(v, runs[0], {});
        return v;
    }
    if (runs.size() == 2 && (run_size(runs[0]) == 1 || run_size(runs[1]) == 1)) {
        const bool first_single = run_size(runs[0]) == 1;
        set_missing(v, first_single ? runs[1] : runs[0],
                    {first_single ? runs[0].first : runs[1].first});
        return v;
    }
    // Not all of them: 0 and the all-ones value (the import's empty and
    // "VOID") are kept missing, with the range that holds one of them and
    // the other as the single value, or the two and one more code, which
    // ever holds more; the codes left are named.
    const Run& low = runs.front(); // holds 0
    const Run& high = runs.back(); // holds the all-ones value
    const bool range_high = run_size(high) >= run_size(low);
    const Run& range = range_high ? high : low;
    if (run_size(range) + 1 >= 3) {
        set_missing(v, range, {range_high ? std::uint32_t{0} : mask});
    } else {
        // Both runs single codes: 0, the all-ones value and the first code
        // between them.
        set_missing(v, std::nullopt, {0, mask, runs[1].first});
    }
    const auto held = [&v](std::uint32_t c) {
        return (v.missing_low && c >= *v.missing_low && c <= *v.missing_high) ||
               std::find(v.missing.begin(), v.missing.end(), c) != v.missing.end();
    };
    for (const Run& r : runs) {
        for (std::uint64_t c = r.first; c <= r.second; ++c) {
            const auto code = static_cast<std::uint32_t>(c);
            if (held(code)) continue;
            if (!v.unmarked.empty() && v.unmarked.back().second + 1 == code) {
                v.unmarked.back().second = code;
            } else {
                v.unmarked.push_back({code, code});
            }
        }
    }
    return v;
}

DataDictionary export_dictionary() {
    DataDictionary d;
    std::size_t county_column = 0;
    for (std::size_t i = 0; i < CSV_EXPORT_COLUMNS.size(); ++i) {
        const Field f = CSV_EXPORT_COLUMNS[i];
        if (f == Field::Q67) county_column = i;
        d.columns.push_back(field_variable(f));
    }
    d.computed.push_back(district_variable(county_column));
    return d;
}

std::optional<std::string> check_dictionary(const DataDictionary& d) {
    std::vector<std::string> names;
    const auto check = [&](const DictionaryVariable& v) -> std::optional<std::string> {
        if (auto error = check_variable(v)) return error;
        const std::string name = upper(v.name);
        if (std::find(names.begin(), names.end(), name) != names.end())
            return "variable " + v.name + " is named twice";
        names.push_back(name);
        return std::nullopt;
    };
    for (const DictionaryVariable& v : d.columns) {
        if (auto error = check(v)) return error;
    }
    for (const RecodedVariable& r : d.computed) {
        if (auto error = check(r.variable)) return error;
        if (r.source >= d.columns.size())
            return "variable " + r.variable.name + " is computed from no column";
    }
    return std::nullopt;
}

} // namespace quorbel
