// File > Recent Files: the record and CSV files the store was last loaded
// from, imported from or saved to, most recent first, at most
// RECENT_FILES_KEPT of them, kept in the settings file so a later run
// offers them too.
//
// Owns no state of its own: the list is `settings.recent_files`
// (shell/settings.h). remember_recent_file and forget_recent_file change it
// and write the settings file at once; the menu's submenu is filled from
// it.
#pragma once

#include <cstddef>
#include <string>

#include "winsys/winsys.h"

namespace quorbel {

// `path` goes to the top of the list (from wherever it stood); the oldest
// file drops off a full list. The submenu shows the new list.
void remember_recent_file(const std::string& path);
// `path` leaves the list (a file that could not be opened).
void forget_recent_file(const std::string& path);

// The item of file `index` (0 the most recent): its number and the path,
// shortened at the front to RECENT_FILE_TEXT_MAX characters with the file's
// own name kept whole ("2 .../samples/survey.lto"); an "&" shows as it is.
inline constexpr std::size_t RECENT_FILE_TEXT_MAX = 60;
std::string recent_file_item_text(std::size_t index, const std::string& path);

// The submenu's `fill`: an item per file, commands CMD_RECENT_FILE_1 on,
// or one greyed "No recent files" when there are none.
void fill_recent_files(Menu popup);

} // namespace quorbel
