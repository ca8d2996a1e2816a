// The CSV import fed any bytes, from memory, by every scanner this build
// holds and this processor runs (AVX2, SSE2, portable), whole and in pieces
// of a size the first byte chooses, as reads of a file or a pipe may come.
// Every run must give the same outcome, and that outcome must be the one a
// reading of the bytes written here, apart from the import, gives: the same
// refusal at the same line, or the same records, counts and findings text.
// The reference reads lines and fields with plain string operations and
// recodes them by its own copy of the survey's column rules, so a fault of
// the import's table or of its scanners shows as a disagreement; a refused
// input must leave the store untouched.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "survey/catalogue.h"
#include "survey/csv_import.h"
#include "survey/csv_scan.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "survey/store.h"

namespace {

using namespace quorbel;

// ---- The reference reading -------------------------------------------------

// The survey's stored columns as its format describes them: column, record
// field, rule ("c" copy; "nK" count of K classes keeping 98 and 99; "dK" the
// same keeping 998 and 999; "ch" children; "by" birth year). Written out
// apart from the import's own table.
constexpr const char* COLUMN_RULES =
    "17 Q1 c 18 Q2 c 19 Q3 c 20 Q4 n4 21 Q5 n6 22 Q6 n7 23 Q7 d7 24 Q8 d7 25 Q9 c "
    "26 Q10 c 27 Q11 n4 28 Q12 n6 29 Q13 n8 30 Q14 d7 31 Q15 d8 32 Q16 c "
    "33 Q17 c 34 Q18 n4 35 Q19 n6 36 Q20 n7 37 Q21 d6 38 Q22 d7 39 Q23 c "
    "40 Q24 c 41 Q25 n5 42 Q26 n6 43 Q27 n7 44 Q28 d7 45 Q29 d7 46 Q30 c "
    "47 Q31 c 48 Q32 n5 49 Q33 n6 50 Q34 n8 51 Q35 d7 52 Q36 d8 53 Q37 c "
    "54 Q38 c 55 Q39 n5 56 Q40 n6 57 Q41 n7 58 Q42 d6 59 Q43 d7 60 Q44 c "
    "61 Q45 c 62 Q46 n4 63 Q47 n5 64 Q48 d7 65 Q49 d7 66 Q50 d6 67 Q51 c "
    "68 Q52 c 69 Q53 n5 70 Q54 n6 71 Q55 n7 72 Q56 d6 73 Q57 d7 74 Q58 c "
    "75 Q59 c 76 Q60 c 77 Q61 c 78 Q62 c 79 Q63 c 80 Q64 c 81 Q65 c 82 Q66 c "
    "84 Q68 c 85 Q69 ch 86 Q70 c 87 Q71 c 88 Q72 by 89 Q73 c 90 Q74 c 92 GEND c";

// One entry of COLUMN_RULES. column counts from 1, as the survey's columns do; classes is set for
// 'n' and 'd' only and stays 0 for the rest, whose bounds are fixed in recoded.
struct Rule {
    std::size_t column;
    Field field;
    char kind; // 'c', 'n', 'd', 'h' (children), 'b' (birth year)
    unsigned classes;
};

// Cuts the text into words and takes them three at a time: "20 Q4 n4" becomes column 20, field Q4,
// kind 'n' with 4 classes. A field name that find_field doesn't know stops the run at once.
std::vector<Rule> make_rules() {
    std::vector<Rule> rules;
    std::string_view text = COLUMN_RULES;
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const std::size_t sp = std::min(text.find(' '), text.size());
        if (sp > 0) words.push_back(text.substr(0, sp));
        text.remove_prefix(std::min(sp + 1, text.size()));
    }
    FUZZ_CHECK(words.size() % 3 == 0);
    for (std::size_t i = 0; i < words.size(); i += 3) {
        Rule r{};
        r.column = static_cast<std::size_t>(std::atoi(std::string(words[i]).c_str()));
        const std::optional<Field> f = find_field(words[i + 1]);
        FUZZ_CHECK(f.has_value());
        r.field = *f;
        const std::string_view rule = words[i + 2];
        // The whole-word rules are tested before the letter-and-digit ones; "ch" would otherwise
        // be taken apart as kind 'c' with a senseless class count.
        if (rule == "c") {
            r.kind = 'c';
        } else if (rule == "ch") {
            r.kind = 'h';
        } else if (rule == "by") {
            r.kind = 'b';
        } else {
            r.kind = rule[0];
            r.classes = static_cast<unsigned>(rule[1] - '0');
        }
        rules.push_back(r);
    }
    return rules;
}

