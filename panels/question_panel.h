// The Question panel: the strip across the top of the main window with which
// the user steps through the 58 catalogue questions, picks the one answer
// whose respondents the map shows, and switches between the map and the
// question's chart pictures.
//
// Owns QUESTION_PANEL_TEMPLATE (read-only data) and no other state. It
// writes current_question and, through set_answer_filter, the question part
// of selection_filter (tally/tally.h), rebuilding the scene after each
// change as the Demographics panel does; it writes view_state.display_mode
// (scene/view_state.h) and has the chart loaded through load_chart. The
// panel's controls always show that state: the current question's text,
// its answers with the one in the filter selected, and the display mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "winsys/winsys.h"

namespace quorbel {

// Control ids of dialog 103.
inline constexpr int IDC_QUESTION_LABEL = 1020;
inline constexpr int IDC_ANSWER_LABEL = 1021;
inline constexpr int IDC_DISPLAY_LABEL = 1022;
inline constexpr int IDC_PREVIOUS_QUESTION = 1027; // "<"
inline constexpr int IDC_NEXT_QUESTION = 1028;     // ">"
inline constexpr int IDC_ANSWER = 1030;            // the current question's answers
inline constexpr int IDC_DISPLAY = 1031;           // item index = display_mode
inline constexpr int IDC_QUESTION_TEXT = 1033;     // the current question's text

inline constexpr int QUESTION_PANEL_ID = 103;

// The Display combo's items; item i is display_mode i.
inline constexpr std::array<const char*, 4> DISPLAY_ITEMS{"Map", "Chart #1", "Chart #2",
                                                          "Chart #3"};

extern const DialogTemplate QUESTION_PANEL_TEMPLATE;

// The template's numbers are the panel's own, every one of them shown as it
// stands on GTK too (with its 8-point face a dialog unit is 2 pixels across
// and 17/8 down): the longest question, Q2, is 745 pixels wide on one line
// of 1033's 814, so the text is set as it is, never broken. Two things the
// toolkit draws differently, without a number changed:
//   - a closed combo box is as high as GTK makes it, 34 pixels (16 units),
//     not 12 units, so the two combos reach down to unit 40 of 43 and their
//     labels sit at their top edge;
//   - GTK draws no button lower than 26 pixels, so "<" and ">" (12 units,
//     25 pixels) come out one pixel taller; their width is theirs.

// Dialog procedure: WM_INITDIALOG runs init_question_panel; IDCANCEL (Esc,
// close box) hides the panel and changes nothing else; other commands go to
// question_panel_command. A character typed on one of its controls (but
// Space) opens the Find Question box with it (panels/find_question.h), so
// the catalogue is searched from the panel by typing.
bool question_panel_proc(Window panel, unsigned message, WParam wparam, LParam lparam);

// Shows the current question with its first answer selected (which sets the
// filter, recounts and draws), fills the Display combo and puts the focus on
// it. Run once, on WM_INITDIALOG.
void init_question_panel(Window panel);

// Shows current_question's text and answers, selects its first answer,
// filters on it (recount and redraw) and loads the chart of the unchanged
// display mode. Works on a hidden panel as well and does not show it.
void show_question(Window panel);

// Selects answer slot `slot` of current_question in the Answer combo and
// filters on it (recount and redraw), as picking it does; a slot the
// question does not have changes nothing. For Saved Question, after
// show_question.
void select_answer(Window panel, std::size_t slot);

// The Answer combo lists the question's answers (item s is answer slot s)
// and after them the answer groups offered for it (survey/answer_groups.h).
// The codes item `index` of question `row`'s combo stands for: one for an
// answer, several for a group; none for an index it does not have.
std::vector<std::uint16_t> answer_item_codes(std::size_t row, int index);
// The item of question `row`'s combo that stands for exactly `codes`, or -1.
int answer_item_of(std::size_t row, std::span<const std::uint16_t> codes);

// Selects the item that stands for `codes` (an answer or a group) and
// filters on it, as picking it does; false, and nothing changed, when no
// item of current_question stands for them. For Saved Question.
bool select_answer_codes(Window panel, std::span<const std::uint16_t> codes);

// The panel's control notifications: "<" and ">" clicks step through the
// catalogue with wrap-around, an Answer pick filters on that answer (or
// group), a
// Display pick sets display_mode and loads the chart. Other notifications
// of these controls do nothing; true for every id of those four controls,
// false for any other id.
bool question_panel_command(Window panel, WParam wparam);

} // namespace quorbel
