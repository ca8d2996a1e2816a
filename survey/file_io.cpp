#include "survey/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "survey/limits.h"

namespace quorbel {

std::string describe_file_error(FileError error, std::string_view path) {
    std::string p(path);
    switch (error) {
    case FileError::none:
        return "";
    case FileError::cannot_open:
        return "can't open " + p;
    case FileError::too_many_records:
        return p + " holds more than " + std::to_string(MAX_RECORDS) +
               " records, the most the program can hold; nothing was loaded";
    case FileError::read_failed:
        return "can't read all of " + p;
    case FileError::cannot_create:
        return "can't create a file beside " + p;
    case FileError::write_failed:
        return "can't write all of " + p + "; the old file is unchanged";
    case FileError::cannot_replace:
        return "can't replace " + p + "; the old file is unchanged";
    }
    return "file error with " + p;
}

namespace {

// A target that exists but is no regular file (a device, a pipe) cannot be
// replaced by renaming; it is written in place.
FileError write_in_place(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return FileError::cannot_create;
    bool ok = write(f);
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::ferror(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    return ok ? FileError::none : FileError::write_failed;
}

} // namespace

FileError write_file_atomically(const std::string& requested,
                                const std::function<bool(std::FILE*)>& write) {
    // A symbolic link is followed, so the file it names is replaced and the
    // link stays.
    std::string path = requested;
    if (char* real = realpath(requested.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        return write_in_place(path, write);
    }

    // The temporary file lives in the target's folder so the rename stays on
    // one file system and is atomic.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return FileError::cannot_create;

    // Keep the permissions a newly created file would get (mkstemp uses 0600).
    const mode_t mask = umask(0);
    umask(mask);
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) {
        fchmod(fd, old.st_mode & 07777);
    } else {
        fchmod(fd, 0666 & ~mask);
    }

    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return FileError::cannot_create;
    }
    bool ok = write(f);
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::ferror(f) == 0) && ok;
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        unlink(temp.c_str());
        return FileError::write_failed;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return FileError::cannot_replace;
    }
    return FileError::none;
}

} // namespace quorbel