// Entry k here is also entry k of ImportReport::columns: reference writes the fields there and
// expect_same compares them, so COLUMN_RULES has to keep the import's order.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> r = make_rules();
    return r;
}

// A field's value as atoi reads it ("VOID" is -1): white space, a sign,
// digits, the result held to the range of int. `given`: a number or VOID.
std::int32_t value_of(std::string_view t, bool& given) {
    given = true;
    if (t == "VOID") return -1;
    std::size_t i = 0;
    while (i < t.size() && std::strchr(" \t\n\v\f\r", t[i]) != nullptr && t[i] != '\0') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    // Held at 2^31 after each digit, so a long run of digits can't overflow. That is one more than
    // INT32_MAX and exactly the size of INT32_MIN: "99999999999" gives 2147483647, with a minus
    // sign -2147483648.
    long long v = 0;
    const std::size_t digits_from = i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        v = std::min(v * 10 + (t[i] - '0'), 1LL << 31);
    // A sign or letters alone give 0 and not given; "12abc" gives 12 and given, as the first other
    // character ends the number.
    given = i > digits_from;
    if (negative) return v >= (1LL << 31) ? INT32_MIN : static_cast<std::int32_t>(-v);
    return v >= (1LL << 31) - 1 ? INT32_MAX : static_cast<std::int32_t>(v);
}

// One more than the number of tested bounds below u, which is its class as long as the bounds
// rise. With bounds 0, 4, 9 and u = 5 two are exceeded, so the class is 3; 0 gives class 1.
std::uint32_t class_of(std::uint32_t u, const std::uint32_t* bounds, unsigned tests) {
    std::uint32_t c = 1;
    for (unsigned k = 0; k < tests; ++k) c += u > bounds[k] ? 1 : 0;
    return c;
}

std::uint32_t recoded(const Rule& r, std::int32_t v) {
    static const std::uint32_t COUNT[] = {0, 4, 9, 19, 49, 99, 499};
    static const std::uint32_t CHILD[] = {0, 1, 2, 3, 5, 7};
    static const std::uint32_t BORN[] = {1900, 1919, 1939, 1959, 1979};
    // In a recoded column, negative values other than the kept -1 turn very large here and fall in
    // the highest class: -2 becomes 4294967294.
    const auto u = static_cast<std::uint32_t>(v);
    switch (r.kind) {
    case 'n':
        return v == -1 || v == 98 || v == 99 ? u : class_of(u, COUNT, r.classes - 1);
    case 'd':
        // 98 and 99 are plain counts under this rule: with 7 classes, 99 exceeds 0, 4, 9, 19 and
        // 49 but not 99 and gets class 6.
        return v == -1 || v == 998 || v == 999 ? u : class_of(u, COUNT, r.classes - 1);
    case 'h':
        return v == -1 || v == 99 ? u : class_of(u, CHILD, 6);
    case 'b':
        return v == -1 || v == 1999 ? u : class_of(u, BORN, 5);
    default:
        return u;
    }
}

unsigned county_of(std::string_view name) {
    // A name too long for a table cell is refused without a search. The match below is exact, so
    // another case or a stray space is not found, and strnlen stays inside the cell even if it has
    // no closing NUL.
    if (name.size() >= COUNTY_NAME_SIZE) return COUNTY_NOT_FOUND;
    for (unsigned row = 0; row < COUNTY_NOT_FOUND; ++row)
        if (name == std::string_view(county_table[row].name,
                                     strnlen(county_table[row].name, COUNTY_NAME_SIZE)))
            return row;
    return COUNTY_NOT_FOUND;
}

