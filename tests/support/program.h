// The whole program started on the headless window system, for tests of
// the shell, the panels and the view: the window system and the program's
// own state (shell/program_state.h) put back to their start, then the real
// start-up sequence.
//
// Owns nothing beyond the test's folder; one test at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "shell/main_window.h"
#include "survey/record.h"
#include "tests/support/test_files.h"
#include "winsys/winsys.h"

namespace quorbel::test {

// Drops every window and the rendering context of the headless window
// system, returns to the repository root and puts the program's own state
// back to its start (reset_program_state), with the user's configuration
// folder one of the test process's own, emptied (XDG_CONFIG_HOME; APPDATA
// on Windows).
void reset_program();

// Makes `folder` the user's configuration folder for the rest of the run.
void use_config_folder(const std::filesystem::path& folder);

// The repository root, where reset_program puts the working directory, as
// the system names it (on Windows with its drive and backslashes).
std::string start_folder();

// reset_program, then start_up(panels): the main window, the first frame,
// the menu, the file dialogs, the Info panel and the panels of `panels` (by
// default none), as the viewer starts.
void start_program(const PanelSet& panels = PanelSet{});

// A later run of the program: the window system and the program's own
// state put back to their start as reset_program does, but the user's
// configuration folder kept as the run before left it; then start_up.
void restart_program(const PanelSet& panels = PanelSet{});

// A fresh empty folder for the test's files, removed by the next call or at
// exit; its path has no trailing separator.
std::string temp_folder();

// A record of county `row` answering Q1 with `q1`.
RespondentRecord record_in(unsigned row, std::uint32_t q1);

// The client position under which the start view shows map point (x, y).
struct Point {
    int x, y;
};
Point screen_position(float map_x, float map_y);

} // namespace quorbel::test
