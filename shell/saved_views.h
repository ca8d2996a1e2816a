// Saved views and the session: Save Location, Save Question and Save
// Demographics keep the camera, the question with its answer and the
// fifteen demographic criteria in the settings file (shell/settings.h), and
// Saved Location, Saved Question and Saved Demographics bring them back, in
// this run or a later one. The main window's size and place, the panels'
// layout and the choosers' folder are kept when the program ends and given
// back when it starts.
//
// Owns no state of its own: it reads and writes `settings`, view_state's
// camera, current_question and selection_filter, and the window system's
// placement and layout; the panels show what it restores.
#pragma once

#include "winsys/winsys.h"

namespace quorbel {

// The main window's smallest outer size: the panels scroll inside it, so
// every control can still be reached, and the drawing area keeps a useful
// part of the window.
inline constexpr int MIN_WINDOW_WIDTH = 640;
inline constexpr int MIN_WINDOW_HEIGHT = 480;

// Each writes its part of the settings file at once. A "Saved" command
// with nothing saved yet changes nothing (the caller redraws as before).
void save_location();
void saved_location(); // the caller redraws
void save_question();
void saved_question(); // draws: the panel shows the question and filters on the answer
void save_demographics();
void saved_demographics(); // recounts; the caller redraws

// At start-up, before the main window is shown: the settings file is read,
// its reliability thresholds put in force (base_thresholds), the minimum
// size set and the kept size and place given back.
void restore_session_window(Window main);
// Once the panels exist: their layout and the choosers' folder.
void restore_session_layout(Window main);
// When the program ends (Quit, the close box), while the panels still
// exist: the window's place, the layout and the folder go into the
// settings file.
void keep_session();

} // namespace quorbel