// Gives one piece more than there are separators, empty ones included: "a,,b" gives three, "a,"
// gives two and an empty text gives one. The pieces point into the bytes of s, which must outlive
// them.
std::vector<std::string_view> split_at(std::string_view s, char c) {
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t at = s.find(c);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The export's column names, made here: Q1 to Q74, then GEND.
std::vector<std::string> export_names() {
    std::vector<std::string> n;
    // Q67 is in this list but not in COLUMN_RULES: an export carries it as a number, while a
    // survey line gives it as a county name in column 2.
    for (int q = 1; q <= 74; ++q) n.push_back("Q" + std::to_string(q));
    n.push_back("GEND");
    return n;
}

// "A, B and C", at most five names, then "and N more".
std::string listed(const std::vector<std::string>& n) {
    std::string out;
    for (std::size_t i = 0; i < n.size() && i < 5; ++i)
        out += (i == 0 ? "" : i + 1 == n.size() ? " and " : ", ") + n[i];
    if (n.size() > 5) out += " and " + std::to_string(n.size() - 5) + " more";
    return out;
}

// What a header of only the export's names has amiss: names given more
// than once, else names missing, else the first out of its place.
std::string header_difference(const std::vector<std::size_t>& at,
                              const std::vector<std::string>& names) {
    // at holds, for each header field, its name's place in names. The caller has already found
    // that this doesn't run 0, 1, 2 and so on to the end, and the search at the bottom relies on
    // it.
    std::vector<std::string> twice, missing;
    for (std::size_t c = 0; c < names.size(); ++c) {
        const auto n = std::count(at.begin(), at.end(), c);
        if (n > 1) twice.push_back(names[c]);
        if (n == 0) missing.push_back(names[c]);
    }
    if (!twice.empty()) return "names " + listed(twice) + " more than once";
    if (!missing.empty()) return "lacks " + listed(missing);
    // With no name doubled or missing, at is a reordering of names, so a misplaced field exists
    // and the loop stops inside. A header starting Q2,Q1 gives "has Q2 where the export has Q1
    // (field 1)".
    std::size_t i = 0;
    while (at[i] == i) ++i;
    return "has " + names[at[i]] + " where the export has " + names[i] + " (field " +
           std::to_string(i + 1) + ")";
}

// A store of recognisable bytes, so a refused import that touched it shows,
// and the spare bits an import keeps are not all zero.
RespondentRecord pattern_record(std::size_t slot) {
    RespondentRecord r;
    for (std::size_t w = 0; w < RECORD_WORDS; ++w)
        r.words[w] = static_cast<std::uint32_t>((slot + 1) * 0x9E3779B9u ^ (w * 0x85EBCA6Bu));
    return r;
}

// What an import must give.
struct Outcome {
    FileStatus status;
    std::vector<RespondentRecord> records;
    ImportReport report;
    std::string told; // what it writes to its diagnostics stream
};

std::string count_text(std::uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The label the findings text adds for values stored as class 1. Question fields index
// question_table by their own number; the text for Q72 agrees with the first bound of BORN in
// recoded. When no label is found the result is empty and the caller leaves out the brackets.
std::string class_one_name(Field f) {
    const auto row = static_cast<std::size_t>(f);
    if (row < QUESTION_COUNT) {
        for (std::size_t i = 0; i < question_table[row].answer_count; ++i)
            if (question_table[row].answers[i].code == 1)
                return question_table[row].answers[i].label;
        return "";
    }
    if (f == Field::Q72) return "Up to 1900";
    for (const DemographicAnswers& d : DEMOGRAPHIC_ANSWERS)
        if (d.field == f)
            for (const DemographicItem& item : d.items)
                if (item.code == 1) return item.label;
    return "";
}

// The reading of `bytes` by the survey format and the export's, apart from
// the import.
Outcome reference(std::string_view bytes) {
    Outcome o;
    FileStatus& s = o.status;
    ImportReport& r = o.report;
    for (std::size_t i = 0; i < rules().size(); ++i) r.columns[i].field = rules()[i].field;
    if (bytes.empty()) {
        s.error = FileError::empty_file;
        return o;
    }
    std::vector<std::string_view> lines = split_at(bytes, '\n');
    // A final LF makes split_at give an empty piece after it, which is no line of its own. Text
    // without a final LF keeps its last line.
    if (lines.back().empty()) lines.pop_back(); // the text after the last LF
    std::string per_line;
    std::uint64_t data_lines = 0, with_columns = 0, with_county = 0;
    std::size_t most = 0;
    bool export_width = true;
    const std::vector<std::string> names = export_names();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::uint64_t number = i + 1;
        std::string_view line = lines[i];
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto refuse = [&](FileError e, std::uint64_t at) {
            s.error = e;
            s.line = at;
        };
        if (lines[i].find('\0') != std::string_view::npos) {
            refuse(FileError::nul_bytes, number);
            return o;
        }
        if (i == 0) {
            std::string_view head = line;
            if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
            head = trimmed(head);
            if (head.find('\r') != std::string_view::npos) {
                refuse(FileError::cr_line_ends, 0);
                return o;
            }
            std::vector<std::size_t> at;
            bool all_export = true;
            // Names match in any case and with blanks around them. The first name that isn't the
            // export's settles it: the file is read as a survey file, whose header isn't checked
            // further.
            for (std::string_view f : split_at(head, ',')) {
                std::string upper(trimmed(f));
                for (char& c : upper)
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                const auto it = std::find(names.begin(), names.end(), upper);
                if (it == names.end()) {
                    all_export = false;
                    break;
                }
                at.push_back(static_cast<std::size_t>(it - names.begin()));
            }
            if (all_export) {
                // A header of export names only is either exactly the export's or refused; Q1,Q2
                // alone is refused too and does not fall back to the survey reading.
                bool in_order = at.size() == names.size();
                for (std::size_t k = 0; in_order && k < at.size(); ++k) in_order = at[k] == k;
                if (!in_order) {
                    refuse(FileError::changed_export_header, 1);
                    s.detail = header_difference(at, names);
                    return o;
                }
                r.export_file = true;
            }
            continue;
        }
        if (std::all_of(line.begin(), line.end(), blank)) {
            // Lines with blanks in them are counted; wholly empty ones, a lone CR LF included, are
            // skipped uncounted.
            r.blank_lines += line.empty() ? 0 : 1;
            continue;
        }
        const std::vector<std::string_view> fields = split_at(line, ',');
        // All fields are looked at before any is read, so a quote is reported ahead of a wrong
        // field count. Only a quote as the first character counts.
        for (std::string_view f : fields) {
            if (!f.empty() && f.front() == '"') {
                refuse(FileError::quoted_field, number);
                return o;
            }
        }
        ++data_lines;
        // An import keeps the spare bits of the slot it writes, so the expected record starts from
        // the pattern that slot held before the run.
        RespondentRecord rec = pattern_record(o.records.size());
        if (r.export_file) {
            if (fields.size() != names.size()) {
                refuse(FileError::bad_export_line, number);
                s.fields = fields.size();
                return o;
            }
            for (std::size_t c = 0; c < names.size(); ++c) {
                const Field f = *find_field(names[c]);
                const std::string_view t = fields[c];
                std::uint64_t v = 0;
                bool fits = !t.empty();
                for (char ch : t) {
                    if (ch < '0' || ch > '9') {
                        fits = false;
                        break;
                    }
                    // The cap keeps long digit runs from overflowing and must stay above the
                    // largest field_mask, or a value too large would seem to fit.
                    v = std::min<std::uint64_t>(v * 10 + static_cast<unsigned>(ch - '0'), 1u << 20);
                }
                if (!fits || v > field_mask(f)) {
                    refuse(FileError::bad_export_line, number);
                    s.name = field_layout(f).name;
                    return o;
                }
                store_field(rec, f, static_cast<std::uint32_t>(v));
            }
            o.records.push_back(rec);
            continue;
        }
        // A survey line.
        const std::size_t count = fields.size();
        if (count < CSV_COLUMNS_READ) {
            per_line += "Warning: line " + std::to_string(number) + " has " +
                        std::to_string(count) + " fields, not 92\n";
            if (r.short_lines++ == 0) r.first_short_line = number;
            most = std::max(most, count);
            // Stays true only while each data line has exactly 75 fields, as many as the export
            // has names.
            export_width = export_width && count == 75;
        } else {
            ++with_columns;
            export_width = false;
            if (count > CSV_COLUMNS_READ && r.wide_lines++ == 0) r.first_wide_line = number;
        }
        // column counts from 1. A column past the end of a short line gives an empty text, which
        // value_of turns into 0 and not given, so the line is still imported and the column counts
        // as defaulted.
        const auto text = [&](std::size_t column) {
            return column <= count ? fields[column - 1] : std::string_view();
        };
        const unsigned county = county_of(text(2));
        store_field(rec, Field::Q67, county);
        if (county == COUNTY_NOT_FOUND) {
            std::string name(text(2));
            if (name.size() > 64) name = name.substr(0, 64) + "...";
            per_line +=
                "Error: didn't find county: " + name + "! (line " + std::to_string(number) + ")\n";
            if (r.counties_not_found++ == 0) r.first_county_line = number;
        } else {
            ++with_county;
        }
        for (std::size_t k = 0; k < rules().size(); ++k) {
            const Rule& rule = rules()[k];
            bool given = false;
            const std::int32_t v = value_of(text(rule.column), given);
            ColumnFindings& f = r.columns[k];
            if (!given) ++f.defaulted;
            // The order of this test matters: f.cut++ runs only for a copied value that doesn't
            // fit, and its old value of 0 marks the first one. VOID, read as -1, is exempt; -2 is
            // not and counts as cut, being huge when unsigned.
            if (rule.kind == 'c' && v != -1 &&
                static_cast<std::uint32_t>(v) > field_mask(rule.field) && f.cut++ == 0)
                f.first_cut = v;
            store_field(rec, rule.field, recoded(rule, v));
        }
        o.records.push_back(rec);
    }
    // A survey file without any line of full width, or without any known county, is refused, and
    // the lack of columns is reported first. A header with no data lines passes and gives no
    // records.
    if (!r.export_file && data_lines > 0 && (with_columns == 0 || with_county == 0)) {
        s.error = with_columns == 0 ? FileError::no_survey_columns : FileError::no_known_county;
        s.size = data_lines;
        if (with_columns == 0) {
            s.fields = most;
            s.export_width = export_width;
        }
        return o;
    }
    r.records = static_cast<std::uint32_t>(o.records.size());
    // Handed over only after the last refusal, as a refused import must write nothing. The note on
    // wide lines follows, then the columns in the order of the rules.
    o.told = per_line;
    if (r.wide_lines > 0) {
        o.told += "Note: " + count_text(r.wide_lines, "line has", "lines have") +
                  " more than 92 fields (first: line " + std::to_string(r.first_wide_line) +
                  "); the fields after the 92nd are ignored\n";
    }
    for (std::size_t k = 0; k < rules().size(); ++k) {
        const ColumnFindings& f = r.columns[k];
        if (f.defaulted == 0 && f.cut == 0) continue;
        const Rule& rule = rules()[k];
        std::string line = std::string(field_layout(rule.field).name) + ": ";
        if (f.defaulted > 0) {
            line += count_text(f.defaulted, "empty or non-numeric value was",
                               "empty or non-numeric values were");
            if (rule.kind == 'c') {
                line += " stored as 0";
            } else {
                line += " stored as class 1";
                const std::string label = class_one_name(rule.field);
                if (!label.empty()) line += " (" + label + ")";
            }
        }
        // In a field three bits wide, a single 9 gives "1 value did not fit 3 bits and was cut (9
        // became 1)", since 9 & 7 is 1.
        if (f.cut > 0) {
            if (f.defaulted > 0) line += "; ";
            line +=
                count_text(f.cut, "value", "values") + " did not fit " +
                std::to_string(field_layout(rule.field).width) + " bits and " +
                (f.cut == 1 ? "was" : "were") + " cut (" + std::to_string(f.first_cut) +
                " became " +
                std::to_string(static_cast<std::uint32_t>(f.first_cut) & field_mask(rule.field)) +
                ")";
        }
        o.told += line + "\n";
    }
    return o;
}

// ---- The import, by each scanner -------------------------------------------

const RecordStore& start_store() {
    // Built once and never changed; import copies it into record_store before each run and
    // compares against it after a refusal. All MAX_RECORDS slots carry the pattern and the count
    // is 7, so a stray write past the count or a count set to zero shows.
    static const RecordStore* const store = [] {
        auto* s = new RecordStore;
        for (std::size_t i = 0; i < MAX_RECORDS; ++i) s->records[i] = pattern_record(i);
        s->record_count = 7;
        return s;
    }();
    return *store;
}

Outcome import(const CsvScanner& scanner, std::string_view bytes, std::size_t piece) {
    std::memcpy(&record_store, &start_store(), sizeof record_store);
    Outcome o;
    char* told = nullptr;
    std::size_t told_size = 0;
    std::FILE* stream = open_memstream(&told, &told_size);
    FUZZ_CHECK(stream != nullptr);
    o.report.diagnostics = stream;
    const bool ok = import_csv_bytes_with(scanner, bytes, &o.status, &o.report, piece);
    // open_memstream makes told and told_size valid only once the stream is flushed or closed, so
    // the close comes before the read. The buffer is the caller's to free.
    std::fclose(stream);
    o.told.assign(told, told_size);
    std::free(told);
    FUZZ_CHECK(ok == o.status.ok());
    if (ok) {
        o.records.assign(record_store.records, record_store.records + record_store.record_count);
    } else {
        FUZZ_CHECK(std::memcmp(&record_store, &start_store(), sizeof record_store) == 0);
        FUZZ_CHECK(o.told.empty()); // a refused file tells nothing of its lines
    }
    return o;
}

void expect_same(const Outcome& a, const Outcome& b) {
    FUZZ_CHECK(a.status.error == b.status.error);
    FUZZ_CHECK(a.status.line == b.status.line);
    FUZZ_CHECK(a.status.fields == b.status.fields);
    FUZZ_CHECK(a.status.name == b.status.name);
    FUZZ_CHECK(a.status.size == b.status.size);
    FUZZ_CHECK(a.status.export_width == b.status.export_width);
    FUZZ_CHECK(a.status.detail == b.status.detail);
    // After a refusal the records, counts and text aren't compared: reference stops in the middle
    // of the file and keeps what it had gathered so far.
    if (!a.status.ok()) return;
    FUZZ_CHECK(a.records.size() == b.records.size());
    // Compared as raw bytes, so the spare bits an import must keep are checked too. An empty
    // vector may give a null pointer, which memcmp must not get.
    FUZZ_CHECK(a.records.empty() || std::memcmp(a.records.data(), b.records.data(),
                                                a.records.size() * sizeof(RespondentRecord)) == 0);
    const ImportReport& x = a.report;
    const ImportReport& y = b.report;
    FUZZ_CHECK(x.records == y.records && x.export_file == y.export_file);
    FUZZ_CHECK(x.counties_not_found == y.counties_not_found);
    FUZZ_CHECK(x.first_county_line == y.first_county_line);
    FUZZ_CHECK(x.short_lines == y.short_lines && x.first_short_line == y.first_short_line);
    FUZZ_CHECK(x.wide_lines == y.wide_lines && x.first_wide_line == y.first_wide_line);
    FUZZ_CHECK(x.blank_lines == y.blank_lines);
    for (std::size_t k = 0; k < x.columns.size(); ++k) {
        FUZZ_CHECK(x.columns[k].field == y.columns[k].field);
        FUZZ_CHECK(x.columns[k].defaulted == y.columns[k].defaulted);
        FUZZ_CHECK(x.columns[k].cut == y.columns[k].cut);
        FUZZ_CHECK(x.columns[k].first_cut == y.columns[k].first_cut);
    }
    FUZZ_CHECK(a.told == b.told);
}

} // namespace

// libFuzzer calls this once before the first input. The text that is compared comes through
// report.diagnostics, not standard output, so silencing the latter loses no check.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // recode_line names the counties it does not find on standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // From 1 to 97 bytes: a first byte of 200 gives 1 + 200 % 97 = 7. Empty input has no first
    // byte to read and takes 1.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 97;
    const Outcome expected = reference(bytes);
    const std::span<const CsvScanner> scanners = csv_scanners();
    FUZZ_CHECK(!scanners.empty());
    for (const CsvScanner& scanner : scanners) expect_same(import(scanner, bytes, 0), expected);
    // The fastest scanner, read in pieces.
    expect_same(import(scanners.front(), bytes, piece), expected);
    return 0;
}
