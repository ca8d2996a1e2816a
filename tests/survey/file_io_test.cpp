// Replacing a file: every kind of target a save or an export meets, the
// causes its failures name, links, owners, a full disk, signals during the
// write, and one file given as both input and output.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "os/os_file.h"
#include "survey/csv_export.h"
#include "survey/file_io.h"
#include "survey/store.h"
#include "tests/support/test_files.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

#if defined(_WIN32)
// The null device, the system's own special file.
const std::string DEVICE = "NUL";
#else
const std::string DEVICE = "/dev/full";
#endif

// The names of temporary files left anywhere below `root`.
std::vector<std::string> leftovers(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().rfind(".qtmp-", 0) == 0)
            found.push_back(e.path().string());
    return found;
}

// The two commands that replace a file, each with what its file starts with.
struct Writer {
    const char* name;
    std::function<bool(const std::string&, FileStatus*)> write;
    std::function<bool(const std::string&)> wrote; // the file holds what it writes
};

const Writer WRITERS[] = {
    {"save_record_file", [](const std::string& p, FileStatus* s) { return save_record_file(p, s); },
     [](const std::string& p) { return read_file(p).size() == 2 * RECORD_BYTES; }},
    {"export_csv_file", [](const std::string& p, FileStatus* s) { return export_csv_file(p, s); },
     [](const std::string& p) { return read_file(p).rfind(CSV_EXPORT_HEADER, 0) == 0; }},
};

class ReplaceFile : public ::testing::Test {
  protected:
    void SetUp() override {
        record_store.record_count = 2;
        for (std::size_t i = 0; i < 2; ++i) {
            record_store.records[i] = RespondentRecord{};
            store_field(record_store.records[i], Field::Q67, static_cast<std::uint32_t>(i + 1));
        }
    }
    void TearDown() override { EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}); }
    TempDir dir;
};

