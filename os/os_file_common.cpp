// The file calls that read alike on every system: the text of a cause, the
// last steps of a temporary file, the choice of unnamed files and of the
// calls newer than Windows XP.
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "os/os_file.h"

namespace quorbel {

namespace {
bool unnamed_allowed = true;
bool after_xp_allowed = true;
} // namespace

void os_allow_calls_after_xp(bool allow) {
    after_xp_allowed = allow;
}

bool os_calls_after_xp_allowed() {
    return after_xp_allowed;
}

void os_allow_unnamed_temp(bool allow) {
    unnamed_allowed = allow;
}

bool os_unnamed_temp_allowed() {
    return unnamed_allowed;
}

bool os_print(std::FILE* stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return false;
    }
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<std::size_t>(n));
    return os_write_text(stream, text);
}

std::string os_error_text(int cause) {
    return std::strerror(cause);
}

bool os_finish_temp(TempFile& temp) {
    if (!temp.stream) {
        errno = EBADF;
        return false;
    }
    if (std::fflush(temp.stream.get()) != 0 || std::ferror(temp.stream.get()) != 0) {
        if (errno == 0) errno = EIO;
        return false;
    }
    return os_commit(temp.handle);
}

} // namespace quorbel
