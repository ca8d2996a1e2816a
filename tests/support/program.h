// The whole program started on the headless window system, for tests of
// the shell, the panels and the view: every process-wide state of the
// program put back to its start value, then the real start-up sequence.
//
// Owns nothing beyond what it resets; one test at a time.
#pragma once

#include <cstdint>
#include <string>

#include "shell/main_window.h"
#include "survey/record.h"
#include "tests/support/test_files.h"
#include "winsys/winsys.h"

namespace quorbel::test {

// Puts the record store, the filter, the tally, the view state, the
// highlights and the panel set back to their start values, resets
// the headless window system and returns to the repository root.
void reset_program();

// reset_program, then start_up(panels): the main window, the first frame,
// the menu, the file dialogs, the Info panel and the panels of `panels` (by
// default none), as the viewer starts.
void start_program(const PanelSet& panels = PanelSet{});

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
