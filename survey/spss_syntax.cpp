#include "survey/spss_syntax.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "os/os_file.h"
#include "survey/csv_export.h"

namespace quorbel {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view CONTINUATION = "  ";
constexpr std::string_view TEXT_CONTINUATION = "    + ";

// The escaped length of one character of `text` starting at `i`, and its
// length in bytes: a UTF-8 sequence is never cut.
std::pair<std::size_t, std::size_t> character_at(std::string_view text, std::size_t i) {
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    return {text[i] == '\'' ? 2 : n, n};
}

std::string quote(std::string_view raw) {
    std::string out = "'";
    for (char c : raw) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// The syntax being written, a line at a time: words go on the current line
// while they fit, else on a continuation line; a command's last line gets
// its period.
class SyntaxText {
  public:
    explicit SyntaxText(std::string& out) : out_(out) {}

    void command(std::string_view name) {
        flush();
        line_ = name;
    }

    // A word that goes on the current line if there is room, else on a new
    // continuation line with `indent`.
    void word(std::string_view w, std::string_view indent = CONTINUATION) {
        if (line_.size() + 1 + w.size() + 1 > SYNTAX_LINE_MAX) {
            flush();
            line_ = indent;
            line_ += w;
            return;
        }
        if (!line_.empty() && line_.back() != ' ') line_ += ' ';
        line_ += w;
    }

    // A word that starts a line of its own.
    void line(std::string_view w, std::string_view indent = CONTINUATION) {
        flush();
        line_ = indent;
        line_ += w;
    }

    // A quoted text after the words of the current line, continued on lines
    // of its own when it is longer than the room left. One byte of every
    // line is kept for a period or a closing parenthesis.
    void text(std::string_view raw) {
        // After "=" the text follows at once: /FILE='...'.
        const bool space = !line_.empty() && line_.back() != '=';
        const std::size_t used = line_.size() + (space ? 1 : 0);
        const std::size_t first = used + 1 < SYNTAX_LINE_MAX ? SYNTAX_LINE_MAX - used - 1 : 0;
        const std::size_t room = SYNTAX_LINE_MAX - TEXT_CONTINUATION.size() - 1;
        const std::vector<std::string> pieces = quoted_pieces(raw, first, room);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i == 0 && pieces[0].size() <= first) {
                if (space) line_ += ' ';
                line_ += pieces[0];
            } else {
                flush();
                line_ = i == 0 ? std::string(CONTINUATION) : std::string(TEXT_CONTINUATION);
                line_ += pieces[i];
            }
        }
    }

    void end_command() {
        line_ += '.';
        flush();
    }

    void comment(std::string_view text) {
        flush();
        out_ += "* ";
        out_ += text;
        out_ += ".\n";
    }

    // A comment of several lines: its words wrapped, continuation lines
    // indented, the period after the last word only (a comment ends at the
    // first line that ends with one).
    void long_comment(const std::vector<std::string>& words) {
        command("*");
        for (const std::string& w : words) word(w);
        end_command();
    }

  private:
    void flush() {
        if (line_.empty()) return;
        out_ += line_;
        out_ += '\n';
        line_.clear();
    }

    std::string& out_;
    std::string line_;
};

std::string format_of(const DictionaryVariable& v) {
    return "F" + std::to_string(v.digits) + ".0";
}

// Runs of consecutive values as "a", "a THRU b".
std::vector<std::string> value_ranges(const std::vector<std::uint32_t>& values) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < values.size();) {
        std::size_t j = i;
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1) ++j;
        out.push_back(j == i ? std::to_string(values[i])
                             : std::to_string(values[i]) + " THRU " + std::to_string(values[j]));
        i = j + 1;
    }
    return out;
}

// Variables that share their labels (or missing values, or level) are given them together, in the
// order the first of them comes.
template <class Key>
std::vector<std::pair<Key, std::vector<std::string>>>
grouped(const std::vector<const DictionaryVariable*>& all, Key (*key)(const DictionaryVariable&)) {
    std::vector<std::pair<Key, std::vector<std::string>>> groups;
    for (const DictionaryVariable* v : all) {
        Key k = key(*v);
        auto at = std::find_if(groups.begin(), groups.end(),
                               [&k](const auto& g) { return g.first == k; });
        if (at == groups.end()) {
            groups.push_back({std::move(k), {}});
            at = groups.end() - 1;
        }
        at->second.push_back(v->name);
    }
    return groups;
}

struct MissingValues {
    std::vector<std::uint32_t> values;
    std::optional<std::uint32_t> low, high;
    bool operator==(const MissingValues&) const = default;
};

