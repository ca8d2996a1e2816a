// The operating system's file calls, the only ones the program makes: every
// file is opened, examined, synchronised, replaced and removed through this
// header, as SQLite's core reaches the system only through its VFS. Paths
// are UTF-8 texts; on Windows they are turned into wide-character paths
// here, so a folder or file name with non-ASCII letters works there too.
//
// Failures carry the cause as an errno value (ENOENT, EACCES, ENOSPC...);
// the Windows implementation maps the system's error codes onto the same
// values, so os_error_text gives one set of texts on both systems.
//
// One implementation is linked into each program: os_file_posix.cpp on
// Linux, os_file_win32.cpp on Windows. Owns the names of the temporary
// files being written (one for each file of a save, at most
// TEMP_FILES_AT_ONCE), which the handlers of SIGINT, SIGTERM and SIGHUP (on
// Windows, the console control handler) remove if the process is stopped
// while they exist.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace quorbel {

// The one closer of every stream the program opens.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen with a UTF-8 path; null on failure with errno set.
std::FILE* os_fopen(const std::string& path, const char* mode);

// The absolute path `path` names with every symbolic link resolved, or
// `path` itself when it cannot be resolved (it need not exist).
std::string os_resolve_path(const std::string& path);

// Whether a UTF-8 path names its file whatever the working directory: from
// "/" on POSIX systems; on Windows from a drive's root ("C:\", "C:/") or a
// server's share ("\\server\share"), not from the current drive's root
// ("\data") nor relative to a drive's current folder ("C:data").
bool os_is_absolute_path(const std::string& path);

// The text of an errno value, as the C library gives it ("No such file or
// directory").
std::string os_error_text(int cause);

// What a path names.
enum class FileKind : std::uint8_t {
    regular,
    folder,
    fifo,
    character_device,
    block_device,
    socket,
    other,
};

// "a folder", "a FIFO (named pipe)", ...: what an error says a file is.
constexpr const char* file_kind_text(FileKind kind) {
    switch (kind) {
    case FileKind::regular:
        return "a regular file";
    case FileKind::folder:
        return "a folder";
    case FileKind::fifo:
        return "a FIFO (named pipe)";
    case FileKind::character_device:
        return "a character device";
    case FileKind::block_device:
        return "a block device";
    case FileKind::socket:
        return "a socket";
    case FileKind::other:
        break;
    }
    return "a special file";
}

// Which file a path names, for telling whether two paths are one file.
// Windows gives the volume serial number and the file index.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false; // false when nothing is there (or it cannot be examined)
};

// The identity of the file `path` names, links followed.
FileIdentity os_identity(const std::string& path);

// True when both are known and name the same file.
constexpr bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// A file opened for reading.
struct InputFile {
    FilePtr file;                      // open for binary reading; null on failure
    int cause = 0;                     // errno of a failed open, 0 otherwise
    FileKind kind = FileKind::regular; // what the path names
    std::uint64_t size = 0;            // its size when it was opened
    FileIdentity identity;
    bool stream = false; // standard input that is no regular file: no size, read to its end
};

// Opens `path` for binary reading without blocking (a FIFO nobody writes to
// or a device must not hang the program) and examines what it opened: only
// a regular file is kept open. A failed open gives a null file and the
// cause; anything that is not a regular file gives a null file, cause 0 and
// its kind. The size comes from the open file itself, not from seeking.
InputFile os_open_input(const std::string& path);

// Standard input for binary reading, whatever it is (a pipe, a terminal, a
// redirected file): a stream of its own on a copy of the descriptor, which
// closing leaves standard input open. A regular file has its size; anything
// else is a stream, read to its end.
InputFile os_open_standard_input();

// Whether `path` names one of the process's own open descriptors for
// writing (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N): such a
// target is written through the descriptor, since replacing the file it
// leads to would wipe what a shell appends to, and a pipe has no file to
// replace. `fd` receives the descriptor. Always false on Windows, whose
// paths name no descriptors.
bool os_output_descriptor(const std::string& path, int& fd);

// A stream for binary writing on a copy of descriptor `fd` (1 for standard
// output), so closing it leaves `fd` open; null with errno set on failure.
FilePtr os_stream_on_descriptor(int fd);

// What a save would replace.
struct OutputTarget {
    std::string path;    // the file itself: symbolic links followed, dangling ones too
    bool exists = false; // something is at `path`
    FileKind kind = FileKind::regular; // what it is, when it exists
    bool writable = true;              // an existing file the process may replace
    FileIdentity identity;
    int cause = 0; // errno when the target cannot be examined (a name too long, a link loop)
};

