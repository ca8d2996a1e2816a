/*
 * Builds the paths of run-time files by testing candidates on disk. The executable's path is cut
 * back to find an installed folder, find_data_file tries the working directory before that folder,
 * and the search functions rebuild the same two places as text for messages. Nothing is cached
 * here, so a file added while the program runs can be found at the next call.
 */
#include "scene/picture/data_path.h"

#include <filesystem>
#include <system_error>

#include "os/os_file.h"

namespace quorbel {

namespace {

// A regular file that opens (a FIFO neither blocks nor counts).
bool is_readable_file(const std::string& path) {
    return os_open_input(path).file != nullptr;
}

// `relative` with its '/' written as `separator`.
std::string with_separator(std::string_view relative, char separator) {
    std::string out(relative);
    for (char& c : out) {
        if (c == '/') c = separator;
    }
    return out;
}

} // namespace

// Cuts the file name, then `folders_up` more names, off the executable's path and appends the
// layout's folder. With UNIX_DATA_LAYOUT, /usr/bin/quorbel becomes /usr/bin, then /usr, and the
// result is /usr/share/quorbel/data.
std::string installed_data_folder(std::string_view executable, const InstalledDataLayout& layout) {
    std::size_t cut = executable.find_last_of(layout.separators);
    if (cut == std::string_view::npos) return std::string();
    const char separator = executable[cut];
    std::string_view folder = executable.substr(0, cut);
    for (int i = 0; i < layout.folders_up; ++i) {
        cut = folder.find_last_of(layout.separators);
        if (cut == std::string_view::npos) return std::string();
        folder = folder.substr(0, cut);
    }
    std::string out(folder);
    out += separator;
    out += with_separator(layout.folder, separator);
    return out;
}

std::string find_data_file(std::string_view name, std::string_view installed_folder,
                           const InstalledDataLayout& layout) {
    std::string working(WORKING_DATA_FOLDER);
    working += '/';
    working += name;
    if (is_readable_file(working) || installed_folder.empty()) return working;
    // The first separator is the one written, so `separators` must not be empty.
    const char separator = layout.separators.front();
    std::string installed(installed_folder);
    installed += separator;
    installed += with_separator(name, separator);
    return is_readable_file(installed) ? installed : working;
}

std::string data_path(std::string_view relative) {
    return find_data_file(relative,
                          installed_data_folder(os_executable_path(), INSTALLED_DATA_LAYOUT));
}

std::vector<std::string> data_search_places(std::string_view relative) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    std::string working(WORKING_DATA_FOLDER.substr(2)); // "data", below the working directory
    working += '/';
    working += relative;
    // If the working directory can't be had, the relative path stands in for the full one.
    std::vector<std::string> places{
        ec ? working : (cwd / std::filesystem::path(working)).make_preferred().string()};
    const std::string installed =
        installed_data_folder(os_executable_path(), INSTALLED_DATA_LAYOUT);
    if (!installed.empty()) {
        const char separator = INSTALLED_DATA_LAYOUT.separators.front();
        places.push_back(installed + separator + with_separator(relative, separator));
    }
    return places;
}

std::string data_search_text(std::string_view relative) {
    const std::vector<std::string> places = data_search_places(relative);
    // The working place is listed in every case, so places[0] exists; the installed one may be
    // absent.
    std::string text = "looked for " + places[0];
    for (std::size_t i = 1; i < places.size(); ++i) text += " and " + places[i];
    return text;
}

} // namespace quorbel
