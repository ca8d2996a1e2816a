/*
 * Turns the program's arguments into one StartOptions, then prints and ends for everything but a
 * normal start. parse_command_line prints nothing: it keeps the first action and the first error
 * it meets and settles between them after its loop. finish_early acts on the result and sets the
 * exit status only when it returns true.
 */
#include "shell/command_line.h"

#include <cstdio>
#include <string_view>

#include "os/os_file.h"

namespace quorbel {

StartOptions parse_command_line(std::span<const std::string> args) {
    StartOptions out;
    bool options_end = false;
    int files = 0;
    for (const std::string& arg : args) {
        if (!options_end && arg == "--") {
            // From here on even "--help" is taken as a file name.
            options_end = true;
        } else if (!options_end && (arg == "--version" || arg == "--help")) {
            // The first of them wins, whatever else is there, as is usual.
            if (out.action == StartAction::run) {
                out.action = arg == "--version" ? StartAction::version : StartAction::help;
            }
        } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
            if (out.error.empty()) out.error = "unknown option " + arg;
        } else if (arg.empty()) {
            if (out.error.empty()) out.error = "an empty file name";
        } else if (++files == 1) {
            out.file = arg;
        } else if (out.error.empty()) {
            out.error = "only one record file can be opened at a time";
        }
    }
    // A request for the version or help outranks an error: "--bad --help" prints the help and
    // exits with 0.
    if (out.action == StartAction::run && !out.error.empty()) out.action = StartAction::refuse;
    if (out.action != StartAction::run) out.file.clear();
    return out;
}

bool finish_early(const StartOptions& options, int& exit_code) {
    switch (options.action) {
    case StartAction::run:
        return false;
    case StartAction::version:
        os_attach_console();
        os_write_text(stdout, "quorbel " QUORBEL_VERSION "\n");
        std::fflush(stdout);
        exit_code = 0;
        return true;
    case StartAction::help:
        os_attach_console();
        os_write_text(stdout, VIEWER_USAGE);
        std::fflush(stdout);
        exit_code = 0;
        return true;
    case StartAction::refuse:
        os_attach_console();
        os_write_text(stderr, "quorbel: " + options.error + "\n" + VIEWER_USAGE);
        exit_code = EXIT_BAD_COMMAND_LINE;
        return true;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

} // namespace quorbel
