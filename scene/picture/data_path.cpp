#include "scene/picture/data_path.h"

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

} // namespace quorbel
