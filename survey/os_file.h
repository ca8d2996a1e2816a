// The operating system's file calls, the only ones the program makes: every
// file is opened, synchronised, replaced and removed through this header, as
// SQLite's core reaches the system only through its VFS. Paths are UTF-8
// texts; on Windows they are turned into wide-character paths here, so a
// folder or file name with non-ASCII letters works there too.
//
// One implementation is linked into each program: os_file_posix.cpp on
// Linux, os_file_win32.cpp on Windows. Owns no state.
#pragma once

#include <cstdio>
#include <string>

namespace quorbel {

// std::fopen with a UTF-8 path; null on failure with errno set.
std::FILE* os_fopen(const std::string& path, const char* mode);

// The absolute path `path` names with every symbolic link resolved, or
// `path` itself when it cannot be resolved (it need not exist).
std::string os_resolve_path(const std::string& path);

// True when something exists at `path` that is no regular file (a device, a
// pipe, a folder).
bool os_is_special_file(const std::string& path);

// Creates a new, empty temporary file in the folder of `target`, with the
// permissions the target has (or a new file would get), and opens it for
// binary writing. Null on failure; `temp` is set to its path on success.
std::FILE* os_create_temp_beside(const std::string& target, std::string& temp);

// Flushes the stream and commits its bytes to the disk; false on failure.
bool os_sync(std::FILE* file);

// Moves `temp` over `target` in one step, replacing it if it exists.
bool os_replace(const std::string& temp, const std::string& target);

// Removes the file; false when it could not.
bool os_remove(const std::string& path);

// Standard output writes bytes as given (no LF to CR LF translation).
void os_binary_stdout();

// The user's folder for the settings of programs: on POSIX systems
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; on
// Windows the per-user application-data folder (%APPDATA%). Empty when
// there is none.
std::string os_user_config_folder();

// Creates the folder `path` and every missing folder above it, readable by
// the user alone where the system has such rights. True when it exists
// afterwards.
bool os_make_folders(const std::string& path);

// True when `path` names an existing folder.
bool os_is_folder(const std::string& path);

// The full path of the running program's executable file, or an empty text
// when the system cannot tell.
std::string os_executable_path();

} // namespace quorbel