MissingValues missing_of(const DictionaryVariable& v) {
    return {v.missing, v.missing_low, v.missing_high};
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> unmarked_of(const DictionaryVariable& v) {
    return v.unmarked;
}

// The words of a text, cut at its spaces.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = std::min(text.find(' ', at), text.size());
        if (space > at) words.emplace_back(text.substr(at, space - at));
        at = space + 1;
    }
    return words;
}

std::vector<std::pair<std::uint32_t, std::string>> labels_of(const DictionaryVariable& v) {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (const ValueLabel& l : v.values) out.emplace_back(l.value, l.label);
    return out;
}

Measure measure_of(const DictionaryVariable& v) {
    return v.measure;
}

void variable_list(SyntaxText& s, const std::vector<std::string>& names, bool slash) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i == 0) {
            s.line((slash ? "/" : "") + names[i]);
        } else {
            s.word(names[i]);
        }
    }
}

} // namespace

std::vector<std::string> quoted_pieces(std::string_view text, std::size_t first_room,
                                       std::size_t room) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // A first line without room for one character quoted: the caller puts
    // the first piece on a line of its own, where it has the room of any.
    std::size_t limit = first_room;
    if (!text.empty() && 2 + character_at(text, 0).first > first_room) limit = room;
    do {
        // The longest run of whole characters whose quoted form fits, cut
        // after its last space when it has one and is not the end of the
        // text.
        std::size_t size = 2;
        std::size_t end = start;
        std::size_t after_space = std::string_view::npos;
        while (end < text.size()) {
            const auto [escaped, bytes] = character_at(text, end);
            if (size + escaped > limit && end > start) break;
            size += escaped;
            end += bytes;
            if (text[end - bytes] == ' ') after_space = end;
        }
        if (end < text.size() && after_space != std::string_view::npos) end = after_space;
        pieces.push_back(quote(text.substr(start, end - start)));
        start = end;
        limit = room;
    } while (start < text.size());
    return pieces;
}

std::optional<std::string> spss_syntax(const DataDictionary& d, std::string_view csv_path,
                                       std::string* error) {
    if (auto problem = check_dictionary(d)) {
        if (error != nullptr) *error = *problem;
        return std::nullopt;
    }
    std::string out(BYTE_ORDER_MARK);
    // SPSS's own mark of a syntax file's encoding, on its first line.
    out += "* Encoding: UTF-8.\n";
    SyntaxText s(out);
    s.comment("The survey's records with their labels, for PSPP and SPSS");
    s.comment("Run this file to read the CSV file it names, with its labels");
    s.comment("Codes that stand for no answer are user-missing values");

    std::vector<const DictionaryVariable*> all;
    for (const DictionaryVariable& v : d.columns) all.push_back(&v);
    for (const RecodedVariable& r : d.computed) all.push_back(&r.variable);

    // The no-answer codes a variable's missing values cannot hold, named
    // here, since the packages count them as answers.
    bool told = false;
    for (const auto& [runs, names] : grouped(all, &unmarked_of)) {
        if (runs.empty()) continue;
        if (!told) {
            s.long_comment(words_of(
                "Where a variable has more codes for no answer than its missing values can "
                "hold (at most three values, or a range and one value), 0, its highest code "
                "and as many of the others as fit are missing; the codes below are not, and "
                "PSPP and SPSS count them as answers"));
            told = true;
        }
        std::vector<std::string> words;
        for (std::size_t i = 0; i < names.size(); ++i)
            words.push_back(names[i] + (i + 1 == names.size() ? ":" : ""));
        std::vector<std::uint32_t> codes;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const auto [first, last] = runs[i];
            const std::string end = i + 1 < runs.size() ? "," : "";
            if (first == last) {
                words.push_back(std::to_string(first) + end);
            } else {
                words.push_back(std::to_string(first));
                words.push_back("THRU");
                words.push_back(std::to_string(last) + end);
            }
        }
        s.long_comment(words);
    }

    s.command("GET DATA");
    s.line("/TYPE=TXT");
    s.line("/FILE=");
    s.text(csv_path);
    s.line("/ENCODING='UTF8'");
    s.line("/ARRANGEMENT=DELIMITED");
    s.line("/DELCASE=LINE");
    s.line("/FIRSTCASE=2");
    s.line("/DELIMITERS=\",\"");
    s.line("/VARIABLES=");
    for (const DictionaryVariable& v : d.columns) s.line(v.name + " " + format_of(v), "    ");
    s.end_command();

    for (const RecodedVariable& r : d.computed) {
        s.command("RECODE " + d.columns[r.source].name);
        std::vector<std::uint32_t> targets;
        for (std::uint32_t t : r.value_of) {
            if (t != r.otherwise && std::find(targets.begin(), targets.end(), t) == targets.end())
                targets.push_back(t);
        }
        std::sort(targets.begin(), targets.end());
        for (std::uint32_t t : targets) {
            std::vector<std::uint32_t> sources;
            for (std::uint32_t v = 0; v < r.value_of.size(); ++v)
                if (r.value_of[v] == t) sources.push_back(v);
            const std::vector<std::string> ranges = value_ranges(sources);
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                const std::string item =
                    (i == 0 ? "(" : "") + ranges[i] +
                    (i + 1 < ranges.size() ? "," : "=" + std::to_string(t) + ")");
                if (i == 0) {
                    s.line(item);
                } else {
                    s.word(item, "   ");
                }
            }
        }
        s.line("(ELSE=" + std::to_string(r.otherwise) + ") INTO " + r.variable.name);
        s.end_command();
    }

    if (!d.computed.empty()) {
        s.command("FORMATS");
        for (const RecodedVariable& r : d.computed)
            s.word(r.variable.name + " (" + format_of(r.variable) + ")");
        s.end_command();
    }

    s.command("VARIABLE LABELS");
    for (std::size_t i = 0; i < all.size(); ++i) {
        s.line((i == 0 ? "" : "/") + all[i]->name);
        s.text(all[i]->label);
    }
    s.end_command();

    const auto label_groups = grouped(all, &labels_of);
    bool any_labels = false;
    for (const auto& [labels, names] : label_groups) {
        if (labels.empty()) continue;
        if (!any_labels) s.command("VALUE LABELS");
        variable_list(s, names, any_labels);
        for (const auto& [value, label] : labels) {
            s.line(std::to_string(value), "    ");
            s.text(label);
        }
        any_labels = true;
    }
    if (any_labels) s.end_command();

    bool any_missing = false;
    for (const auto& [missing, names] : grouped(all, &missing_of)) {
        if (missing.values.empty() && !missing.low) continue;
        if (!any_missing) s.command("MISSING VALUES");
        variable_list(s, names, any_missing);
        std::string values;
        if (missing.low)
            values = std::to_string(*missing.low) + " THRU " + std::to_string(*missing.high);
        for (std::uint32_t v : missing.values)
            values += (values.empty() ? "" : ", ") + std::to_string(v);
        s.word("(" + values + ")");
        any_missing = true;
    }
    if (any_missing) s.end_command();

    s.command("VARIABLE LEVEL");
    bool first = true;
    for (const auto& [measure, names] : grouped(all, &measure_of)) {
        variable_list(s, names, !first);
        s.word(measure == Measure::scale ? "(SCALE)" : "(NOMINAL)");
        first = false;
    }
    s.end_command();

    // Transformations wait for the data to be read; this reads it now, so
    // the data view shows the computed variables at once.
    s.command("EXECUTE");
    s.end_command();
    return out;
}

