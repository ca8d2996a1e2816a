// Writing files so that a failure never leaves a half-written target: the
// bytes go to a temporary file beside the target, which is renamed over the
// target only when every byte is written and flushed.
//
// Owns no state.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace quorbel {

// Why a file operation failed; the file commands turn this into the text of
// their error message.
enum class FileError {
    none,
    cannot_open,      // the file could not be opened for reading
    too_many_records, // the data would not fit the record store
    read_failed,      // reading stopped before the end of the file
    cannot_create,    // the temporary file beside the target could not be made
    write_failed,     // a write, flush or close failed (disk full, I/O error)
    cannot_replace,   // the finished file could not be renamed over the target
};

// One line naming the file and the cause, for a message box or stderr.
std::string describe_file_error(FileError error, std::string_view path);

// Calls `write` with a stream open on a temporary file in the target's
// folder; `write` returns false to abandon the file. On success the file
// replaces `path` atomically. On any failure the temporary file is removed,
// the target is untouched, and the cause is returned.
FileError write_file_atomically(const std::string& path,
                                const std::function<bool(std::FILE*)>& write);

} // namespace quorbel
