// The viewer's command line: `quorbel [FILE]` opens the record file FILE
// once the program has started, loaded as File > Load Data.. loads a chosen
// one (this is how a desktop opens a record file that is double-clicked);
// `quorbel --version` and `quorbel --help` print and end. Anything else is
// refused before any window opens.
//
// Owns no state.
#pragma once

#include <span>
#include <string>

namespace quorbel {

inline constexpr const char* VIEWER_USAGE = "usage: quorbel [FILE.lto]\n"
                                            "       quorbel --version\n"
                                            "       quorbel --help\n";

// Exit status of a refused command line, as the command-line tool's.
inline constexpr int EXIT_BAD_COMMAND_LINE = 2;

enum class StartAction {
    run,     // start, and load `file` if there is one
    version, // print the version and end
    help,    // print the usage and end
    refuse,  // print `error` and the usage on standard error and end
};

struct StartOptions {
    StartAction action = StartAction::run;
    std::string file;  // the record file to load once started; empty for none
    std::string error; // why the command line was refused
};

// Reads the arguments after the program's name. "--" ends the options, so
// a file whose name starts with '-' can be named after it; a lone "-" is a
// file name.
StartOptions parse_command_line(std::span<const std::string> args);

// What a refused, --version or --help command line prints before the
// program ends, and the exit status; false for a command line that runs.
bool finish_early(const StartOptions& options, int& exit_code);

} // namespace quorbel