// Examines the target of a save. A symbolic link is followed to the file it
// names, so that the link stays and the file behind it is replaced, also
// when that file does not exist yet. On Windows links are not followed.
OutputTarget os_examine_target(const std::string& path);

// The most temporary files whose names a stop removes at once: a save of
// several files (the CSV export with its labels for the statistics
// packages: the data, the syntax, the system file) holds one for each
// until every one is written.
inline constexpr std::size_t TEMP_FILES_AT_ONCE = 4;

// A temporary file in the target's folder, being written.
struct TempFile {
    // The stream's buffer where the implementation gives it one; declared
    // first, so that it goes only after the stream is closed.
    std::unique_ptr<char[]> buffer;
    FilePtr stream;    // open for binary writing
    std::string path;  // its name in the folder; empty while it has none
    int handle = -1;   // the descriptor under `stream`
    bool named = true; // false: made with no name (Linux O_TMPFILE), given one by os_replace
};

// Creates an empty temporary file in the folder of `target.path` with a
// short name of its own (so a target whose name is as long as the system
// allows can still be saved), the permissions of the file it replaces (or
// of a new file) and, where the process may set them, its owner and group.
// On Linux it has no name at all until os_replace links it in, so a process
// that is killed while writing leaves nothing behind. False with errno set
// on failure.
bool os_create_temp(const OutputTarget& target, TempFile& temp);

// Whether os_create_temp may make a file with no name (on by default). Off,
// it always makes the named file that file systems without unnamed files
// get, as the tests of that case need.
void os_allow_unnamed_temp(bool allow);

// Whether the Windows file layer uses the calls Windows XP lacks
// (SetFileInformationByHandle: the deletion mark of a temporary file, the
// rename through its handle) where the system has them; on by default,
// without effect on other systems. Off, a replace takes the road it takes
// on Windows XP, as the tests of that road need.
void os_allow_calls_after_xp(bool allow);
bool os_calls_after_xp_allowed();

// Flushes the stream and commits its bytes to the disk; false with errno
// set on failure (the file stays, for os_discard_temp).
bool os_finish_temp(TempFile& temp);

// Commits what was written through the descriptor to the disk (fsync,
// _commit); false with errno set on failure.
bool os_commit(int handle);

// Whether os_allow_unnamed_temp allows unnamed files now.
bool os_unnamed_temp_allowed();

// Moves the finished temporary file over the target in one step (giving it
// its name first if it has none) and commits the folder, so the new name
// survives a crash. False with errno set when the move fails; `moved` tells
// whether the target was replaced (a failure after the move is one of
// committing the folder).
bool os_replace(TempFile& temp, const OutputTarget& target, bool& moved);

// Closes and removes the temporary file, whatever state it is in.
void os_discard_temp(TempFile& temp);

// Standard output writes bytes as given (no LF to CR LF translation).
void os_binary_stdout();

// Writes a UTF-8 text to `stream` (standard output or error, or any open
// stream); true when all of it was written. On Windows a stream that is a
// console gets the text as wide characters (WriteConsoleW), once what the
// stream holds buffered has gone out before it: the console would read the
// bytes in its own code page and garble every letter outside ASCII. A pipe
// or a file gets the bytes as they are, there and on every other system.
bool os_write_text(std::FILE* stream, std::string_view text);

// printf's formatting, written with os_write_text. (mingw-w64's C++ takes
// the GNU formats, %zu among them, which its printf checks by that name.)
#if defined(__MINGW32__)
#define QUORBEL_PRINTF_FORMAT gnu_printf
#else
#define QUORBEL_PRINTF_FORMAT printf
#endif
bool os_print(std::FILE* stream, const char* format, ...)
    __attribute__((format(QUORBEL_PRINTF_FORMAT, 2, 3)));

// For a program without a console of its own (the Windows viewer is a
// window program): when standard output and standard error lead nowhere,
// they are tied to the console of the program that started it, if it has
// one, so that what --version and --help print is seen there. Nothing on
// other systems, or where a stream already leads somewhere (a pipe, a
// file).
void os_attach_console();

// The user's folder for the settings of programs: on POSIX systems
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config (a
// relative XDG_CONFIG_HOME is ignored, as the base-directory rules say, and
// given in `ignored` when that is not null; it is cleared otherwise); on
// Windows the per-user application-data folder (%APPDATA%). Empty when
// there is none.
std::string os_user_config_folder(std::string* ignored = nullptr);

// Moves the file `from` to `to` in the same folder, replacing a file of that
// name; false with errno set when it cannot.
bool os_move_file(const std::string& from, const std::string& to);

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
