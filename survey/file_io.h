// Why a file operation failed, in words the user can act on, and writing
// files so that a failure never leaves a half-written target: the bytes go
// to a temporary file in the target's folder, which replaces the target
// only when every byte is written and committed to the disk.
//
// Owns no state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "os/os_file.h"

namespace quorbel {

// What went wrong; FileStatus carries the particulars each kind names.
enum class FileError {
    none,
    cannot_open,       // the file could not be opened for reading (cause)
    not_regular,       // the path names a folder, a FIFO, a device (kind)
    too_many_records,  // the data would not fit the record store
    not_whole_records, // a record file whose size is no whole number of records (size)
    read_failed,       // reading stopped before the end of the file (cause)
    changed,           // the file's size changed while it was read
    empty_file,        // a survey file of 0 bytes
    nul_bytes,         // a survey file holding NUL bytes: UTF-16 or binary (line)
    cr_line_ends,      // a survey file whose lines end in a CR alone
    quoted_field,      // a field that starts with a double quote (line)
    line_too_long,     // a line longer than CSV_LINE_MAX (line)
    bad_export_line,   // a line of an export that is not its fields' codes (line, name or fields)
    file_too_large,    // a CSV file larger than CSV_FILE_MAX (size)
    no_survey_columns, // no data line has the survey's 92 fields (size: lines, fields: most)
    no_known_county,   // no data line names a county of the table (size: lines)
    changed_export_header, // the export's field names, not all once in order (detail)
    not_record_file,       // a record file none of whose records the program could write (size)
    declined,              // the caller declined the file when shown what it holds
    same_file,             // the output is the file the input is read from
    target_not_regular,    // the target exists and is a folder, a FIFO, a device (kind)
    target_protected,      // the target is write-protected
    cannot_create,         // the new file could not be made in the target's folder (cause)
    write_failed,          // a write, flush or commit to the disk failed (cause)
    cannot_replace,        // the finished file could not be moved over the target (cause)
    not_committed,         // the target is replaced, but its folder is not on the disk (cause)
};

struct FileStatus {
    FileError error = FileError::none;
    int cause = 0;                     // errno of the failing call, 0 when there is none
    std::uint64_t line = 0;            // the line an error names, from 1
    std::uint64_t size = 0;            // the file size not_whole_records names
    std::uint64_t fields = 0;          // the fields of a bad export line
    std::string_view name;             // the column of a bad export line, or empty
    std::string detail;                // what a changed export header lacks or has amiss
    bool export_width = false;         // no_survey_columns: every line has the export's 75
    FileKind kind = FileKind::regular; // what a refused file is
    bool old_file = false;             // a write failed where a file was, and it is unchanged

    bool ok() const { return error == FileError::none; }
};

// The file name that means standard input to a reader and standard output
// to a writer, as Unix tools take it.
inline constexpr std::string_view STANDARD_STREAM = "-";

// The name a message gives a path: "standard input" or "standard output"
// for STANDARD_STREAM, the path itself otherwise.
std::string input_name(const std::string& path);
std::string output_name(const std::string& path);

// Opens `path` for reading as os_open_input does, or standard input for
// STANDARD_STREAM.
InputFile open_input(const std::string& path);

// One line naming the file, what is wrong and the cause, for stderr or the
// second line of a message box.
std::string describe_file_error(const FileStatus& status, std::string_view path);

// The cause alone of a file that cannot be opened (cannot_open or
// not_regular): "No such file or directory", "it is a folder, not a
// regular file".
std::string open_failure_cause(const FileStatus& status);

// A failure of `error` with the cause in errno now.
FileStatus failure_from_errno(FileError error);

// same_file when `output` names the very file `input` names (a symbolic or
// hard link to it too), so that writing it would destroy what is read.
FileStatus check_not_same_file(const std::string& input, const std::string& output);

// Calls `write` with a stream open on a temporary file in the target's
// folder; `write` returns false to abandon the file. On success the file
// replaces `path` atomically; a symbolic link at `path` is followed, so the
// link stays and the file it names is replaced (or made). A target that
// exists and is no regular file, or is write-protected, is refused before
// anything is written. On any failure the temporary file is removed, the
// target is untouched, and the status says why.
//
// STANDARD_STREAM and the paths of the process's own descriptors
// (/dev/stdout, /dev/stderr, /proc/self/fd/N: os_output_descriptor) are
// written through the open descriptor instead: what it leads to (a pipe, a
// terminal, a file a shell appends to) gets the bytes as they are written.
// Whether `path` is written through an open descriptor by
// write_file_atomically (STANDARD_STREAM, /dev/stdout...) rather than saved
// as a file of that name.
bool is_stream_target(const std::string& path);

FileStatus write_file_atomically(const std::string& path,
                                 const std::function<bool(std::FILE*)>& write);

// One file of a save of several.
struct FileToWrite {
    std::string path;
    std::function<bool(std::FILE*)> write;
};

// Writes files that belong together (data and the description of it) so
// that they land together: each to a temporary file beside its target, and
// only once every one is written and committed are the targets replaced,
// one rename each. A refused target or a failed write replaces none of
// them. Only a rename itself failing after earlier ones succeeded (a target
// changed meanwhile) can leave the earlier files replaced; `failed`, when
// given, receives the index of the file the status is about, so the caller
// knows which landed. At most TEMP_FILES_AT_ONCE files.
FileStatus write_files_atomically(std::span<const FileToWrite> files,
                                  std::size_t* failed = nullptr);

} // namespace quorbel
