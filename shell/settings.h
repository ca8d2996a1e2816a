// User settings: what the viewer keeps between runs, in one text file in
// the user's configuration folder ($XDG_CONFIG_HOME/quorbel/settings, or
// ~/.config/quorbel/settings; %APPDATA%\Quorbel\settings.ini on Windows):
// the saved location, question and demographic criteria, the main window's
// size and place, the panels' layout, the folder the file choosers open in,
// the recent files and the reliability thresholds of the figures
// (small_base and min_base, which only the file sets).
//
// Owns `settings`, the process-wide copy of that file, and
// `settings_trouble`, what was wrong with the file when it was read.
// load_settings (at start-up) fills both; the Save Location, Save Question
// and Save Demographics commands and the end of the run change `settings`
// and write it back whole. A missing file is told with one line on standard
// error and the viewer starts with the defaults. In a damaged file each bad
// line costs only itself: every good value is taken, no value out of its
// range reaches the program, the bad lines are told in one line on
// standard error and once in the window, and the file is kept beside as
// settings.bad before the viewer first writes over it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/view_state.h"
#include "survey/demographics.h"
#include "tally/stats.h"
#include "winsys/winsys.h"

namespace quorbel {

// The camera of Save Location: distance, angles and the point looked at.
struct SavedLocation {
    float zoom_distance;
    float pitch;
    float yaw;
    Vec3 view_target;
};

// The question of Save Question (0 to 57) and the codes of its chosen
// answer: one answer's code, or the codes of one of the answer groups
// offered for the question (survey/answer_groups.h), rising.
struct SavedQuestion {
    std::uint8_t question;
    std::vector<std::uint16_t> codes;
};

// The fifteen criteria of Save Demographics, in DEMOGRAPHIC_ANSWERS order:
// none for "All", one of the field's answer codes, or the codes of a group
// offered for the field.
using SavedDemographics = std::array<std::vector<std::uint16_t>, DEMOGRAPHIC_ANSWERS.size()>;

struct Settings {
    std::optional<SavedLocation> location;
    std::optional<SavedQuestion> question;
    std::optional<SavedDemographics> demographics;
    std::optional<WindowPlacement> window;
    std::string panel_layout;  // the window system's own text; empty for none
    std::string dialog_folder; // where the next file chooser opens; empty for none
    // File > Recent Files, most recent first: at most RECENT_FILES_KEPT
    // paths, none empty, none twice.
    std::vector<std::string> recent_files;
    // The reliability thresholds of tally/figures.h; unset keeps the
    // defaults. Written back as read.
    std::optional<std::uint32_t> small_base;
    std::optional<std::uint32_t> min_base;
};

// The thresholds the settings ask for, each default where unset.
BaseThresholds thresholds_of(const Settings& s);

extern Settings settings;

// A file larger than this, or with a longer line, is damaged: the viewer
// writes a few hundred bytes.
inline constexpr std::size_t SETTINGS_FILE_MAX = 256 * 1024;
// The limits a saved value must keep to be taken, beyond those of the
// camera controller: a saved window is at most this large and lies within
// this many pixels of the origin; a saved view target lies within the map.
inline constexpr int SETTINGS_WINDOW_MAX = 32767;
inline constexpr float SETTINGS_MAX_ZOOM_DISTANCE = 1.0e6f;

// The settings file's path, or empty when the user has no configuration
// folder. `ignored_folder`, when given, receives a configuration folder the
// environment names but that is not taken (a relative XDG_CONFIG_HOME), or
// is cleared.
std::string settings_path(std::string* ignored_folder = nullptr);

// The settings as the file holds them, and back. A criterion is written as
// its code, or a group as its codes apart by commas ("question=3 1,2",
// "demographics=4,5 0 ..."). format_settings writes
// every value within the limits the reader takes (a camera moved past them
// is saved at the limit), so what it writes reads back whole.
// parse_settings sets `out` to the defaults with every good line's value
// and puts one text in `problems` for each line that is not a comment, a
// blank line, a key of a later version or a known key with a valid value
// ("line 3: location: pitch 95 is outside -90 to 90"; a key given again
// keeps its first good value), and for a file without its version line; true
// when there are none. A text larger than SETTINGS_FILE_MAX gives nothing
// but that problem.
std::string format_settings(const Settings& s);
bool parse_settings(std::string_view text, Settings& out, std::vector<std::string>& problems);

// What was wrong with the settings file as load_settings read it, and
// whether it must still be kept as settings.bad before it is written.
struct SettingsTrouble {
    std::vector<std::string> problems; // as parse_settings gives them, or why it can't be read
    bool keep_first = false;           // it is still to be kept beside before a write
    bool readable = true;              // `text` holds it whole; else it is moved aside
    std::string text;                  // the file as it was read
};
extern SettingsTrouble settings_trouble;

// The damaged file's copy: "settings.bad" beside the settings file.
std::string settings_bad_path();

// Reads the settings file into `settings`: the defaults and every good
// value it holds. A missing file prints one line naming it on standard
// error; a damaged or unreadable one one line naming it and what was wrong,
// and it is noted in `settings_trouble`. True for a file read without
// problems.
bool load_settings();

// The note the window shows once when the file had problems ("Settings
// file: 2 problems, the rest taken (line 3: ...); it is kept as
// .../settings.bad before it is written again"), or empty.
std::string settings_trouble_note();

// Writes `settings` to the settings file atomically, creating its folder;
// on failure one line on standard error and false. The old file is then as
// it was. A file that had problems is first kept as settings.bad (copied,
// or moved when it could not be read); when that fails nothing is written.
bool save_settings();

} // namespace quorbel
