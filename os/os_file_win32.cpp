// The file calls on Windows: wide-character paths converted from the
// program's UTF-8 texts, CreateFileW with share modes that let other
// programs read and rename what we read, GetFileType and the file
// attributes to tell files from folders, devices and pipes, and a rename
// through the open file's handle (MoveFileExW where that fails) for the
// one-step replace, since rename there refuses to replace an existing file.
//
// What differs from the POSIX calls, and why:
// - Symbolic links are not followed for a save: ReplaceFileW and
//   MoveFileExW work on the name given.
// - The access rights of a replaced file (its security descriptor) and its
//   attributes go to the new file; its owner and group too where the
//   process holds the privilege to set them.
// - There are no unnamed files. The temporary file is instead marked for
//   deletion while it is written (FileDispositionInfo), so the system
//   removes it when the process ends for any reason, killed too; the mark
//   is taken off just before the file replaces the target. Windows XP has
//   no call for that mark (SetFileInformationByHandle came with Vista, and
//   is looked up at run time): there the file keeps its name while it is
//   written, the console control handler removes it on Ctrl+C, and the
//   replace is MoveFileExW's.
// - The folder needs no separate commit: NTFS journals the rename, and
//   MoveFileExW is asked to write through.
// - Ctrl+C and the console's close button reach the console control
//   handler (on another thread), which removes the temporary file.
// - There is no SIGXFSZ: a write past a quota fails as any other.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/os_file.h"

namespace quorbel {

namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// The errno value of a system error code, so causes read alike on both
// systems.
struct ErrorMapping {
    DWORD system;
    int cause;
};
constexpr ErrorMapping ERROR_MAP[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_PIPE_BUSY, EBUSY},
};

int cause_of(DWORD system) {
    for (const ErrorMapping& m : ERROR_MAP)
        if (m.system == system) return m.cause;
    return EIO;
}

