// quorbel-cli: the command-line companion of the viewer. Each subcommand
// lives in a file of its own and registers itself here, with the table of
// its arguments (cli/options.h).
//
// Owns the table of subcommands, filled before main runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "survey/csv_export.h"
#include "survey/file_io.h"
#include "survey/record.h"

namespace quorbel::cli {

// Exit status of every failure: bad arguments, unreadable or unwritable
// files, data that does not fit.
inline constexpr int EXIT_FAILED = 2;

struct Command {
    std::string_view name;
    std::string usage;        // the arguments, shown in the help text
    std::string_view summary; // one line
    int (*run)(std::span<const std::string_view> args);
};

// The command of `syntax`, with the usage line made from its table.
template <class Options>
Command command_of(const CommandSyntax<Options>& syntax, std::string_view summary,
                   int (*run)(std::span<const std::string_view> args)) {
    return {syntax.command, usage_text(syntax), summary, run};
}

void register_command(const Command& command);
const std::vector<Command>& commands();

struct Registrar {
    explicit Registrar(const Command& command) { register_command(command); }
};

// Prints "quorbel-cli: <message>" on stderr and returns EXIT_FAILED.
int fail(std::string_view message);
// Prints "quorbel-cli: warning: <message>" on stderr; false when it could
// not be written.
bool warn(std::string_view message);

// Loads the record file into the store. A file whose records hold codes no
// survey answer has loads, with one warning line on stderr saying how many
// (and, when more than half could not have been written by the program,
// that it may be no record file).
// False after the error line when the file is refused (or the warning
// cannot be written).
bool load_records_or_fail(const std::string& path);

// False after an error line when `output` is the very file `input` names.
// Standard input or output ("-") is no file of a name to compare.
bool check_distinct_or_fail(const std::string& input, const std::string& output);

// How a command ends once it has written `path`: 0 when it is written; 0
// too after a warning line when the file is written whole but its folder
// could not be committed to the disk (a folder the user may write but not
// read); otherwise the error line (see fail) and EXIT_FAILED.
int written_or_fail(const FileStatus& status, const std::string& path);

// A text as one RFC 4180 field (survey/csv_export.h).
using quorbel::csv_field;

// Writes the bytes of an encoded PNG picture to `path` through a temporary
// file beside it, or fails (see fail) when `encoded` is false or the file
// cannot be written whole; returns 0 or EXIT_FAILED.
int write_png_file(const std::string& path, bool encoded, const std::vector<std::uint8_t>& png);

} // namespace quorbel::cli