// One row per kind of target: what the save must do with it.
TEST_F(ReplaceFile, EveryKindOfTarget) {
    struct Case {
        const char* what;
        // Makes the situation in `d` and returns the path to save to.
        std::function<std::string(const std::string& d)> make;
        FileError error;
        int cause;
        // What must hold afterwards (the old file kept, the link kept...).
        std::function<void(const std::string& d, const std::string& target, const Writer&)> check;
    };
    const auto old_kept = [](const std::string& d, const std::string&, const Writer&) {
        EXPECT_EQ(read_file(d + "/old"), "old contents");
    };
#if defined(_WIN32)
    [[maybe_unused]] const bool root = false;
#else
    const bool root = ::geteuid() == 0;
#endif
    const Case cases[] =
    { {"a new file", [](const std::string& d) { return d + "/new"; }, FileError::none, 0,
       [](const std::string&, const std::string& t, const Writer& w) { EXPECT_TRUE(w.wrote(t)); }},
      {"an existing file, replaced whole",
       [](const std::string& d) {
           write_file(d + "/old",
                      "old contents that are longer than what replaces them, much longer"
                      " than two records or a short export, so a file written in"
                      " place would show its tail: " +
                          std::string(400, 'x'));
           return d + "/old";
       },
       FileError::none, 0,
       [](const std::string&, const std::string& t, const Writer& w) { EXPECT_TRUE(w.wrote(t)); }},
      {"a name of 255 bytes, the longest the system takes",
       [](const std::string& d) { return d + "/" + std::string(255, 'n'); }, FileError::none, 0,
       [](const std::string&, const std::string& t, const Writer& w) { EXPECT_TRUE(w.wrote(t)); }},
      {"a name of 256 bytes", [](const std::string& d) { return d + "/" + std::string(256, 'n'); },
       FileError::cannot_create, ENAMETOOLONG, nullptr},
      {"a folder that is not there", [](const std::string& d) { return d + "/no/such/out"; },
       FileError::cannot_create, ENOENT,
       [](const std::string& d, const std::string&, const Writer&) {
           EXPECT_FALSE(fs::exists(d + "/no"));
       }},
      {"a folder in the target's place",
       [](const std::string& d) {
           fs::create_directory(d + "/taken");
           write_file(d + "/taken/inside", "kept");
           return d + "/taken";
       },
       FileError::target_not_regular, 0,
       [](const std::string& d, const std::string&, const Writer&) {
           EXPECT_EQ(read_file(d + "/taken/inside"), "kept");
       }},
#if !defined(_WIN32) // no FIFOs there
      {"a FIFO, which would block the open",
       [](const std::string& d) {
           EXPECT_EQ(::mkfifo((d + "/fifo").c_str(), 0600), 0);
           return d + "/fifo";
       },
       FileError::target_not_regular, 0,
       [](const std::string&, const std::string& t, const Writer&) {
           EXPECT_TRUE(fs::is_fifo(t));
       }},
#endif
      {"a device", [](const std::string&) { return DEVICE; }, FileError::target_not_regular, 0,
       [](const std::string&, const std::string& t, const Writer&) {
           EXPECT_FALSE(fs::is_regular_file(t)) << "the device is left a device";
       }},
      {"a write-protected file",
       [](const std::string& d) {
           write_file(d + "/old", "old contents");
           fs::permissions(d + "/old", fs::perms::owner_read | fs::perms::group_read);
           return d + "/old";
       },
       FileError::target_protected, 0, old_kept},
#if !defined(_WIN32) // links need a privilege there, folder rights are ACLs
      {"a link to a file: the file is replaced, the link stays",
       [](const std::string& d) {
           write_file(d + "/real", "old");
           fs::create_symlink("real", d + "/link");
           return d + "/link";
       },
       FileError::none, 0,
       [](const std::string& d, const std::string& t, const Writer& w) {
           EXPECT_TRUE(fs::is_symlink(t));
           EXPECT_TRUE(w.wrote(d + "/real"));
       }},
      {"a dangling link: the file it names is made, the link stays",
       [](const std::string& d) {
           fs::create_directory(d + "/elsewhere");
           fs::create_symlink("elsewhere/made", d + "/link");
           return d + "/link";
       },
       FileError::none, 0,
       [](const std::string& d, const std::string& t, const Writer& w) {
           EXPECT_TRUE(fs::is_symlink(t));
           EXPECT_TRUE(w.wrote(d + "/elsewhere/made"));
       }},
      {"a chain of links into another folder",
       [](const std::string& d) {
           fs::create_directory(d + "/a");
           fs::create_directory(d + "/b");
           write_file(d + "/b/real", "old");
           fs::create_symlink("../b/real", d + "/a/second");
           fs::create_symlink(d + "/a/second", d + "/first");
           return d + "/first";
       },
       FileError::none, 0,
       [](const std::string& d, const std::string&, const Writer& w) {
           EXPECT_TRUE(fs::is_symlink(d + "/first"));
           EXPECT_TRUE(fs::is_symlink(d + "/a/second"));
           EXPECT_TRUE(w.wrote(d + "/b/real"));
       }},
      {"a loop of links",
       [](const std::string& d) {
           fs::create_symlink("two", d + "/one");
           fs::create_symlink("one", d + "/two");
           return d + "/one";
       },
       FileError::cannot_create, ELOOP, nullptr},
      {"a folder the process may not write (not for root, who may)",
       [root](const std::string& d) {
           write_file(d + "/old", "old contents");
           if (!root) fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
           return d + "/old";
       },
       root ? FileError::none : FileError::cannot_create, root ? 0 : EACCES,
       [root](const std::string& d, const std::string& t, const Writer& w) {
           fs::permissions(d, fs::perms::owner_all);
           if (root) {
               EXPECT_TRUE(w.wrote(t));
           } else {
               EXPECT_EQ(read_file(d + "/old"), "old contents");
           }
       }},
#endif
    };
#if defined(_WIN32)
    // Both roads of the Windows replace: the deletion mark and the rename
    // through the handle, and the named file moved by name of Windows XP.
    const bool roads[] = {true, false};
#else
    const bool roads[] = {true};
#endif
    int serial = 0;
    for (const bool after_xp : roads) {
        os_allow_calls_after_xp(after_xp);
        for (const Writer& w : WRITERS) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(w.name) + ": " + c.what +
                             (after_xp ? "" : " (Windows XP)"));
                const std::string d = dir.path("case" + std::to_string(serial++));
                fs::create_directory(d);
                const std::string target = c.make(d);
                std::error_code ec;
                const bool existed =
                    fs::exists(fs::symlink_status(target, ec)) && !fs::is_symlink(target, ec);
                FileStatus status;
                EXPECT_EQ(w.write(target, &status), c.error == FileError::none);
                EXPECT_EQ(status.error, c.error);
                EXPECT_EQ(status.cause, c.cause) << std::strerror(status.cause);
                if (c.check) c.check(d, target, w);
                if (c.error != FileError::none) {
                    const std::string text = describe_file_error(status, target);
                    EXPECT_NE(text.find(target), std::string::npos) << text;
                    if (c.cause != 0) {
                        EXPECT_NE(text.find(std::strerror(c.cause)), std::string::npos) << text;
                    }
                    // The old file is said to be unchanged only where there was one.
                    EXPECT_EQ(text.find("the old file is unchanged") != std::string::npos,
                              existed && c.error != FileError::target_not_regular)
                        << text;
                }
            }
        }
    }
    os_allow_calls_after_xp(true);
}

