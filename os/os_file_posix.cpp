// The file calls on POSIX systems.
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "os/os_file.h"

namespace quorbel {

namespace {

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::folder;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISCHR(mode)) return FileKind::character_device;
    if (S_ISBLK(mode)) return FileKind::block_device;
    if (S_ISSOCK(mode)) return FileKind::socket;
    return FileKind::other;
}

FileIdentity identity_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// The folder part of a path ("." for a bare name) and the name part.
std::string folder_of(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}
std::string name_of(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string real_path(const std::string& path) {
    std::string out;
    if (char* real = realpath(path.c_str(), nullptr)) {
        out = real;
        std::free(real);
    }
    return out;
}

// Whether the process may replace the existing file: root may write any
// file, so for root a file without any write permission counts as
// protected, as its owner meant it to be.
bool may_replace(const std::string& path, const struct stat& st) {
    if (geteuid() == 0) return (st.st_mode & 0222) != 0;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The stream buffer of a file being written: 64 KiB.
constexpr std::size_t TEMP_WRITE_BUFFER = 64 * 1024;

// ---- The temporary files' names, for the signal handlers
//
// While a temporary file has a name in the folder, SIGINT, SIGTERM and
// SIGHUP (when the process does not ignore them) go to a handler that
// removes it and then lets the signal do what it did before, so a stopped
// save leaves nothing behind. A save of several files at once holds one
// temporary file for each until all are written (TEMP_FILES_AT_ONCE). The
// names live in fixed buffers, since a handler may not allocate.
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t SIGNAL_COUNT = sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0];
char registered_names[TEMP_FILES_AT_ONCE][PATH_MAX];
std::atomic<bool> name_registered[TEMP_FILES_AT_ONCE];
struct sigaction previous_actions[SIGNAL_COUNT];
bool handler_installed[SIGNAL_COUNT];
static_assert(std::atomic<bool>::is_always_lock_free, "usable in a signal handler");

extern "C" void remove_temp_and_resend(int sig) {
    const int saved_errno = errno;
    for (std::size_t k = 0; k < TEMP_FILES_AT_ONCE; ++k) {
        if (name_registered[k].exchange(false)) unlink(registered_names[k]);
    }
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
        if (CLEANUP_SIGNALS[i] == sig && handler_installed[i]) {
            sigaction(sig, &previous_actions[i], nullptr);
            handler_installed[i] = false;
        }
    }
    // The signal is blocked while its handler runs; it is delivered again,
    // with the action the process had before, as soon as this returns.
    raise(sig);
    errno = saved_errno;
}

// Blocks the three signals for the lifetime of the object, so a handler
// never sees a name half written.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : CLEANUP_SIGNALS) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t old_;
};

