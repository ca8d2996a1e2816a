#include "shell/settings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "os/os_file.h"
#include "survey/answer_groups.h"
#include "survey/catalogue.h"
#include "survey/file_io.h"
#include "survey/limits.h"
#include "view/camera.h"

namespace quorbel {

Settings settings{};
SettingsTrouble settings_trouble{};

namespace {

#ifdef _WIN32
constexpr const char* SETTINGS_FOLDER = "\\Quorbel";
constexpr const char* SETTINGS_FILE = "\\settings.ini";
constexpr const char* SETTINGS_BAD_FILE = "\\settings.bad";
#else
constexpr const char* SETTINGS_FOLDER = "/quorbel";
constexpr const char* SETTINGS_FILE = "/settings";
constexpr const char* SETTINGS_BAD_FILE = "/settings.bad";
#endif

// The version line has to come before any other key, so that no value is read under the wrong
// format.
constexpr std::string_view VERSION_KEY = "version";
constexpr std::string_view VERSION = "1";

// The words of a value, split at spaces.
std::vector<std::string_view> words(std::string_view value) {
    // The words are views into `value`, which must outlive them.
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t end = std::min(value.find(' ', at), value.size());
        // Skips the empty word between two spaces: for "1  2" the ends are 1, 2 and 4, and the
        // second, where `end` equals `at`, adds nothing.
        if (end > at) out.push_back(value.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A whole word as a number; false for anything else (trailing text, a
// value that does not fit, NaN or infinity).
bool read_number(std::string_view word, long& out) {
    const char* end = word.data() + word.size();
    // from_chars takes no leading space or plus sign and stops at the first character that doesn't
    // fit, so "12x" fails the test against `end`.
    const auto r = std::from_chars(word.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

bool read_number(std::string_view word, float& out) {
    // from_chars of floats is missing from some standard libraries we build
    // with; strtof over a copy reads the same texts.
    const std::string copy(word);
    // For an empty text strtof converts nothing and leaves `end` at the start, which is also the
    // end, so the test below would accept it.
    if (copy.empty()) return false;
    char* end = nullptr;
    out = std::strtof(copy.c_str(), &end);
    // strtof reads "nan" and "inf" and turns an overflow into infinity; isfinite refuses them.
    return end == copy.c_str() + copy.size() && std::isfinite(out);
}

std::string text_of(float v) {
    char buffer[32];
    // Nine significant digits bring any finite float back to exactly the same value when it is
    // read again.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}

// `v` within [low, high], or a message saying it is not.
bool within(float v, float low, float high, const char* what, std::string& error) {
    // Written as a test for being inside, so a NaN, which fails both comparisons, would be
    // refused.
    if (v >= low && v <= high) return true;
    error = std::string(what) + " " + text_of(v) + " is outside " + text_of(low) + " to " +
            text_of(high);
    return false;
}

// The readers call this before they index the words, so a short value can't be read past its end.
bool count_words(const std::vector<std::string_view>& w, std::size_t n, std::string& error) {
    if (w.size() == n) return true;
    error = std::to_string(n) + " values expected, " + std::to_string(w.size()) + " found";
    return false;
}

// The six numbers are distance, pitch, yaw and the target's x, y and z, in the order
// write_location puts them.
bool read_location(std::string_view value, Settings& s, std::string& error) {
    const auto w = words(value);
    if (!count_words(w, 6, error)) return false;
    float v[6];
    for (std::size_t i = 0; i < 6; ++i) {
        if (!read_number(w[i], v[i])) {
            error = "\"" + std::string(w[i]) + "\" is no number";
            return false;
        }
    }
    // The chain stops at the first value out of range, so the message names that one.
    if (!within(v[0], MIN_ZOOM_DISTANCE, SETTINGS_MAX_ZOOM_DISTANCE, "distance", error) ||
        !within(v[1], -PITCH_LIMIT, PITCH_LIMIT, "pitch", error) ||
        !within(v[2], -YAW_LIMIT, YAW_LIMIT, "yaw", error) ||
        !within(v[3], 0.0f, static_cast<float>(MAP_WIDTH), "target x", error) ||
        !within(v[4], 0.0f, static_cast<float>(MAP_HEIGHT), "target y", error) ||
        !within(v[5], -static_cast<float>(MAP_WIDTH), static_cast<float>(MAP_WIDTH), "target z",
                error))
        return false;
    // Reached only when all six values have passed; a refused line leaves `s` as it was.
    s.location = SavedLocation{v[0], v[1], v[2], {v[3], v[4], v[5]}};
    return true;
}

// `v` held within [low, high]; a value that is no number at all (which no
// camera move gives) at `low`.
float clamped(float v, float low, float high) {
    return std::isnan(v) ? low : std::clamp(v, low, high);
}

// Within the limits read_location takes, so a camera moved past them (Shift
// + right drag has no farthest distance) is saved at the limit rather than
// written and then refused at the next start.
void write_location(const Settings& s, std::string& out) {
    if (!s.location) return;
    const SavedLocation& l = *s.location;
    const float map_w = static_cast<float>(MAP_WIDTH);
    const float map_h = static_cast<float>(MAP_HEIGHT);
    out += text_of(clamped(l.zoom_distance, MIN_ZOOM_DISTANCE, SETTINGS_MAX_ZOOM_DISTANCE)) + " " +
           text_of(clamped(l.pitch, -PITCH_LIMIT, PITCH_LIMIT)) + " " +
           text_of(clamped(l.yaw, -YAW_LIMIT, YAW_LIMIT)) + " " +
           text_of(clamped(l.view_target.x, 0.0f, map_w)) + " " +
           text_of(clamped(l.view_target.y, 0.0f, map_h)) + " " +
           text_of(clamped(l.view_target.z, -map_w, map_w));
}

// A criterion's codes: one code, or several apart by commas; nothing for
// any text that is not that.
std::optional<std::vector<std::uint16_t>> read_codes(std::string_view word) {
    std::vector<std::uint16_t> codes;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = std::min(word.find(',', at), word.size());
        long code = 0;
        if (!read_number(word.substr(at, comma - at), code) || code < 0 || code > 0xFFFF)
            return std::nullopt;
        codes.push_back(static_cast<std::uint16_t>(code));
        if (comma == word.size()) return codes;
        at = comma + 1;
    }
}

void write_codes(const std::vector<std::uint16_t>& codes, std::string& out) {
    if (codes.empty()) out += '0';
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(codes[i]);
    }
}

// Whether `codes` is what a combo of `field` can show: one of `answers`, or
// exactly an offered group of the field.
bool shown_by_combo(Field field, const std::vector<std::uint16_t>& codes,
                    const std::vector<std::uint16_t>& answers) {
    if (codes.size() == 1)
        return std::find(answers.begin(), answers.end(), codes[0]) != answers.end();
    return !offered_group_label(field, codes).empty();
}

bool read_question(std::string_view value, Settings& s, std::string& error) {
    const auto w = words(value);
    if (!count_words(w, 2, error)) return false;
    long number = 0;
    if (!read_number(w[0], number) || number < 1 || number > static_cast<long>(QUESTION_COUNT)) {
        error =
            "question \"" + std::string(w[0]) + "\" is not 1 to " + std::to_string(QUESTION_COUNT);
        return false;
    }
    const auto row = static_cast<std::size_t>(number - 1);
    const QuestionEntry& q = question_table[row];
    std::vector<std::uint16_t> answers;
    for (std::size_t slot = 0; slot < q.answer_count; ++slot)
        answers.push_back(q.answers[slot].code);
    const auto codes = read_codes(w[1]);
    if (!codes || !shown_by_combo(question_field(row), *codes, answers)) {
        error = "\"" + std::string(w[1]) + "\" is no answer code of Q" + std::to_string(number) +
                " nor a group of them";
        return false;
    }
    s.question = SavedQuestion{static_cast<std::uint8_t>(row), *codes};
    return true;
}

void write_question(const Settings& s, std::string& out) {
    if (!s.question) return;
    out += std::to_string(s.question->question + 1) + " ";
    write_codes(s.question->codes, out);
}

bool read_demographics(std::string_view value, Settings& s, std::string& error) {
    const auto w = words(value);
    if (!count_words(w, DEMOGRAPHIC_ANSWERS.size(), error)) return false;
    SavedDemographics criteria{};
    for (std::size_t i = 0; i < criteria.size(); ++i) {
        const DemographicAnswers& a = DEMOGRAPHIC_ANSWERS[i];
        std::vector<std::uint16_t> answers;
        for (const DemographicItem& item : a.items) answers.push_back(item.code);
        const auto codes = read_codes(w[i]);
        const bool all = codes && codes->size() == 1 && (*codes)[0] == 0;
        if (!codes || (!all && !shown_by_combo(a.field, *codes, answers))) {
            error = "\"" + std::string(w[i]) + "\" is no answer code of " + a.name +
                    " nor a group of them";
            return false;
        }
        if (!all) criteria[i] = *codes;
    }
    s.demographics = criteria;
    return true;
}

void write_demographics(const Settings& s, std::string& out) {
    if (!s.demographics) return;
    for (std::size_t i = 0; i < s.demographics->size(); ++i) {
        if (i > 0) out += ' ';
        write_codes((*s.demographics)[i], out);
    }
}

// The five numbers are x, y, width, height and 1 for maximised or 0 for not.
bool read_window(std::string_view value, Settings& s, std::string& error) {
    const auto w = words(value);
    if (!count_words(w, 5, error)) return false;
    long v[5];
    for (std::size_t i = 0; i < 5; ++i) {
        if (!read_number(w[i], v[i])) {
            error = "\"" + std::string(w[i]) + "\" is no whole number";
            return false;
        }
    }
    constexpr long M = SETTINGS_WINDOW_MAX;
    // Positions may be negative, as they are on a monitor left of or above the main one; width and
    // height must be at least 1. The range is checked while the values are still long, before the
    // casts to int.
    if (v[0] < -M || v[0] > M || v[1] < -M || v[1] > M || v[2] < 1 || v[2] > M || v[3] < 1 ||
        v[3] > M || (v[4] != 0 && v[4] != 1)) {
        error = "a window of " + std::to_string(v[2]) + " x " + std::to_string(v[3]) + " at " +
                std::to_string(v[0]) + ", " + std::to_string(v[1]) +
                " (maximised 0 or 1) cannot be";
        return false;
    }
    s.window = WindowPlacement{static_cast<int>(v[0]), static_cast<int>(v[1]),
                               static_cast<int>(v[2]), static_cast<int>(v[3]), v[4] == 1};
    return true;
}

// Within the limits read_window takes, as write_location.
void write_window(const Settings& s, std::string& out) {
    if (!s.window) return;
    const WindowPlacement& w = *s.window;
    constexpr int M = SETTINGS_WINDOW_MAX;
    out += std::to_string(std::clamp(w.x, -M, M)) + " " + std::to_string(std::clamp(w.y, -M, M)) +
           " " + std::to_string(std::clamp(w.width, 1, M)) + " " +
           std::to_string(std::clamp(w.height, 1, M)) + " " + (w.maximized ? "1" : "0");
}

// A threshold: a whole number the figures take (tally/stats.h).
bool read_threshold(std::string_view value, std::optional<std::uint32_t>& out, std::string& error) {
    long v = 0;
    if (!read_number(value, v) || v < static_cast<long>(MIN_THRESHOLD) ||
        v > static_cast<long>(MAX_THRESHOLD)) {
        error = "\"" + std::string(value) + "\" is not " + std::to_string(MIN_THRESHOLD) + " to " +
                std::to_string(MAX_THRESHOLD);
        return false;
    }
    out = static_cast<std::uint32_t>(v);
    return true;
}

void write_threshold(const std::optional<std::uint32_t>& v, std::string& out) {
    if (v) out += std::to_string(*v);
}

bool read_text(std::string_view value, std::string& out, std::string& error) {
    if (value.empty()) {
        error = "empty value";
        return false;
    }
    // format_settings writes no text with a line break: one read here would
    // not survive the next save.
    if (value.find('\r') != std::string_view::npos) {
        error = "a CR inside the value";
        return false;
    }
    out = value;
    return true;
}

// recent_file_1 to recent_file_5: the list's entries in order. A file
// naming entry 3 but not 2 (written by hand) keeps its entries' order.
template <std::size_t K> bool read_recent_file(std::string_view v, Settings& s, std::string& e) {
    if (s.recent_files.size() <= K) s.recent_files.resize(K + 1);
    return read_text(v, s.recent_files[K], e);
}
template <std::size_t K> void write_recent_file(const Settings& s, std::string& out) {
    if (K < s.recent_files.size()) out += s.recent_files[K];
}

// One key of the file: how its value is read and written. A key whose
// writer adds nothing is left out of the file.
struct SettingKey {
    std::string_view name;
    // Returns false with `error` filled in, or stores the value in `s` and returns true.
    bool (*read)(std::string_view value, Settings& s, std::string& error);
    // Appends to `out`, which format_settings passes in empty.
    void (*write)(const Settings& s, std::string& out);
};

constexpr SettingKey KEYS[] = {
    {"window", read_window, write_window},
    {"panel_layout",
     [](std::string_view v, Settings& s, std::string& e) {
         return read_text(v, s.panel_layout, e);
     },
     [](const Settings& s, std::string& out) { out += s.panel_layout; }},
    {"dialog_folder",
     [](std::string_view v, Settings& s, std::string& e) {
         return read_text(v, s.dialog_folder, e);
     },
     [](const Settings& s, std::string& out) { out += s.dialog_folder; }},
    {"location", read_location, write_location},
    {"question", read_question, write_question},
    {"demographics", read_demographics, write_demographics},
    {"recent_file_1", read_recent_file<0>, write_recent_file<0>},
    {"recent_file_2", read_recent_file<1>, write_recent_file<1>},
    {"recent_file_3", read_recent_file<2>, write_recent_file<2>},
    {"recent_file_4", read_recent_file<3>, write_recent_file<3>},
    {"recent_file_5", read_recent_file<4>, write_recent_file<4>},
    {"small_base",
     [](std::string_view v, Settings& s, std::string& e) {
         return read_threshold(v, s.small_base, e);
     },
     [](const Settings& s, std::string& out) { write_threshold(s.small_base, out); }},
    {"min_base",
     [](std::string_view v, Settings& s, std::string& e) {
         return read_threshold(v, s.min_base, e);
     },
     [](const Settings& s, std::string& out) { write_threshold(s.min_base, out); }},
};
static_assert(RECENT_FILES_KEPT == 5, "a key for every recent file kept");

void complain(const std::string& line) {
    os_write_text(stderr, "quorbel: " + line + "\n");
}

} // namespace

std::string settings_path(std::string* ignored_folder) {
    const std::string folder = os_user_config_folder(ignored_folder);
    if (folder.empty()) return {};
    return folder + SETTINGS_FOLDER + SETTINGS_FILE;
}

std::string format_settings(const Settings& s) {
    std::string out = "# Quorbel's settings, written by the viewer.\n";
    // Written ahead of the keys because parse_settings refuses a key that comes before the
    // version.
    out += std::string(VERSION_KEY) + "=" + std::string(VERSION) + "\n";
    for (const SettingKey& k : KEYS) {
        std::string value;
        k.write(s, value);
        // A line break would end the value early; such a text is not kept.
        if (value.empty() || value.find_first_of("\r\n") != std::string::npos) continue;
        out += std::string(k.name) + "=" + value + "\n";
    }
    return out;
}

bool parse_settings(std::string_view text, Settings& out, std::vector<std::string>& problems) {
    problems.clear();
    out = Settings{};
    if (text.size() > SETTINGS_FILE_MAX) {
        problems.push_back("larger than " + std::to_string(SETTINGS_FILE_MAX) +
                           " bytes, far more than the viewer writes");
        return false;
    }
    bool versioned = false;
    std::vector<std::string_view> seen;
    std::size_t number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.find('\0') != std::string_view::npos) {
            problems.push_back(where + "a NUL byte");
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            problems.push_back(where + "no key=value");
            continue;
        }
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        // A key whose value was taken is not taken again; a bad value does
        // not hold the key, so a later good line of it is taken.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            problems.push_back(where + std::string(key) + " given again; the first kept");
            continue;
        }
        if (key == VERSION_KEY) {
            seen.push_back(key);
            if (value != VERSION) {
                problems.push_back(where + "version " + std::string(value) + " is not " +
                                   std::string(VERSION) + "; the values of this version taken");
            }
            versioned = true;
            continue;
        }
        for (const SettingKey& k : KEYS) {
            if (k.name != key) continue;
            // Read into a copy, so a bad value leaves the key as it was.
            Settings read = out;
            std::string why;
            if (k.read(value, read, why)) {
                out = std::move(read);
                seen.push_back(key);
            } else {
                problems.push_back(where + std::string(key) + ": " + why);
            }
        }
    }
    if (!versioned) problems.insert(problems.begin(), "no version line");
    // Entries a hand-written file skipped leave no gap; one named twice
    // counts once.
    std::vector<std::string> recent;
    for (std::string& path : out.recent_files) {
        if (!path.empty() && std::find(recent.begin(), recent.end(), path) == recent.end())
            recent.push_back(std::move(path));
    }
    out.recent_files = std::move(recent);
    // The two thresholds must make sense together, a default standing in
    // for the one not given; a pair that does not is given up whole, as
    // neither line alone is the wrong one.
    if (std::string why; !thresholds_valid(thresholds_of(out), why)) {
        problems.push_back("small_base and min_base: " + why + "; the defaults taken");
        out.small_base.reset();
        out.min_base.reset();
    }
    return problems.empty();
}

std::string settings_bad_path() {
    const std::string path = settings_path();
    if (path.empty()) return {};
    return path.substr(0, path.size() - std::string_view(SETTINGS_FILE).size()) + SETTINGS_BAD_FILE;
}

BaseThresholds thresholds_of(const Settings& s) {
    BaseThresholds t = DEFAULT_BASE_THRESHOLDS;
    if (s.small_base) t.small_base = *s.small_base;
    if (s.min_base) t.min_base = *s.min_base;
    return t;
}

bool load_settings() {
    settings = Settings{};
    settings_trouble = SettingsTrouble{};
    std::string ignored_folder;
    const std::string path = settings_path(&ignored_folder);
    if (!ignored_folder.empty()) {
        // Relative: the base-directory rules say to ignore it; said, so that
        // a user who set it knows where the settings went instead.
        complain("XDG_CONFIG_HOME \"" + ignored_folder +
                 "\" is not an absolute path and is ignored" +
                 (path.empty() ? std::string() : "; the settings are in " + path));
    }
    if (path.empty()) {
        complain("no configuration folder (HOME is not set); settings are not kept");
        return false;
    }
    // Opened without blocking and only when regular: a FIFO or a device in
    // the settings file's place must not hang the start-up.
    const InputFile in = os_open_input(path);
    if (!in.file) {
        if (in.cause == ENOENT) {
            complain("no settings file " + path + " yet; starting with the defaults");
        } else if (in.cause == 0) {
            complain(path + " is " + file_kind_text(in.kind) +
                     ", not a settings file; starting with the defaults");
        } else {
            // There, but not readable: it is moved aside before a write.
            complain("can't open " + path + ": " + os_error_text(in.cause) +
                     "; starting with the defaults");
            settings_trouble.problems.push_back(os_error_text(in.cause));
            settings_trouble.keep_first = true;
            settings_trouble.readable = false;
        }
        return false;
    }
    std::FILE* f = in.file.get();
    std::string text;
    char buffer[4096];
    bool failed = false;
    while (text.size() <= SETTINGS_FILE_MAX) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.append(buffer, n);
        if (n < sizeof buffer) {
            failed = std::ferror(f) != 0;
            break;
        }
    }
    std::vector<std::string> problems;
    Settings read;
    if (failed) {
        problems.push_back("can't read all of it");
    } else {
        parse_settings(text, read, problems);
    }
    settings = std::move(read);
    if (problems.empty()) return true;
    std::string told;
    for (const std::string& p : problems) told += (told.empty() ? "" : "; ") + p;
    complain("settings file " + path + ": " + told +
             "; every other value was taken, and the file " + "is kept as " + settings_bad_path() +
             " before it is written again");
    settings_trouble.problems = std::move(problems);
    settings_trouble.keep_first = true;
    settings_trouble.readable = !failed;
    settings_trouble.text = std::move(text);
    return false;
}

std::string settings_trouble_note() {
    const std::vector<std::string>& p = settings_trouble.problems;
    if (p.empty()) return {};
    return "Settings file: " + std::to_string(p.size()) +
           (p.size() == 1 ? " problem" : " problems") + ", the rest taken (" + p.front() +
           "); it is kept as " + settings_bad_path() + " before it is written again";
}

namespace {

// Keeps the damaged file beside before it is first written over: its bytes
// as read go to settings.bad, or, when they could not be read, the file
// itself is moved there.
bool keep_damaged_file(const std::string& path) {
    const std::string bad = settings_bad_path();
    if (settings_trouble.readable) {
        const FileStatus status = write_file_atomically(bad, [](std::FILE* f) {
            const std::string& text = settings_trouble.text;
            return text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
        });
        if (!status.ok()) {
            complain("settings not saved, to keep the damaged file: " +
                     describe_file_error(status, bad));
            return false;
        }
    } else if (!os_move_file(path, bad)) {
        complain("settings not saved: can't move the unreadable " + path + " aside to " + bad +
                 ": " + os_error_text(errno));
        return false;
    }
    settings_trouble.keep_first = false;
    return true;
}

} // namespace

bool save_settings() {
    const std::string path = settings_path();
    if (path.empty()) return false;
    const std::string folder = path.substr(0, path.size() - std::string_view(SETTINGS_FILE).size());
    if (!os_make_folders(folder)) {
        complain("can't make the folder " + folder + "; settings not saved");
        return false;
    }
    // A file that had problems is never written over before it is kept.
    if (settings_trouble.keep_first && !keep_damaged_file(path)) return false;
    const std::string text = format_settings(settings);
    const FileStatus status = write_file_atomically(path, [&text](std::FILE* f) {
        return std::fwrite(text.data(), 1, text.size(), f) == text.size();
    });
    if (!status.ok()) {
        complain("settings not saved: " + describe_file_error(status, path));
        return false;
    }
    if (ws_tracing()) ws_trace("settings-written " + ws_trace_text(path));
    return true;
}

} // namespace quorbel
