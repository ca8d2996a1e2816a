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
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "survey/record.h"

namespace quorbel::test {

// ---- Folders and files

// A fresh folder of its own under the system's temporary folder, removed
// with all it holds when the object goes (after giving its owner back every
// right, so that a test that made it read-only still leaves nothing).
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorbel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "can't make a temporary folder from " << pattern;
            return;
        }
        path_ = pattern;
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

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` in the folder.
    std::string path(const std::string& name) const { return (path_ / name).string(); }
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
// link to the repository's.
inline void link_fonts(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "data");
    std::filesystem::create_directory_symlink(
        std::filesystem::path(QUORBEL_SOURCE_DIR) / "data" / "fonts", folder / "data" / "fonts");
}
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

// ---- Commands

struct CommandResult {
    int status = -1; // the exit status, or -1 when the command did not exit
    std::string out;
    std::string err;
};

// Runs `command` through the shell, its standard output and error captured
// in files of their own that are removed afterwards.
inline CommandResult run_command(const std::string& command) {
    static int serial = 0;
    const std::string base =
        (std::filesystem::temp_directory_path() /
         ("quorbel-cmd-" + std::to_string(::getpid()) + "-" + std::to_string(serial++)))
            .string();
    const std::string out = base + ".out", err = base + ".err";
    const int raw = std::system((command + " >" + out + " 2>" + err).c_str());
    CommandResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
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