#if !defined(_WIN32)
// Owners, a file size limit, fork and signals are POSIX; the Windows file
// layer keeps the security descriptor and removes its temporary file
// through the system's own deletion mark instead.

// A file replaced keeps its permissions and, where the process may set
// them, its owner and group.
TEST_F(ReplaceFile, KeepsModeOwnerAndGroup) {
    const std::string target = dir.path("owned.lto");
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    ASSERT_TRUE(save_record_file(target));
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // A new file gets what the process's umask gives.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(save_record_file(dir.path("new.lto")));
    ::umask(mask);
    struct stat made {};
    ASSERT_EQ(::stat(dir.path("new.lto").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0644u);
}

// Runs `body` in a child process and returns its wait status.
int in_child(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// A disk that fills up midway, by a file size limit, which works for root
// too: the write fails with the cause, the process is not killed by
// SIGXFSZ, the old file and the folder are as they were.
TEST_F(ReplaceFile, FullDiskFailsTheWriteWithItsCause) {
    for (const Writer& w : WRITERS) {
        SCOPED_TRACE(w.name);
        for (const bool old : {true, false}) {
            const std::string target = dir.path(old ? "old" : "new");
            if (old) write_file(target, "the old file\n");
            const int status = in_child([&] {
                std::signal(SIGXFSZ, SIG_DFL); // as a fresh process has it
                record_store.record_count = MAX_RECORDS;
                rlimit small{};
                ::getrlimit(RLIMIT_FSIZE, &small);
                small.rlim_cur = 4096;
                if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 10;
                FileStatus s;
                if (w.write(target, &s)) return 11;
                if (s.error != FileError::write_failed) return 12;
                if (s.cause != EFBIG) return 13;
                const std::string text = describe_file_error(s, target);
                if (text.find(std::strerror(EFBIG)) == std::string::npos) return 14;
                if ((text.find("the old file is unchanged") != std::string::npos) != old) return 15;
                return 0;
            });
            ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 0);
            if (old) {
                EXPECT_EQ(read_file(target), "the old file\n");
            }
            if (!old) {
                EXPECT_FALSE(fs::exists(target));
            }
        }
    }
}

// Twelve times: a child process saves with `save` over and over, with its
// temporary files named or not, and is stopped by `sig` after a random
// while. Each stop must end it by that signal and leave no temporary file.
void stop_saves(const TempDir& dir, int sig, bool named, const std::function<void()>& save,
                std::mt19937& rng) {
    int stopped = 0;
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(sig, SIG_DFL);
            os_allow_unnamed_temp(!named);
            record_store.record_count = MAX_RECORDS;
            for (;;) save();
        }
        ::usleep(2000 + rng() % 20000);
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        stopped += WIFSIGNALED(status) && WTERMSIG(status) == sig;
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << "round " << round;
        for (const std::string& f : leftovers(dir.path())) fs::remove(f);
    }
    EXPECT_EQ(stopped, 12) << "the signal did not end the process";
}

// SIGINT, SIGTERM or SIGHUP while a save runs ends the process by that
// signal, as before, and leaves no temporary file, whether the file was
// made with a name or without one.
TEST_F(ReplaceFile, StoppedSavesLeaveNoTemporaryFile) {
    std::mt19937 rng(42);
    for (const bool named : {true, false}) {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(named ? "named" : "unnamed") + " file, signal " +
                         std::to_string(sig));
            stop_saves(
                dir, sig, named, [&] { save_record_file(dir.path("stopped.lto")); }, rng);
        }
    }
}

// A save of several files holds a named temporary file for each until all
// are written; a stop while it does leaves none of them behind.
TEST_F(ReplaceFile, StoppedSaveOfSeveralFilesLeavesNoTemporaryFile) {
    std::mt19937 rng(7);
    const FileToWrite files[] = {{dir.path("a.csv"), write_csv_export},
                                 {dir.path("b.csv"), write_csv_export},
                                 {dir.path("c.csv"), write_csv_export}};
    stop_saves(
        dir, SIGTERM, true, [&] { write_files_atomically(files); }, rng);
}