// Sets errno from the last system error and returns false.
bool fail_with_last_error() {
    errno = cause_of(GetLastError());
    return false;
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle on what `path` names, for its type and attributes only.
HANDLE open_for_attributes(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

FileKind kind_of(HANDLE h, const BY_HANDLE_FILE_INFORMATION* info) {
    switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
        if (info != nullptr && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return FileKind::folder;
        return FileKind::regular;
    case FILE_TYPE_CHAR:
        return FileKind::character_device;
    case FILE_TYPE_PIPE:
        return FileKind::fifo;
    default:
        return FileKind::other;
    }
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

std::string folder_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return ".";
    if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

// Whether the last part of a path is longer than a folder entry may be
// (255 UTF-16 units).
bool name_too_long(const std::wstring& path) {
    const std::size_t cut = path.find_last_of(L"/\\:");
    return path.size() - (cut == std::wstring::npos ? 0 : cut + 1) > 255;
}

// ---- The temporary files' names, for the console control handler
//
// A save of several files at once holds one temporary file for each until
// all are written (TEMP_FILES_AT_ONCE); a name that does not fit, or one
// more, is not registered and only a stop would leave that file behind.
constexpr std::size_t NAME_CAPACITY = 32768; // the longest path the system takes
wchar_t registered_names[TEMP_FILES_AT_ONCE][NAME_CAPACITY];
std::atomic<bool> name_registered[TEMP_FILES_AT_ONCE];
std::atomic<bool> handler_installed{false};

BOOL WINAPI remove_temp_on_stop(DWORD) {
    for (std::size_t k = 0; k < TEMP_FILES_AT_ONCE; ++k) {
        if (name_registered[k].exchange(false)) DeleteFileW(registered_names[k]);
    }
    return FALSE; // the default handler ends the process, as before
}

void register_temp_name(const std::wstring& path) {
    if (path.size() >= NAME_CAPACITY) return;
    std::size_t k = 0;
    while (k < TEMP_FILES_AT_ONCE && name_registered[k]) ++k;
    if (k == TEMP_FILES_AT_ONCE) return;
    std::memcpy(registered_names[k], path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    name_registered[k] = true;
    if (!handler_installed.exchange(true)) SetConsoleCtrlHandler(remove_temp_on_stop, TRUE);
}

void unregister_temp_name(const std::wstring& path) {
    for (std::size_t k = 0; k < TEMP_FILES_AT_ONCE; ++k) {
        if (name_registered[k] && path == registered_names[k]) name_registered[k] = false;
    }
}

// SetFileInformationByHandle and the two of its classes the replace uses,
// declared here: Windows XP, which the headers are held to, has none of
// them, and the call is looked up where the system has it.
enum class HandleInfoClass : int {
    rename = 3,      // FileRenameInfo
    disposition = 4, // FileDispositionInfo
};
struct DispositionInfo {
    BOOLEAN delete_file;
};
struct RenameInfo {
    BOOLEAN replace_if_exists;
    HANDLE root_directory;
    DWORD file_name_length; // in bytes
    WCHAR file_name[1];
};
static_assert(offsetof(RenameInfo, file_name) == 2 * sizeof(void*) + sizeof(DWORD),
              "the layout of FILE_RENAME_INFO");
using SetHandleInfo = BOOL(WINAPI*)(HANDLE, HandleInfoClass, void*, DWORD);

// Null where the system has no such call (Windows XP), or where the tests
// of that system's road forbid it.
SetHandleInfo set_handle_info() {
    static const SetHandleInfo call = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        const FARPROC found =
            kernel != nullptr ? GetProcAddress(kernel, "SetFileInformationByHandle") : nullptr;
        // Through the generic function type, which any other converts to.
        return reinterpret_cast<SetHandleInfo>(reinterpret_cast<void (*)()>(found));
    }();
    return os_calls_after_xp_allowed() ? call : nullptr;
}

// False, with the system's error, where the mark cannot be set or taken
// off; on a system without the call, with ERROR_CALL_NOT_IMPLEMENTED.
bool mark_for_deletion(HANDLE h, bool on) {
    const SetHandleInfo set = set_handle_info();
    if (set == nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    DispositionInfo disposition{};
    disposition.delete_file = on ? TRUE : FALSE;
    return set(h, HandleInfoClass::disposition, &disposition, sizeof disposition) != 0;
}

} // namespace

std::FILE* os_fopen(const std::string& path, const char* mode) {
    return _wfopen(widen(path).c_str(), widen(mode).c_str());
}

bool os_is_absolute_path(const std::string& path) {
    const auto separator = [&path](std::size_t i) {
        return i < path.size() && (path[i] == '\\' || path[i] == '/');
    };
    const bool drive_root =
        path.size() >= 3 && path[1] == ':' && separator(2) &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive_root || (separator(0) && separator(1));
}

std::string os_resolve_path(const std::string& path) {
    wchar_t* full = _wfullpath(nullptr, widen(path).c_str(), 0);
    if (full == nullptr) return path;
    std::string out = narrow(full);
    std::free(full);
    return out.empty() ? path : out;
}

FileIdentity os_identity(const std::string& path) {
    const HANDLE h = open_for_attributes(widen(path));
    if (h == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok ? identity_of(info) : FileIdentity{};
}

InputFile os_open_input(const std::string& path) {
    InputFile in;
    // The system says only that such a file is not there.
    if (name_too_long(widen(path))) {
        in.cause = ENAMETOOLONG;
        return in;
    }
    // Others may go on reading, writing and renaming the file while we read.
    const HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        in.cause = cause_of(GetLastError());
        return in;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool have_info = GetFileInformationByHandle(h, &info) != 0;
    in.kind = kind_of(h, have_info ? &info : nullptr);
    if (have_info) in.identity = identity_of(info);
    if (in.kind != FileKind::regular || !have_info) {
        if (in.kind == FileKind::regular) in.cause = cause_of(GetLastError());
        CloseHandle(h);
        return in;
    }
    in.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        in.cause = errno;
        CloseHandle(h);
        return in;
    }
    in.file.reset(_fdopen(fd, "rb"));
    if (!in.file) {
        in.cause = errno;
        _close(fd);
    }
    return in;
}

InputFile os_open_standard_input() {
    InputFile in;
    const int fd = _dup(_fileno(stdin));
    if (fd < 0) {
        in.cause = errno;
        return in;
    }
    _setmode(fd, _O_BINARY);
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
    in.stream = !disk;
    in.kind = disk ? FileKind::regular : FileKind::fifo;
    if (disk) {
        in.identity = identity_of(info);
        in.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    in.file.reset(_fdopen(fd, "rb"));
    if (!in.file) {
        in.cause = errno;
        _close(fd);
    }
    return in;
}

bool os_output_descriptor(const std::string& /*path*/, int& /*fd*/) {
    return false;
}

FilePtr os_stream_on_descriptor(int fd) {
    const int copy = _dup(fd);
    if (copy < 0) return nullptr;
    _setmode(copy, _O_BINARY);
    FilePtr f(_fdopen(copy, "wb"));
    if (!f) {
        const int cause = errno;
        _close(copy);
        errno = cause;
    }
    return f;
}

OutputTarget os_examine_target(const std::string& path) {
    OutputTarget t;
    t.path = path;
    const std::wstring wide = widen(path);
    // Told as such before anything is written.
    if (name_too_long(wide)) {
        t.cause = ENAMETOOLONG;
        return t;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) t.cause = cause_of(e);
        return t;
    }
    t.exists = true;
    const HANDLE h = open_for_attributes(wide);
    if (h == INVALID_HANDLE_VALUE) {
        // Devices such as NUL have attributes but may refuse this open.
        t.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::other;
    } else {
        BY_HANDLE_FILE_INFORMATION info{};
        const bool have_info = GetFileInformationByHandle(h, &info) != 0;
        t.kind = kind_of(h, have_info ? &info : nullptr);
        if (have_info) t.identity = identity_of(info);
        CloseHandle(h);
    }
    t.writable = t.kind == FileKind::regular && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    return t;
}

bool os_create_temp(const OutputTarget& target, TempFile& temp) {
    temp = TempFile{};
    const std::string folder = folder_of(target.path);
    const char* separator =
        folder.back() == '\\' || folder.back() == '/' || folder.back() == ':' ? "" : "\\";
    const unsigned base = GetCurrentProcessId() * 7919u + GetTickCount();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::string name = folder + separator + ".qtmp-";
        for (unsigned n = base + attempt * 104729u, i = 0; i < 6; ++i, n /= 36)
            name += DIGITS[n % 36];
        const std::wstring wide = widen(name);
        const HANDLE h =
            CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return fail_with_last_error();
        }
        // Marked for deletion while it is written: gone if the process dies.
        temp.named = !(os_unnamed_temp_allowed() && mark_for_deletion(h, true));
        if (temp.named) register_temp_name(wide);
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            if (temp.named) DeleteFileW(wide.c_str());
            unregister_temp_name(wide);
            errno = EMFILE;
            return false;
        }
        temp.stream.reset(_fdopen(fd, "wb"));
        if (!temp.stream) {
            const int cause = errno;
            _close(fd);
            if (temp.named) DeleteFileW(wide.c_str());
            unregister_temp_name(wide);
            errno = cause;
            return false;
        }
        temp.handle = fd;
        temp.path = name;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool os_commit(int handle) {
    return _commit(handle) == 0;
}

namespace {

// Gives the temporary file the security descriptor of the file it replaces:
// its access rights always, its owner and group where the process may set
// them (as chown, that needs a privilege).
void take_over_security(const std::wstring& from, const std::wstring& to) {
    constexpr SECURITY_INFORMATION WHAT =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetFileSecurityW(to.c_str(), WHAT, nullptr, 0, &size);
    if (size == 0) return;
    std::string buffer(size, '\0');
    const auto descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(buffer.data());
    if (GetFileSecurityW(to.c_str(), WHAT, descriptor, size, &size) == 0) return;
    if (SetFileSecurityW(from.c_str(), WHAT, descriptor) == 0)
        SetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, descriptor);
}

// Moves the open file over `to` in one step through its handle, so it has
// no name of its own for longer than two calls. False where the system
// cannot (Windows XP): the caller then closes the file and moves it by name.
bool rename_open_file(HANDLE h, const std::wstring& to) {
    const SetHandleInfo set = set_handle_info();
    if (set == nullptr) return false;
    DWORD length = GetFullPathNameW(to.c_str(), 0, nullptr, nullptr);
    if (length == 0) return false;
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(to.c_str(), length, full.data(), nullptr);
    full.resize(length);
    const std::wstring nt_path = L"\\??\\" + full;
    const std::size_t bytes = sizeof(RenameInfo) + nt_path.size() * sizeof(wchar_t);
    std::string buffer(bytes, '\0');
    auto* info = reinterpret_cast<RenameInfo*>(buffer.data());
    info->replace_if_exists = TRUE;
    info->root_directory = nullptr;
    info->file_name_length = static_cast<DWORD>(nt_path.size() * sizeof(wchar_t));
    std::memcpy(info->file_name, nt_path.c_str(), nt_path.size() * sizeof(wchar_t));
    return set(h, HandleInfoClass::rename, info, static_cast<DWORD>(bytes)) != 0;
}

} // namespace

bool os_replace(TempFile& temp, const OutputTarget& target, bool& moved) {
    moved = false;
    const std::wstring from = widen(temp.path);
    const std::wstring to = widen(target.path);
    const DWORD old_attributes =
        target.exists ? GetFileAttributesW(to.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (target.exists) take_over_security(from, to);
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(temp.handle));
    if (!temp.named) {
        if (!mark_for_deletion(h, false)) return fail_with_last_error();
        register_temp_name(from); // from now on it would outlive the process
        temp.named = true;
    }
    moved = rename_open_file(h, to);
    std::FILE* stream = temp.stream.release();
    temp.handle = -1;
    const bool closed = std::fclose(stream) == 0;
    if (!moved) {
        if (!closed) return false;
        // Where the rename through the handle is not to be had.
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
            return fail_with_last_error();
        moved = true;
    }
    unregister_temp_name(from);
    temp.path.clear();
    if (old_attributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesW(to.c_str(),
                           old_attributes &
                               (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    }
    if (!closed) return false; // written and in place, but the close failed
    return true;
}

void os_discard_temp(TempFile& temp) {
    const int cause = errno;
    temp.stream.reset(); // a file marked for deletion goes with its last handle
    temp.handle = -1;
    if (!temp.path.empty()) {
        if (temp.named) DeleteFileW(widen(temp.path).c_str());
        unregister_temp_name(widen(temp.path));
        temp.path.clear();
    }
    errno = cause;
}

void os_binary_stdout() {
    _setmode(_fileno(stdout), _O_BINARY);
}

namespace {

// The console a stream writes to, or null when it writes elsewhere.
HANDLE console_of(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (fd < 0) return nullptr;
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &mode)) return nullptr;
    return h;
}

// Whether a stream leads anywhere: a console, a pipe, a file.
bool leads_somewhere(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (fd < 0) return false;
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

} // namespace

bool os_write_text(std::FILE* stream, std::string_view text) {
    const HANDLE console = console_of(stream);
    if (console == nullptr) return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (std::fflush(stream) != 0) return false;
    const std::wstring wide = widen(std::string(text));
    if (wide.empty() != text.empty()) return false; // not convertible at all
    // In pieces: older consoles refuse a single write of more than 64 KB.
    constexpr std::size_t PIECE = 8192;
    for (std::size_t at = 0; at < wide.size();) {
        std::size_t n = std::min(PIECE, wide.size() - at);
        // A letter outside the first plane goes in one piece, both halves.
        if (n < wide.size() - at && wide[at + n - 1] >= 0xD800 && wide[at + n - 1] <= 0xDBFF) --n;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(n), &written, nullptr) ||
            written == 0)
            return false;
        at += written;
    }
    return true;
}

