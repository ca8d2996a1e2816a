// The syntax file that PSPP and SPSS run as it is to read the CSV export
// with its data dictionary (survey/dictionary.h): every column typed, the
// variable labels, the value labels, the user-missing codes, the computed
// lottery district and the measurement levels.
//
// The text keeps to what both programs read in either of their syntax
// modes: every command starts in the first column and ends with a period,
// continuation lines are indented, no line is longer than
// SYNTAX_LINE_MAX bytes (a text longer than a line is cut into quoted
// pieces joined by "+"), texts are quoted in apostrophes with every
// apostrophe doubled. It is UTF-8 and says so twice: a byte-order mark,
// which PSPP and SPSS (in its Unicode mode, the default since version 21)
// take as UTF-8, and SPSS's own first line "* Encoding: UTF-8.".
//
// Owns no state.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "survey/dictionary.h"
#include "survey/file_io.h"

namespace quorbel {

// SPSS reads lines of up to 256 bytes and cuts longer ones in files it
// includes; 80 keeps every line readable in any editor and far inside that.
inline constexpr std::size_t SYNTAX_LINE_MAX = 80;

// The extension of a syntax file, which both programs open with a double
// click.
inline constexpr const char* SYNTAX_FILE_EXTENSION = ".sps";

// `text` as the syntax's quoted text: in apostrophes, every apostrophe
// doubled, cut between characters (preferably after a space) into pieces
// of which the first takes at most `first_room` bytes and every other at
// most `room`, quotes included; the caller joins them with "+". A room too
// small for one character quoted still takes one.
std::vector<std::string> quoted_pieces(std::string_view text, std::size_t first_room,
                                       std::size_t room);

// The syntax file of dictionary `d` for the CSV file at `csv_path`, which is
// written into it as given, so it should name the file whatever the folder
// the program runs in: an absolute path. Nothing when the dictionary
// breaks one of the packages' rules (check_dictionary), with `error` saying
// which.
std::optional<std::string> spss_syntax(const DataDictionary& d, std::string_view csv_path,
                                       std::string* error = nullptr);

// The record store's CSV export at `csv_path` with its labels: the syntax
// file at `syntax_path` (none when it is empty), naming the CSV by its
// absolute path, and any `more` files (the system file), all landing
// together or none of them (write_files_atomically). An error text naming
// the file that failed (and, in the rare case of a failed rename, those
// already written), or nothing when every file is written.
std::optional<std::string> export_with_labels(const std::string& csv_path,
                                              const std::string& syntax_path,
                                              std::span<const FileToWrite> more = {});

// The syntax file's name beside a CSV file: its ".csv" (in any letter
// case) replaced by ".sps", or ".sps" added.
std::string syntax_path_beside(const std::string& csv_path);

} // namespace quorbel