// A signal the process ignores stays ignored through a save.
TEST_F(ReplaceFile, IgnoredSignalsStayIgnored) {
    const int status = in_child([&] {
        std::signal(SIGHUP, SIG_IGN);
        os_allow_unnamed_temp(false);
        if (!save_record_file(dir.path("a.lto"))) return 10;
        struct sigaction now {};
        ::sigaction(SIGHUP, nullptr, &now);
        return now.sa_handler == SIG_IGN ? 0 : 11;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

#endif

// Files that belong together land together: a refused target or a failed
// write anywhere replaces none of them, with temporary files named or not.
TEST_F(ReplaceFile, FilesThatBelongTogetherLandTogether) {
    const auto writes = [](const char* text) {
        return [text](std::FILE* f) { return std::fputs(text, f) >= 0; };
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> prepare;
        bool third_fails;
        FileError error; // none: every file replaced
        std::size_t failed;
    } cases[] = {
        {"every target free", [](const std::string&) {}, false, FileError::none, 0},
        {"the second target a folder",
         [](const std::string& folder) {
             fs::remove(folder + "/b.txt");
             fs::create_directory(folder + "/b.txt");
         },
         false, FileError::target_not_regular, 1},
        {"the last file's writer failing", [](const std::string&) {}, true, FileError::write_failed,
         2},
    };
    for (const bool named : {true, false}) {
        os_allow_unnamed_temp(!named);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", named" : ", unnamed"));
            const std::string folder = dir.path(std::string(named ? "n-" : "u-") + c.what);
            fs::create_directory(folder);
            for (const char* name : {"a.txt", "b.txt", "c.txt"})
                write_file(folder + "/" + name, "old");
            c.prepare(folder);
            const FileToWrite files[] = {
                {folder + "/a.txt", writes("new a")},
                {folder + "/b.txt", writes("new b")},
                {folder + "/c.txt",
                 c.third_fails ? std::function<bool(std::FILE*)>([](std::FILE*) { return false; })
                               : writes("new c")}};
            std::size_t failed = 99;
            const FileStatus s = write_files_atomically(files, &failed);
            EXPECT_EQ(s.error, c.error);
            if (c.error == FileError::none) {
                EXPECT_EQ(read_file(folder + "/a.txt"), "new a");
                EXPECT_EQ(read_file(folder + "/c.txt"), "new c");
            } else {
                EXPECT_EQ(failed, c.failed);
                EXPECT_EQ(read_file(folder + "/a.txt"), "old") << "a file landed without the rest";
                EXPECT_EQ(read_file(folder + "/c.txt"), "old");
            }
            EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
        }
    }
    os_allow_unnamed_temp(true);

    // More files than a stop can clean up after is a mistake refused at once.
    std::vector<FileToWrite> many;
    for (std::size_t i = 0; i <= TEMP_FILES_AT_ONCE; ++i)
        many.push_back({dir.path("many" + std::to_string(i)), writes("x")});
    EXPECT_EQ(write_files_atomically(many).error, FileError::cannot_create);
    EXPECT_FALSE(fs::exists(dir.path("many0")));
}

// One file given as input and output, however it is named, is refused.
TEST_F(ReplaceFile, SameFileInAndOutIsTold) {
    write_file(dir.path("in.lto"), "x");
    write_file(dir.path("other.lto"), "y");
#if !defined(_WIN32)
    fs::create_symlink("in.lto", dir.path("link.lto"));
#endif
    fs::create_hard_link(dir.path("in.lto"), dir.path("hard.lto"));
    const struct {
        std::string output;
        bool same;
        const char* what;
    } cases[] = {
        {dir.path("in.lto"), true, "the same path"},
        {dir.path("./in.lto"), true, "another spelling of the path"},
#if !defined(_WIN32)
        {dir.path("link.lto"), true, "a symbolic link to the input"},
#endif
        {dir.path("hard.lto"), true, "a hard link to the input"},
        {dir.path("other.lto"), false, "another file"},
        {dir.path("new.lto"), false, "a file not there yet"},
    };
    for (const auto& c : cases) {
        const FileStatus s = check_not_same_file(dir.path("in.lto"), c.output);
        EXPECT_EQ(s.error, c.same ? FileError::same_file : FileError::none) << c.what;
    }
    EXPECT_EQ(check_not_same_file(dir.path("missing.lto"), dir.path("missing.lto")).error,
              FileError::none)
        << "nothing to destroy when the input is not there";
}

// Which paths name a file whatever the working directory (the viewer names
// a file given on its command line in full unless it is so already).
TEST(FilePaths, AbsolutePathsAreTold) {
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"", false},
        {"survey.lto", false},
        {"data/survey.lto", false},
        {"./survey.lto", false},
#if defined(_WIN32)
        {"C:\\Données\\survey.lto", true},
        {"z:/survey.lto", true},
        {"\\\\server\\share\\survey.lto", true},
        {"//server/share/survey.lto", true},
        {"\\survey.lto", false}, // the current drive's root
        {"C:survey.lto", false}, // the drive's current folder
        {"1:\\survey.lto", false},
#else
        {"/tmp/Données/survey.lto", true},
        {"//tmp/survey.lto", true},
        {"C:\\survey.lto", false},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(os_is_absolute_path(c.path), c.absolute) << c.path;
}

} // namespace
} // namespace quorbel
