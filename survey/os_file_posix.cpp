// The file calls on POSIX systems.
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "survey/os_file.h"

namespace quorbel {

std::FILE* os_fopen(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

std::string os_resolve_path(const std::string& path) {
    std::string out = path;
    // Given a null buffer, realpath allocates the result itself, so it is freed here once copied.
    // It fails when part of the path does not exist, and `out` then still holds `path` as given.
    if (char* real = realpath(path.c_str(), nullptr)) {
        out = real;
        std::free(real);
    }
    return out;
}

bool os_is_special_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::FILE* os_create_temp_beside(const std::string& target, std::string& temp) {
    // mkstemp overwrites the six X's in place, so `name` holds the real path afterwards. Staying
    // in the target's folder keeps the later rename within one file system.
    std::string name = target + ".tmp-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return nullptr;

    // Keep the permissions a newly created file would get (mkstemp uses 0600).
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so this second call puts the old one back.
    umask(mask);
    struct stat old {};
    if (stat(target.c_str(), &old) == 0) {
        fchmod(fd, old.st_mode & 07777);
    } else {
        // With a mask of 022 this gives 0644.
        fchmod(fd, 0666 & ~mask);
    }

    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        unlink(name.c_str());
        return nullptr;
    }
    temp = std::move(name);
    return f;
}

bool os_sync(std::FILE* file) {
    // The order matters: fsync commits only what the kernel already has, so the stream's own
    // buffer must go first.
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool os_replace(const std::string& temp, const std::string& target) {
    return std::rename(temp.c_str(), target.c_str()) == 0;
}

bool os_remove(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

void os_binary_stdout() {}

std::string os_executable_path() {
    // Linux names the executable, links resolved, in /proc/self/exe; the
    // link's length is unknown in advance, so the buffer grows until it fits.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return std::string();
        // readlink cuts a long link without an error, so a completely filled buffer may hold only
        // part of it and counts as too small.
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        if (path.size() >= 65536) return std::string();
        path.resize(path.size() * 2);
    }
}

std::string os_user_config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
    return {};
}

bool os_is_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool os_make_folders(const std::string& path) {
    if (path.empty()) return false;
    // Starting at 1 skips the root slash: "/a/b" gives "/a", then, with no slash left, the whole
    // path.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        // The second folder test accepts a folder that something else made just before mkdir.
        if (!part.empty() && !os_is_folder(part) && mkdir(part.c_str(), 0700) != 0 &&
            !os_is_folder(part))
            return false;
        if (at == std::string::npos) break;
    }
    return os_is_folder(path);
}

} // namespace quorbel
