// Files and commands for the tests: a temporary folder per test, whole files
// read and written, record files made from records, a command line run with
// its output captured, and its output split into lines and CSV fields.
//
// Owns no process-wide state beyond the serial number run_command gives its
// capture files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "survey/record.h"

namespace quorbel::test {

// ---- Folders and files

// A path as the program takes it: UTF-8 (on Windows path::string() would
// give the system's ANSI code page instead).
inline std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The path a UTF-8 text names (on Windows path(std::string) would read it in
// the system's ANSI code page).
inline std::filesystem::path path_of_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline int process_id() {
#ifdef _WIN32
    return ::_getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// A fresh folder of its own under the system's temporary folder, removed
// with all it holds when the object goes (after giving its owner back every
// right, so that a test that made it read-only still leaves nothing).
class TempDir {
  public:
    TempDir() {
#ifdef _WIN32
        // No mkdtemp: a name of the process and a serial number, and
        // create_directory, which fails on a folder that is there already.
        static unsigned serial = 0;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto name = base / ("quorbel-test-" + std::to_string(process_id()) + "-" +
                                      std::to_string(serial++));
            std::error_code error;
            if (std::filesystem::create_directory(name, error)) path_ = name;
        }
        if (path_.empty()) ADD_FAILURE() << "can't make a temporary folder in " << base;
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorbel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "can't make a temporary folder from " << pattern;
            return;
        }
        path_ = pattern;
#endif
    }
    ~TempDir() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const {
        return path_;
    }
    // The path of `name` in the folder.
    std::string path(const std::string& name) const {
        return utf8_path(path_ / path_of_utf8(name));
    }
    // The names of what the folder holds, in no particular order.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        return names;
    }

  private:
    std::filesystem::path path_;
};

// Makes `dir` the working directory until the object goes.
class WorkingDir {
  public:
    explicit WorkingDir(const std::filesystem::path& dir)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDir() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

  private:
    std::filesystem::path saved_;
};

#ifdef QUORBEL_SOURCE_DIR
// The program's chart fonts in the data folder below `folder`, for tests
// that work in a folder of their own and draw charts: data/fonts there is a
// link to the repository's (on Windows, where making a link takes a
// privilege, a copy).
inline void link_fonts(const std::filesystem::path& folder) {
    const std::filesystem::path fonts =
        std::filesystem::path(QUORBEL_SOURCE_DIR) / "data" / "fonts";
    std::filesystem::create_directories(folder / "data");
#ifdef _WIN32
    std::filesystem::copy(fonts, folder / "data" / "fonts",
                          std::filesystem::copy_options::recursive);
#else
    std::filesystem::create_directory_symlink(fonts, folder / "data" / "fonts");
#endif
}
#endif

#ifdef _WIN32
// Holds a file open with no sharing, as another program may on Windows:
// while it is held, the file can be neither opened, replaced nor removed.
class HeldOpen {
  public:
    explicit HeldOpen(const std::filesystem::path& path)
        : fd_(::_wsopen(path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYRW)) {
        if (fd_ < 0) ADD_FAILURE() << "can't hold " << path << " open";
    }
    ~HeldOpen() {
        if (fd_ >= 0) ::_close(fd_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

  private:
    int fd_;
};
#endif

// The whole file, or an empty text when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes `bytes` as the whole file, making its folder first; a file that
// cannot be written fails the test.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) ADD_FAILURE() << "can't write " << path;
}

inline void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Writes `records` as a record file: RECORD_BYTES each, in order.
inline void write_record_file(const std::filesystem::path& path,
                              const std::vector<RespondentRecord>& records) {
    std::vector<std::uint8_t> bytes(records.size() * RECORD_BYTES);
    for (std::size_t i = 0; i < records.size(); ++i) {
        record_to_bytes(records[i], std::span<std::uint8_t, RECORD_BYTES>(
                                        bytes.data() + i * RECORD_BYTES, RECORD_BYTES));
    }
    write_file(path, bytes);
}

// How many records a record file holds, counted from its size: what a test
// that loads the committed sample expects, whatever sample is committed.
inline std::uint32_t records_in_file(const std::filesystem::path& path) {
    return static_cast<std::uint32_t>(std::filesystem::file_size(path) / RECORD_BYTES);
}

// ---- Commands

struct CommandResult {
    int status = -1; // the exit status, or -1 when the command did not exit
    std::string out;
    std::string err;
};

// `text` as one word for the shell run_command uses (sh on Unix, cmd on
// Windows). The tests' words hold no quote of that shell.
inline std::string shell_quote(const std::string& text) {
#ifdef _WIN32
    return "\"" + text + "\"";
#else
    return "'" + text + "'";
#endif
}

// A command line for run_command: `program` run with `args` (words as the
// shell splits them, quoted where they need it) in the folder `dir`.
inline std::string command_in(const std::filesystem::path& dir, const std::string& program,
                              const std::string& args) {
#ifdef _WIN32
    // /d: the folder may be on another drive.
    return "cd /d " + shell_quote(dir.string()) + " && " + shell_quote(program) + " " + args;
#else
    return "cd " + shell_quote(dir.string()) + " && " + shell_quote(program) + " " + args;
#endif
}

// Runs `command` through the shell, its standard output and error captured
// in files of their own that are removed afterwards.
inline CommandResult run_command(const std::string& command) {
    static int serial = 0;
    const std::string base =
        (std::filesystem::temp_directory_path() /
         ("quorbel-cmd-" + std::to_string(process_id()) + "-" + std::to_string(serial++)))
            .string();
    const std::string out = base + ".out", err = base + ".err";
#ifdef _WIN32
    // cmd /c takes away the first and the last quote of a command line that
    // starts with one; quotes around the whole line are the ones it takes.
    const int raw = std::system(("\"" + command + " >" + out + " 2>" + err + "\"").c_str());
    CommandResult r;
    r.status = raw; // the command's exit code itself
#else
    const int raw = std::system((command + " >" + out + " 2>" + err).c_str());
    CommandResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    r.out = read_file(out);
    r.err = read_file(err);
#ifdef _WIN32
    // Standard error is in text mode on Windows: its lines end in CR LF.
    // The tests read them as lines; standard output is compared as written.
    for (std::size_t at = r.err.find("\r\n"); at != std::string::npos;
         at = r.err.find("\r\n", at)) {
        r.err.erase(at, 1);
        ++at;
    }
#endif
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

// Checks a refused command line: status 2, nothing on standard output and
// one line on standard error, starting with `prefix`. `what` names the case
// in the messages.
inline void expect_refusal(const CommandResult& r, const std::string& prefix,
                           const std::string& what = "") {
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
}

// ---- Text

// The lines of a text, without their LFs; no empty line after a final LF.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Splits a text at every `sep`, keeping empty pieces (and so an empty last
// piece after a final separator).
inline std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == sep) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// The fields of one CSV line as RFC 4180 quotes them, enough to check what
// the tools write: quoted fields with doubled quotes, no line breaks inside.
inline std::vector<std::string> split_csv(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

} // namespace quorbel::test
