// The test trace of winsys/winsys.h: the one file every program that links
// the window-system interface writes its trace lines to.
//
// Owns that file, opened from QUORBEL_TRACE at the first question whether
// the program traces and kept open for the whole run; only
// core::set_trace_file replaces it (tests).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "winsys/core.h"
#include "winsys/winsys.h"

namespace quorbel {
namespace {

struct TraceSink {
    bool environment_read = false;
    std::ofstream out;
};

bool open_trace(TraceSink& sink, const std::filesystem::path& path) {
    sink.out.close();
    sink.out.clear();
    if (path.empty()) return true;
    // Binary: a line ends in a bare line feed on Windows too, as the
    // scripts that read it expect.
    sink.out.open(path, std::ios::out | std::ios::app | std::ios::binary);
    if (sink.out.is_open()) return true;
    const std::u8string shown = path.u8string();
    std::fprintf(stderr, "quorbel: can't open the trace file %s; running without a trace\n",
                 reinterpret_cast<const char*>(shown.c_str()));
    return false;
}

TraceSink& trace_sink() {
    static TraceSink sink;
    if (!sink.environment_read) {
        sink.environment_read = true;
#ifdef _WIN32
        // The wide form, so that a path with any letters arrives whole.
        const wchar_t* named = _wgetenv(L"QUORBEL_TRACE");
#else
        const char* named = std::getenv("QUORBEL_TRACE");
#endif
        if (named != nullptr && *named != 0) open_trace(sink, std::filesystem::path(named));
    }
    return sink;
}

} // namespace

namespace core {

bool set_trace_file(const std::string& path) {
    TraceSink& sink = trace_sink();
    return open_trace(sink, std::filesystem::path(std::u8string(path.begin(), path.end())));
}

} // namespace core

bool ws_tracing() {
    return trace_sink().out.is_open();
}

void ws_trace(std::string_view line) {
    std::ofstream& out = trace_sink().out;
    if (!out.is_open()) return;
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.put('\n');
    out.flush();
}

std::string ws_trace_text(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                constexpr char HEX[] = "0123456789abcdef";
                quoted += "\\x";
                quoted += HEX[byte >> 4];
                quoted += HEX[byte & 0xFu];
            } else {
                quoted += c;
            }
        }
    }
    return quoted + '"';
}

} // namespace quorbel