// A name that does not fit, or one more than TEMP_FILES_AT_ONCE, is not
// registered: that file is still written and replaced as any other, only a
// signal would leave it behind.
void register_temp_name(const std::string& path) {
    if (path.size() >= PATH_MAX) return; // longer than any path the system takes
    SignalsBlocked blocked;
    std::size_t k = 0;
    while (k < TEMP_FILES_AT_ONCE && name_registered[k]) ++k;
    if (k == TEMP_FILES_AT_ONCE) return;
    std::memcpy(registered_names[k], path.c_str(), path.size() + 1);
    name_registered[k] = true;
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
        if (handler_installed[i]) continue;
        struct sigaction now {};
        if (sigaction(CLEANUP_SIGNALS[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        struct sigaction ours {};
        ours.sa_handler = remove_temp_and_resend;
        sigemptyset(&ours.sa_mask);
        for (int sig : CLEANUP_SIGNALS) sigaddset(&ours.sa_mask, sig);
        if (sigaction(CLEANUP_SIGNALS[i], &ours, &previous_actions[i]) == 0)
            handler_installed[i] = true;
    }
}

// Forgets the name `path`; once no name is left the signals get back the
// actions they had.
void unregister_temp_name(const std::string& path) {
    SignalsBlocked blocked;
    bool any_left = false;
    for (std::size_t k = 0; k < TEMP_FILES_AT_ONCE; ++k) {
        if (name_registered[k] && path == registered_names[k]) name_registered[k] = false;
        any_left = any_left || name_registered[k];
    }
    if (any_left) return;
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
        if (handler_installed[i]) sigaction(CLEANUP_SIGNALS[i], &previous_actions[i], nullptr);
        handler_installed[i] = false;
    }
}

// A write past the file size limit (ulimit -f) raises SIGXFSZ, which ends
// the process before the failed write can be reported and the temporary
// file removed. Ignored, the write fails with EFBIG instead and takes the
// ordinary error path. A program that handles the signal itself keeps it.
void ignore_file_size_signal() {
    struct sigaction now {};
    if (sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
        signal(SIGXFSZ, SIG_IGN);
    }
}

// A short name of its own for a temporary file in `folder`.
std::string temp_name_in(const std::string& folder, std::uint32_t serial) {
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = ".qtmp-";
    for (int i = 0; i < 6; ++i) {
        name += DIGITS[serial % 36];
        serial /= 36;
    }
    return folder + "/" + name;
}

std::uint32_t random_serial() {
    static std::minstd_rand rng(static_cast<std::uint32_t>(std::random_device{}()) ^
                                static_cast<std::uint32_t>(getpid()));
    return static_cast<std::uint32_t>(rng());
}

// Gives the unnamed file a short name in `folder`. linkat needs either the
// right to link any open file (AT_EMPTY_PATH, root) or /proc.
bool link_unnamed(TempFile& temp, const std::string& folder) {
    const std::string proc = "/proc/self/fd/" + std::to_string(temp.handle);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temp_name_in(folder, random_serial());
        SignalsBlocked blocked; // a signal waits until the new name is registered
        int r = linkat(temp.handle, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (r != 0 && errno != EEXIST)
            r = linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (r == 0) {
            register_temp_name(name);
            temp.path = name;
            temp.named = true;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// Sets the mode, owner and group the new file keeps from the old one.
void take_over_attributes(int fd, const OutputTarget& target) {
    struct stat old {};
    if (target.exists && stat(target.path.c_str(), &old) == 0) {
        // Root may give the file its old owner; anyone may give it a group
        // they belong to. Where neither is allowed the file is the saver's.
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        }
        fchmod(fd, old.st_mode & 07777); // after fchown, which clears set-id bits
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
}

} // namespace

std::FILE* os_fopen(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool os_is_absolute_path(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

std::string os_resolve_path(const std::string& path) {
    const std::string real = real_path(path);
    return real.empty() ? path : real;
}

FileIdentity os_identity(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return identity_of(st);
}

namespace {

// An input of the descriptor `fd`, examined: a regular file with its size
// becomes the stream; anything else is closed, unless `any` (standard
// input) takes it as a stream of no size.
InputFile input_of(int fd, bool any) {
    InputFile in;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        in.cause = errno;
        close(fd);
        return in;
    }
    in.kind = kind_of(st.st_mode);
    in.identity = identity_of(st);
    in.stream = in.kind != FileKind::regular;
    if (in.stream && !any) {
        close(fd);
        return in;
    }
    if (!in.stream) in.size = static_cast<std::uint64_t>(st.st_size);
    in.file.reset(fdopen(fd, "rb"));
    if (!in.file) {
        in.cause = errno;
        close(fd);
    }
    return in;
}

} // namespace

InputFile os_open_input(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        InputFile in;
        in.cause = errno;
        return in;
    }
    // Reads of a regular file never block; the flag only mattered for the
    // open, but blocking reads are what stdio expects.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    InputFile in = input_of(fd, false);
    in.stream = false;
    return in;
}

InputFile os_open_standard_input() {
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        InputFile in;
        in.cause = errno;
        return in;
    }
    return input_of(fd, true);
}

bool os_output_descriptor(const std::string& path, int& fd) {
    std::string_view p = path;
    long n = -1;
    if (p == "/dev/stdout") {
        n = STDOUT_FILENO;
    } else if (p == "/dev/stderr") {
        n = STDERR_FILENO;
    } else {
        for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
            if (!p.starts_with(prefix)) continue;
            const std::string_view digits = p.substr(prefix.size());
            if (digits.empty() || digits.size() > 9 ||
                digits.find_first_not_of("0123456789") != std::string_view::npos)
                return false;
            n = std::strtol(std::string(digits).c_str(), nullptr, 10);
        }
    }
    if (n < 0) return false;
    const int flags = fcntl(static_cast<int>(n), F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) return false;
    fd = static_cast<int>(n);
    return true;
}

FilePtr os_stream_on_descriptor(int fd) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    FilePtr f(fdopen(copy, "wb"));
    if (!f) {
        const int cause = errno;
        close(copy);
        errno = cause;
    }
    return f;
}