void os_attach_console() {
    if (leads_somewhere(stdout) || leads_somewhere(stderr)) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // The streams' own handles were none: they are opened on the console.
    std::FILE* ignored = nullptr;
    ignored = _wfreopen(L"CONOUT$", L"w", stdout);
    ignored = _wfreopen(L"CONOUT$", L"w", stderr);
    (void)ignored;
}

std::string os_executable_path() {
    // GetModuleFileNameW cuts the path to the buffer and says so only by
    // filling it; the buffer grows until the path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        if (n < path.size()) {
            path.resize(n);
            return narrow(path);
        }
        if (path.size() >= 32768) return std::string();
        path.resize(path.size() * 2);
    }
}

std::string os_user_config_folder(std::string* ignored) {
    if (ignored != nullptr) ignored->clear();
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    return appdata != nullptr ? narrow(appdata) : std::string();
}

bool os_move_file(const std::string& from, const std::string& to) {
    if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

bool os_is_folder(const std::string& path) {
    if (path.empty()) return false;
    const DWORD a = GetFileAttributesW(widen(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool os_make_folders(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t at = path.find_first_of("\\/", 1);; at = path.find_first_of("\\/", at + 1)) {
        const std::string part = path.substr(0, at);
        // A drive ("C:") is no folder to make.
        const bool drive = part.size() == 2 && part[1] == ':';
        if (!part.empty() && !drive && !os_is_folder(part) &&
            !CreateDirectoryW(widen(part).c_str(), nullptr) && !os_is_folder(part))
            return false;
        if (at == std::string::npos) break;
    }
    return os_is_folder(path);
}

} // namespace quorbel
