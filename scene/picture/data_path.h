// Where the program finds its run-time files: the district map, the chart
// pictures and the fonts. Each file is looked for below the working
// directory first, as ./data/<name>, and then in the data folder installed
// with the program, which is found from the executable's own place. So the
// viewer started by a desktop launcher (in the home folder) or from any other
// folder finds its files, while a data folder in the working directory (the
// repository, or a user's own charts) still comes first.
//
// Every path to a run-time file is built by data_path, here alone, so a
// place to look is added in one function. Owns no state: the executable's
// place is asked of the system at each look-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

// The data folder below the working directory.
inline constexpr std::string_view WORKING_DATA_FOLDER = "./data";

// How the installed data folder lies from the executable.
struct InstalledDataLayout {
    std::string_view separators; // the characters that end a folder name in a path
    int folders_up;              // folders to go up from the executable's own folder
    std::string_view folder;     // then this path below, with '/' between its parts
};

// Linux and other Unix-like systems: bin/quorbel next to share/quorbel/data.
inline constexpr InstalledDataLayout UNIX_DATA_LAYOUT{"/", 1, "share/quorbel/data"};
// Windows: the programs and their data folder in one folder, as unpacked.
inline constexpr InstalledDataLayout WINDOWS_DATA_LAYOUT{"\\/", 0, "data"};

#ifdef _WIN32
inline constexpr const InstalledDataLayout& INSTALLED_DATA_LAYOUT = WINDOWS_DATA_LAYOUT;
#else
inline constexpr const InstalledDataLayout& INSTALLED_DATA_LAYOUT = UNIX_DATA_LAYOUT;
#endif

// The installed data folder of a program whose executable is `executable`
// (a full path), written with the executable's own separator; empty when the
// path has too few folders to go up from (or is empty).
std::string installed_data_folder(std::string_view executable, const InstalledDataLayout& layout);

// The path of data file `name` ("maps/lotto_dist.bmp": '/' between folder
// names): ./data/<name> when that is a readable file, else the file of that
// name in `installed_folder` when that is one, else ./data/<name>, so that a
// file found nowhere is reported under the name a user can supply it by.
// An empty `installed_folder` means the program has none.
std::string find_data_file(std::string_view name, std::string_view installed_folder,
                           const InstalledDataLayout& layout = INSTALLED_DATA_LAYOUT);

// The path of data file `relative` ("maps/lotto_dist.bmp") for the running
// program: find_data_file with its installed data folder.
std::string data_path(std::string_view relative);

// Where data_path looks for `relative`, in its order, each as a full path:
// below the working directory, then in the installed data folder when the
// program has one. For a message saying where a file was not found.
std::vector<std::string> data_search_places(std::string_view relative);

// "looked for /home/u/data/maps/lotto_dist.bmp and
// /usr/share/quorbel/data/maps/lotto_dist.bmp": the places
// data_search_places names, for a line of a message.
std::string data_search_text(std::string_view relative);

} // namespace quorbel