OutputTarget os_examine_target(const std::string& requested) {
    OutputTarget t;
    // Follow links by hand, so a dangling one leads to the file it names.
    std::string path = requested;
    struct stat st {};
    int links = 0;
    while (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (++links > 40) {
            t.path = requested;
            t.cause = ELOOP;
            return t;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            t.path = requested;
            t.cause = n < 0 ? errno : ENAMETOOLONG;
            return t;
        }
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : folder_of(path) + "/" + target;
    }
    // The folder resolved, so the temporary file and the rename work in the
    // folder the file is really in.
    const std::string folder = real_path(folder_of(path));
    t.path = folder.empty() ? path : (folder == "/" ? "/" : folder + "/") + name_of(path);

    if (stat(t.path.c_str(), &st) != 0) {
        if (errno != ENOENT) t.cause = errno;
        return t;
    }
    t.exists = true;
    t.kind = kind_of(st.st_mode);
    t.identity = identity_of(st);
    t.writable = t.kind == FileKind::regular && may_replace(t.path, st);
    return t;
}

bool os_create_temp(const OutputTarget& target, TempFile& temp) {
    ignore_file_size_signal();
    temp.stream.reset(); // before the buffer it may write from
    temp = TempFile{};
    const std::string folder = folder_of(target.path);

    int fd = -1;
#if defined(O_TMPFILE)
    // An unnamed file in the folder, linked in at the end: a process killed
    // while writing leaves nothing. Not every file system has it (EOPNOTSUPP,
    // EISDIR on old kernels); then a named file serves.
    if (os_unnamed_temp_allowed()) {
        fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && (errno == ENOENT || errno == EACCES || errno == ENOTDIR || errno == EROFS ||
                       errno == ENOSPC || errno == EDQUOT)) {
            return false; // a named file would fail the same way
        }
        // Linking it in needs the right to link any open file (root) or /proc.
        if (fd >= 0 && geteuid() != 0 &&
            access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
            close(fd);
            fd = -1;
        }
        temp.named = fd < 0;
    }
#endif
    if (fd < 0) {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            const std::string name = temp_name_in(folder, random_serial());
            {
                SignalsBlocked blocked; // no signal between creating and registering
                fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    register_temp_name(name);
                    temp.path = name;
                }
            }
            if (fd < 0 && errno != EEXIST) return false;
        }
        if (fd < 0) return false;
    }
    take_over_attributes(fd, target);
    temp.handle = fd;
    temp.stream.reset(fdopen(fd, "wb"));
    if (!temp.stream) {
        const int cause = errno;
        close(fd);
        temp.handle = -1;
        os_discard_temp(temp);
        errno = cause;
        return false;
    }
    // Written in pieces of TEMP_WRITE_BUFFER bytes rather than the C
    // library's 4 KiB: an export of 5,000 records is then 13 writes instead
    // of 193, about a tenth of the command's time. Without the memory the
    // default buffer serves.
    temp.buffer.reset(new (std::nothrow) char[TEMP_WRITE_BUFFER]);
    if (temp.buffer) setvbuf(temp.stream.get(), temp.buffer.get(), _IOFBF, TEMP_WRITE_BUFFER);
    return true;
}

bool os_commit(int handle) {
    return fsync(handle) == 0;
}

bool os_replace(TempFile& temp, const OutputTarget& target, bool& moved) {
    moved = false;
    const std::string folder = folder_of(target.path);
    if (!temp.named && !link_unnamed(temp, folder)) return false;
    std::FILE* stream = temp.stream.release();
    temp.handle = -1;
    if (std::fclose(stream) != 0) return false;
    if (std::rename(temp.path.c_str(), target.path.c_str()) != 0) return false;
    unregister_temp_name(temp.path);
    temp.path.clear();
    moved = true;
    // The rename is only durable once the folder is on the disk too.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool synced = fsync(dir) == 0 || errno == EINVAL; // some file systems cannot
    const int cause = errno;
    close(dir);
    errno = cause;
    return synced;
}

void os_discard_temp(TempFile& temp) {
    const int cause = errno;
    temp.stream.reset();
    temp.handle = -1;
    if (!temp.path.empty()) {
        unlink(temp.path.c_str());
        unregister_temp_name(temp.path);
        temp.path.clear();
    }
    errno = cause;
}

void os_binary_stdout() {}

bool os_write_text(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

void os_attach_console() {}

std::string os_executable_path() {
    // Linux names the executable, links resolved, in /proc/self/exe; the
    // link's length is unknown in advance, so the buffer grows until it fits.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return std::string();
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        if (path.size() >= 65536) return std::string();
        path.resize(path.size() * 2);
    }
}

std::string os_user_config_folder(std::string* ignored) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (ignored != nullptr) ignored->clear();
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    if (ignored != nullptr && xdg != nullptr && xdg[0] != '\0') *ignored = xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
    return {};
}

bool os_move_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool os_is_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool os_make_folders(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (!part.empty() && !os_is_folder(part) && mkdir(part.c_str(), 0700) != 0 &&
            !os_is_folder(part))
            return false;
        if (at == std::string::npos) break;
    }
    return os_is_folder(path);
}

} // namespace quorbel
