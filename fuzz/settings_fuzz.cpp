// The settings reader fed any text. What it takes written out again reads
// back whole and the same (writing then reading is a fixed point), and a
// bad line costs only itself: the text with every line it named taken out
// reads to the very same settings, with no problem left but a version line
// that is missing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "shell/settings.h"

namespace {

using namespace quorbel;

bool same(const Settings& a, const Settings& b) {
    if (a.location.has_value() != b.location.has_value() ||
        a.question.has_value() != b.question.has_value() ||
        a.window.has_value() != b.window.has_value())
        return false;
    if (a.location) {
        const SavedLocation& x = *a.location;
        const SavedLocation& y = *b.location;
        if (x.zoom_distance != y.zoom_distance || x.pitch != y.pitch || x.yaw != y.yaw ||
            x.view_target.x != y.view_target.x || x.view_target.y != y.view_target.y ||
            x.view_target.z != y.view_target.z)
            return false;
    }
    if (a.question &&
        (a.question->question != b.question->question || a.question->codes != b.question->codes))
        return false;
    if (a.window && (a.window->x != b.window->x || a.window->y != b.window->y ||
                     a.window->width != b.window->width || a.window->height != b.window->height ||
                     a.window->maximized != b.window->maximized))
        return false;
    return a.demographics == b.demographics && a.panel_layout == b.panel_layout &&
           a.dialog_folder == b.dialog_folder && a.recent_files == b.recent_files &&
           a.small_base == b.small_base && a.min_base == b.min_base;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Settings read;
    std::vector<std::string> problems;
    const bool clean = parse_settings(text, read, problems);
    FUZZ_CHECK(clean == problems.empty());

    // Written out and read again: the same settings, and nothing wrong.
    Settings again;
    std::vector<std::string> none;
    FUZZ_CHECK(parse_settings(format_settings(read), again, none));
    FUZZ_CHECK(same(read, again));

    // The bad lines taken out: the same settings.
    std::vector<std::size_t> bad;
    for (const std::string& p : problems) {
        if (p == "no version line") continue;
        if (p.rfind("line ", 0) != 0) return 0; // the whole text's problem (its size)
        bad.push_back(static_cast<std::size_t>(std::strtoul(p.c_str() + 5, nullptr, 10)));
    }
    std::string kept;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        ++number;
        bool drop = false;
        for (std::size_t b : bad) drop = drop || b == number;
        if (!drop) kept.append(text.substr(at, end - at)).append("\n");
        at = end + 1;
    }
    Settings cleaned;
    std::vector<std::string> left;
    parse_settings(kept, cleaned, left);
    FUZZ_CHECK(same(read, cleaned));
    for (const std::string& p : left) FUZZ_CHECK(p == "no version line");
    return 0;
}