std::optional<std::string> export_with_labels(const std::string& csv_path,
                                              const std::string& syntax_path,
                                              std::span<const FileToWrite> more) {
    std::vector<FileToWrite> files{{csv_path, write_csv_export}};
    if (!syntax_path.empty()) {
        // The CSV by the name the system gives it from anywhere: the folder
        // resolved (links too), the name kept.
        const std::string absolute = os_resolve_path(os_examine_target(csv_path).path);
        std::string error;
        const std::optional<std::string> text = spss_syntax(export_dictionary(), absolute, &error);
        if (!text) return "can't describe the data for " + syntax_path + ": " + error;
        files.push_back({syntax_path, [text](std::FILE* f) {
                             return std::fwrite(text->data(), 1, text->size(), f) == text->size();
                         }});
    }
    files.insert(files.end(), more.begin(), more.end());
    // Two names for one file would make the second overwrite the first.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const OutputTarget a = os_examine_target(files[i].path);
        for (std::size_t j = 0; j < i; ++j) {
            const OutputTarget b = os_examine_target(files[j].path);
            if (a.path == b.path || same_file(a.identity, b.identity))
                return files[j].path + " and " + files[i].path + " name the same file";
        }
    }
    std::size_t failed = 0;
    const FileStatus status = write_files_atomically(files, &failed);
    if (status.ok()) return std::nullopt;
    std::string text = describe_file_error(status, files[failed].path);
    if (failed > 0 &&
        (status.error == FileError::cannot_replace || status.error == FileError::not_committed)) {
        text += " (already written: ";
        for (std::size_t i = 0; i < failed; ++i) text += (i > 0 ? ", " : "") + files[i].path;
        text += ")";
    }
    return text;
}

std::string syntax_path_beside(const std::string& csv_path) {
    std::string lower = csv_path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string_view ext = ".csv";
    if (lower.size() > ext.size() && lower.ends_with(ext))
        return csv_path.substr(0, csv_path.size() - ext.size()) + SYNTAX_FILE_EXTENSION;
    return csv_path + SYNTAX_FILE_EXTENSION;
}

} // namespace quorbel
