// User settings: what the viewer keeps between runs, in one text file in
// the user's configuration folder ($XDG_CONFIG_HOME/quorbel/settings, or
// ~/.config/quorbel/settings; %APPDATA%\Quorbel\settings.ini on Windows):
// the saved location, question and demographic criteria, the main window's
// size and place, the panels' layout, the folder the file choosers open in,
// the recent files and the reliability thresholds of the figures
// (small_base and min_base, which only the file sets).
//
// Owns `settings`, the process-wide copy of that file. load_settings (at
// start-up) fills it; the Save Location, Save Question and Save
// Demographics commands and the end of the run change it and write it
// back whole. A missing or damaged file is ignored with one line on
// standard error and the viewer starts with the defaults; nothing of a
// damaged file is taken, so no value out of its range reaches the program.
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
// folder.
std::string settings_path();

// The settings as the file holds them, and back. A criterion is written as
// its code, or a group as its codes apart by commas ("question=3 1,2",
// "demographics=4,5 0 ..."), which the viewer before groups read as no
// number: such a file is refused there whole, not misread. parse_settings takes the
// whole text or nothing: false, `out` untouched and `error` saying where
// and why, for any line that is not a comment, a blank line or a known key
// with a valid value ("line 3: location: pitch 95 is outside -90 to 90").
// Keys it does not know are passed over, for files of a later version.
std::string format_settings(const Settings& s);
bool parse_settings(std::string_view text, Settings& out, std::string& error);

// Reads the settings file into `settings`. A missing, unreadable or damaged
// file leaves the defaults (no saved views) and prints one line naming the
// file and the cause on standard error; false then.
bool load_settings();

// Writes `settings` to the settings file atomically, creating its folder;
// on failure one line on standard error and false. The old file is then as
// it was.
bool save_settings();

} // namespace quorbel
