// The file calls on Windows: wide-character paths converted from the
// program's UTF-8 texts, the C runtime's wide calls, and MoveFileExW for the
// one-step replace (rename there refuses to replace an existing file).
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "survey/os_file.h"

namespace quorbel {

namespace {

std::wstring widen(const std::string& text) {
    // The conversion call treats a length of 0 as an error, so empty text is answered first.
    if (text.empty()) return std::wstring();
    // The first call only measures. As the length is passed explicitly, no terminator is counted,
    // and the string supplies its own.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The reverse of widen, with the same measure-then-convert steps; text that cannot be converted
// comes back empty.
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

} // namespace

std::FILE* os_fopen(const std::string& path, const char* mode) {
    return _wfopen(widen(path).c_str(), widen(mode).c_str());
}

std::string os_resolve_path(const std::string& path) {
    // With a null buffer _wfullpath allocates the result, which is freed below after narrow has
    // copied it.
    wchar_t* full = _wfullpath(nullptr, widen(path).c_str(), 0);
    if (full == nullptr) return path;
    std::string out = narrow(full);
    std::free(full);
    return out.empty() ? path : out;
}

bool os_is_special_file(const std::string& path) {
    struct _stat64 st {};
    // A path that cannot be examined, such as a missing one, gives false, so a target yet to be
    // made does not count as special.
    return _wstat64(widen(path).c_str(), &st) == 0 && (st.st_mode & _S_IFREG) == 0;
}

std::FILE* os_create_temp_beside(const std::string& target, std::string& temp) {
    // A name of its own for each try; _O_EXCL makes sure it is a new file.
    const unsigned base = GetCurrentProcessId() * 7919u + GetTickCount();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // The sum is unsigned and wraps round, so the hundred names of one call all differ.
        const std::string name = target + ".tmp-" + std::to_string(base + attempt);
        const int fd = _wopen(widen(name).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                              _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            // Only a name already taken is worth another try; any other error, such as a missing
            // folder, would just repeat.
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* f = _fdopen(fd, "wb");
        if (f == nullptr) {
            // No stream took over the descriptor, so it is closed here, and before the removal,
            // because Windows does not delete a file that the C runtime holds open.
            _close(fd);
            _wremove(widen(name).c_str());
            return nullptr;
        }
        temp = name;
        return f;
    }
    return nullptr;
}

bool os_sync(std::FILE* file) {
    // fflush hands the stream's buffer to the system first; _commit can only write out what has
    // arrived there.
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

bool os_replace(const std::string& temp, const std::string& target) {
    // Write-through makes the call return only once the move is on the disk. Copying is not
    // allowed by these flags, so a move to another volume fails instead of becoming a slower copy
    // that is not one step.
    return MoveFileExW(widen(temp).c_str(), widen(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool os_remove(const std::string& path) {
    return _wremove(widen(path).c_str()) == 0;
}

void os_binary_stdout() {
    _setmode(_fileno(stdout), _O_BINARY);
}

std::string os_executable_path() {
    // GetModuleFileNameW cuts the path to the buffer and says so only by
    // filling it; the buffer grows until the path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::string();
        // On success `n` leaves out the terminator and is below the buffer size; a cut path
        // returns the full size, so equality means try again.
        if (n < path.size()) {
            path.resize(n);
            return narrow(path);
        }
        // From 260 the size doubles up to 33280, the first at or above this limit, and the search
        // then gives up.
        if (path.size() >= 32768) return std::string();
        path.resize(path.size() * 2);
    }
}

std::string os_user_config_folder() {
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    return appdata != nullptr ? narrow(appdata) : std::string();
}

bool os_is_folder(const std::string& path) {
    if (path.empty()) return false;
    const DWORD a = GetFileAttributesW(widen(path).c_str());
    // The failure value has every bit set, the folder bit too, so it must be ruled out first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool os_make_folders(const std::string& path) {
    if (path.empty()) return false;
    // Either separator ends a part: "C:\a/b" gives "C:", "C:\a" and then the whole path.
    for (std::size_t at = path.find_first_of("\\/", 1);; at = path.find_first_of("\\/", at + 1)) {
        const std::string part = path.substr(0, at);
        // A drive ("C:") is no folder to make.
        const bool drive = part.size() == 2 && part[1] == ':';
        // A failed creation is still fine if the folder exists by now, made by another process in
        // between.
        if (!part.empty() && !drive && !os_is_folder(part) &&
            !CreateDirectoryW(widen(part).c_str(), nullptr) && !os_is_folder(part))
            return false;
        if (at == std::string::npos) break;
    }
    return os_is_folder(path);
}

} // namespace quorbel
