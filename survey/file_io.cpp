/*
 * Turns file failures into sentences for the user and saves files through temporary ones, so that
 * a failed write leaves the old data in place. The code that notices a failure records it in a
 * FileStatus, and describe_file_error later builds the text from those fields alone. Saving makes
 * three passes over a group of files: examine the targets, write the temporary files, then replace
 * the targets, so a failure in the first two passes replaces nothing. Output to an open descriptor
 * has no temporary file and goes straight out.
 */
#include "survey/file_io.h"

#include <cerrno>
#include <vector>

#include "survey/limits.h"
#include "survey/record.h"

namespace quorbel {

namespace {

// A cause of 0 means that no errno value was recorded, for instance when a write callback returned
// false without a failing system call; the general wording stands in for it.
std::string cause_of(const FileStatus& s) {
    return s.cause != 0 ? os_error_text(s.cause) : "an input/output error";
}

std::string kind_of(const FileStatus& s) {
    return std::string("it is ") + file_kind_text(s.kind) + ", not a regular file";
}

// Said of every failed write where a file was: the user needs to know
// whether the old data is still there.
std::string unchanged(const FileStatus& s) {
    // Relies on old_file being set wherever a status is made for a target: check_target,
    // write_temp and the replacing loop each do so. With no earlier file there is nothing to
    // reassure the user about, so the text is empty.
    return s.old_file ? "; the old file is unchanged" : "";
}

std::string line_of(const FileStatus& s, const std::string& p) {
    return "line " + std::to_string(s.line) + " of " + p;
}

} // namespace

// The meaning of the number fields depends on the error: `size` is a count of bytes for a file of
// the wrong length, but of data lines or records for a file of the wrong content. Code that sets
// an error must fill in the fields its case reads here.
std::string describe_file_error(const FileStatus& s, std::string_view path) {
    const std::string p(path);
    switch (s.error) {
    case FileError::none:
        return "";
    case FileError::cannot_open:
        return "can't open " + p + ": " + cause_of(s);
    case FileError::not_regular:
        return "can't open " + p + ": " + kind_of(s);
    case FileError::too_many_records:
        return p + " holds more than " + std::to_string(MAX_RECORDS) +
               " records, the most the program can hold; nothing was loaded";
    case FileError::not_whole_records:
        return p + " is " + std::to_string(s.size) + " bytes long, not a whole number of " +
               std::to_string(RECORD_BYTES) +
               "-byte records, so it is no record file; nothing was loaded";
    case FileError::read_failed:
        return "can't read all of " + p + ": " + cause_of(s);
    case FileError::changed:
        return p + " changed while it was being read; nothing was loaded";
    case FileError::empty_file:
        return p + " is empty (0 bytes); a survey file starts with its header line";
    case FileError::nul_bytes:
        return p + " holds NUL bytes (first on line " + std::to_string(s.line) +
               "): it is UTF-16 or binary, not survey text";
    case FileError::cr_line_ends:
        return p + " has lines ending in CR alone; save it with LF or CR LF line ends";
    case FileError::quoted_field:
        return line_of(s, p) +
               " has a field starting with a double quote; the survey file has no quoting, so "
               "a quoted comma would shift every later answer";
    case FileError::line_too_long:
        return line_of(s, p) + " is longer than " + std::to_string(CSV_LINE_MAX) +
               " bytes, far more than any survey line";
    case FileError::bad_export_line:
        // One error covers two faults, told apart by `name`: empty means the line has the wrong
        // number of fields, otherwise it names the field whose code could not be taken.
        if (s.name.empty()) {
            return line_of(s, p) + " has " + std::to_string(s.fields) +
                   " fields, but the program's export has " + std::to_string(FIELD_COUNT) +
                   " on every line";
        }
        return line_of(s, p) + " holds no code of field " + std::string(s.name) +
               " (the program's export writes a decimal code that fits the field)";
    case FileError::file_too_large:
        return p + " is " + std::to_string(s.size) + " bytes long, more than the " +
               std::to_string(CSV_FILE_MAX / (1024 * 1024)) +
               " MiB a CSV file may have (a survey of " + std::to_string(MAX_RECORDS) +
               " respondents is about 15 MiB); nothing was imported";
    // The braces are needed: `why` is initialised here, and C++ forbids the later case labels to
    // jump past that into its scope.
    case FileError::no_survey_columns: {
        std::string why = p + " is not a survey export: none of its " + std::to_string(s.size) +
                          " data lines has the survey's " + std::to_string(CSV_COLUMNS_READ) +
                          " fields (the most is " + std::to_string(s.fields) + ")";
        if (s.export_width) {
            why += "; every line has the " + std::to_string(FIELD_COUNT) +
                   " fields of the program's own export, but the first line is not the "
                   "export's header";
        }
        return why + "; nothing was imported";
    }
    case FileError::no_known_county:
        return p + " is not a survey export: none of its " + std::to_string(s.size) +
               " data lines names a county of the county table in field 2; nothing was "
               "imported";
    case FileError::changed_export_header:
        return "line 1 of " + p +
               " names the fields of the program's own CSV export, but not all of them once "
               "in their order: it " +
               s.detail + "; nothing was imported";
    case FileError::not_record_file:
        return p + " is no record file: none of its " + std::to_string(s.size) +
               " records could have been written by the program (each holds a county code "
               "above 255 or an answer code its question does not have); nothing was loaded";
    case FileError::declined:
        return p + " was not loaded";
    case FileError::same_file:
        return p + " is the file being read; writing it would destroy the input";
    case FileError::target_not_regular:
        return "can't write " + p + ": " + kind_of(s);
    case FileError::target_protected:
        return "can't replace " + p + ": it is write-protected" + unchanged(s);
    case FileError::cannot_create:
        return "can't create " + p + ": " + cause_of(s) + unchanged(s);
    case FileError::write_failed:
        return "can't write all of " + p + ": " + cause_of(s) + unchanged(s);
    case FileError::cannot_replace:
        return "can't replace " + p + ": " + cause_of(s) + unchanged(s);
    case FileError::not_committed:
        return p + " is written, but its folder could not be committed to the disk (" +
               cause_of(s) + "); a crash now may lose it";
    }
    // The switch has no default, so this is reached only by a value that has no case above.
    return "file error with " + p;
}

// The reason alone, without the path. A file of the wrong kind is described by its kind, since
// cause_of looks only at the errno value.
std::string open_failure_cause(const FileStatus& s) {
    return s.error == FileError::not_regular ? kind_of(s) : cause_of(s);
}

// Call it directly after the failing call: any library call in between may overwrite errno.
FileStatus failure_from_errno(FileError error) {
    FileStatus s;
    s.error = error;
    s.cause = errno;
    return s;
}

// Compares the identities the system gives for the two files, not the text of their paths. It only
// reports; a caller must ask before it starts writing.
FileStatus check_not_same_file(const std::string& input, const std::string& output) {
    FileStatus s;
    if (same_file(os_identity(input), os_examine_target(output).identity))
        s.error = FileError::same_file;
    return s;
}

std::string input_name(const std::string& path) {
    return path == STANDARD_STREAM ? "standard input" : path;
}

std::string output_name(const std::string& path) {
    return path == STANDARD_STREAM ? "standard output" : path;
}

// The same special path stands for standard input here and for standard output when writing, so
// the direction decides which stream is meant.
InputFile open_input(const std::string& path) {
    return path == STANDARD_STREAM ? os_open_standard_input() : os_open_input(path);
}

namespace {

// The bytes written straight to an open descriptor, flushed.
FileStatus write_to_descriptor(int fd, const std::function<bool(std::FILE*)>& write) {
    FileStatus s;
    FilePtr stream = os_stream_on_descriptor(fd);
    if (!stream) return failure_from_errno(FileError::write_failed);
    // Cleared so that a callback failing without setting errno is not blamed on an older,
    // unrelated error.
    errno = 0;
    const bool written =
        write(stream.get()) && std::fflush(stream.get()) == 0 && !std::ferror(stream.get());
    // Saved before fclose, which can set errno itself and hide the first cause.
    const int cause = errno;
    // release() gives up ownership, so the stream is closed once, here, where the result can be
    // checked: buffered data may fail as late as the close.
    const bool closed = std::fclose(stream.release()) == 0;
    if (!written || !closed) {
        s.error = FileError::write_failed;
        s.cause = cause != 0 ? cause : errno;
    }
    return s;
}

} // namespace

namespace {

// A file of a save in the making: its target, examined, and its temporary
// file once written.
struct PendingFile {
    OutputTarget target;
    TempFile temp;
};

// Whether `target` may be replaced at all; the failure otherwise.
FileStatus check_target(const OutputTarget& target) {
    FileStatus s;
    // Set before the checks, so that each refusal below can tell the user that the old file is
    // still there.
    s.old_file = target.exists;
    // Tested first: if the examination itself failed, that cause is reported ahead of what the
    // other members say.
    if (target.cause != 0) {
        s.error = FileError::cannot_create;
        s.cause = target.cause;
    } else if (target.exists && target.kind != FileKind::regular) {
        // A device or a pipe cannot be replaced by a rename, and writing
        // into it in place is no save.
        s.error = FileError::target_not_regular;
        s.kind = target.kind;
    } else if (target.exists && !target.writable) {
        s.error = FileError::target_protected;
    }
    return s;
}

// The temporary file lives in the target's folder so the rename stays on
// one file system and is atomic.
FileStatus write_temp(PendingFile& p, const std::function<bool(std::FILE*)>& write) {
    FileStatus s;
    s.old_file = p.target.exists;
    if (!os_create_temp(p.target, p.temp)) {
        s.error = FileError::cannot_create;
        s.cause = errno;
        return s;
    }
    errno = 0;
    const bool written = write(p.temp.stream.get());
    if (!written || !os_finish_temp(p.temp)) {
        s.error = FileError::write_failed;
        // Read before os_discard_temp, whose own system calls could change errno.
        s.cause = errno;
        os_discard_temp(p.temp);
    }
    return s;
}

} // namespace

// The descriptor number is dropped; only whether there is one matters. The tests match those of
// write_file_atomically, so both agree on which paths bypass the temporary file.
bool is_stream_target(const std::string& path) {
    int fd = -1;
    return path == STANDARD_STREAM || os_output_descriptor(path, fd);
}

FileStatus write_file_atomically(const std::string& path,
                                 const std::function<bool(std::FILE*)>& write) {
    if (path == STANDARD_STREAM) return write_to_descriptor(1, write);
    if (int fd = -1; os_output_descriptor(path, fd)) return write_to_descriptor(fd, write);
    // An ordinary path is a group of one. No `failed` index is asked for, as it could only be 0.
    const FileToWrite file{path, write};
    return write_files_atomically(std::span(&file, 1));
}

// Paths go straight to os_examine_target; the diversion to open descriptors happens only in
// write_file_atomically. `failed` may be null and is left untouched on success. An empty group
// succeeds without doing anything.
FileStatus write_files_atomically(std::span<const FileToWrite> files, std::size_t* failed) {
    if (files.size() > TEMP_FILES_AT_ONCE) {
        // A program's own mistake, but no reason to lose data over it.
        FileStatus s;
        s.error = FileError::cannot_create;
        s.cause = EMFILE;
        // The index of the first file beyond the limit: with a limit of 4 and 6 files, it would be
        // 4, the fifth file.
        if (failed != nullptr) *failed = TEMP_FILES_AT_ONCE;
        return s;
    }
    std::vector<PendingFile> pending(files.size());
    // Drops the temporary files still held by the whole group, not just the failing one. Entries
    // with neither stream nor path, such as those not yet reached, are skipped.
    const auto fail = [&](std::size_t at, const FileStatus& s) {
        for (PendingFile& p : pending) {
            if (p.temp.stream || !p.temp.path.empty()) os_discard_temp(p.temp);
        }
        if (failed != nullptr) *failed = at;
        return s;
    };
    // Every target is examined before anything is written, so a refused one
    // costs no writing at all.
    for (std::size_t i = 0; i < files.size(); ++i) {
        pending[i].target = os_examine_target(files[i].path);
        if (FileStatus s = check_target(pending[i].target); !s.ok()) return fail(i, s);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (FileStatus s = write_temp(pending[i], files[i].write); !s.ok()) return fail(i, s);
    }
    // Every byte of every file is on the disk: only now is any target
    // replaced, each in one step.
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Tells the two failures of os_replace apart: false means the target was not replaced,
        // true that the new file is in place but its folder was not committed.
        bool moved = false;
        if (!os_replace(pending[i].temp, pending[i].target, moved)) {
            FileStatus s;
            s.error = moved ? FileError::not_committed : FileError::cannot_replace;
            s.cause = errno;
            // After the move the old file is gone, so the status must not claim that it survives.
            s.old_file = pending[i].target.exists && !moved;
            if (!moved) os_discard_temp(pending[i].temp);
            // Targets replaced earlier stay replaced. If the second of three files cannot be
            // moved, the first is new, while the second and third keep their old content.
            return fail(i, s);
        }
    }
    return FileStatus{};
}

} // namespace quorbel
