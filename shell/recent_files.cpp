#include "shell/recent_files.h"

#include <algorithm>

#include "shell/menu.h"
#include "shell/settings.h"
#include "survey/limits.h"

namespace quorbel {

namespace {

// The list changed: written at once, and shown.
void recent_files_changed() {
    save_settings();
    refill_menus();
}

// Counted in characters, not bytes: a name's letters are never cut in two.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

} // namespace

void remember_recent_file(const std::string& path) {
    if (path.empty()) return;
    std::vector<std::string>& list = settings.recent_files;
    std::erase(list, path);
    list.insert(list.begin(), path);
    if (list.size() > RECENT_FILES_KEPT) list.resize(RECENT_FILES_KEPT);
    recent_files_changed();
}

void forget_recent_file(const std::string& path) {
    if (std::erase(settings.recent_files, path) > 0) recent_files_changed();
}

std::string recent_file_item_text(std::size_t index, const std::string& path) {
    constexpr std::string_view ELLIPSIS = "...";
#ifdef _WIN32
    constexpr const char* SEPARATORS = "\\/";
#else
    constexpr const char* SEPARATORS = "/"; // a backslash is a letter of a name here
#endif
    std::string shown = path;
    const std::size_t name = path.find_last_of(SEPARATORS);
    if (characters(path) > RECENT_FILE_TEXT_MAX && name != std::string::npos) {
        // The front goes up to the first folder from which the rest fits;
        // the file's own name stays whole even when it alone does not.
        std::size_t start = name;
        for (std::size_t at = path.find_first_of(SEPARATORS); at < name;
             at = path.find_first_of(SEPARATORS, at + 1)) {
            if (characters(std::string_view(path).substr(at)) + ELLIPSIS.size() <=
                RECENT_FILE_TEXT_MAX) {
                start = at;
                break;
            }
        }
        shown = std::string(ELLIPSIS) + path.substr(start);
    }
    // The toolkits read "&" as the mark of a mnemonic: the entry's number is
    // its letter, and "&&" shows an & of the path.
    std::string text = "&" + std::to_string(index + 1) + " ";
    for (char c : shown) {
        text += c;
        if (c == '&') text += '&';
    }
    return text;
}

void fill_recent_files(Menu popup) {
    const std::vector<std::string>& list = settings.recent_files;
    if (list.empty()) {
        ws_append_menu_item(popup, CMD_RECENT_FILE_1, "No recent files");
        ws_enable_menu_item(popup, CMD_RECENT_FILE_1, false);
        return;
    }
    for (std::size_t i = 0; i < list.size() && i < RECENT_FILES_KEPT; ++i) {
        ws_append_menu_item(popup, static_cast<unsigned>(CMD_RECENT_FILE_1 + i),
                            recent_file_item_text(i, list[i]).c_str());
    }
}

} // namespace quorbel
