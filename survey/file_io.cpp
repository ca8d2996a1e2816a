#include "survey/file_io.h"

#include "survey/limits.h"
#include "survey/os_file.h"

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
    std::FILE* f = os_fopen(path, "wb");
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
    const std::string path = os_resolve_path(requested);
    if (os_is_special_file(path)) return write_in_place(path, write);

    // The temporary file lives in the target's folder so the rename stays on
    // one file system and is atomic.
    std::string temp;
    std::FILE* f = os_create_temp_beside(path, temp);
    if (f == nullptr) return FileError::cannot_create;
    bool ok = write(f);
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::ferror(f) == 0) && ok;
    ok = os_sync(f) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        os_remove(temp);
        return FileError::write_failed;
    }
    if (!os_replace(temp, path)) {
        os_remove(temp);
        return FileError::cannot_replace;
    }
    return FileError::none;
}

} // namespace quorbel
