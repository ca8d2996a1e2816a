// The Find Question box: a text box where typing narrows the list of the 58
// catalogue questions to those whose text (or one of whose answers) holds
// every word typed, as it is typed; Enter or a double click goes to the
// chosen question (first in the list unless another is chosen) in the
// Question panel, with the answer that matched when the words were found in
// an answer. Opened by Question > Find Question.. and by typing in the
// Question panel; a pop-up owned by the main window, hidden again once it
// has gone to a question, by Esc, Close or its close box.
//
// Owns FIND_QUESTION_TEMPLATE (read-only data) and `find_question_state`:
// the box's window (made on first opening, kept until Quit), the Question
// panel it goes to and the matches its list shows. open_find_question and
// the box's own procedure write it; quit_program destroys the box and
// forget_find_question clears the state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "survey/catalogue.h"
#include "winsys/winsys.h"

namespace quorbel {

inline constexpr int FIND_QUESTION_ID = 110;
inline constexpr int IDC_FIND_LABEL = 1100;
inline constexpr int IDC_FIND_TEXT = 1101;  // what the user types
inline constexpr int IDC_FIND_LIST = 1102;  // the questions found
inline constexpr int IDC_FIND_COUNT = 1103; // how many of them
inline constexpr int IDC_FIND_GO = IDOK;    // "Go to", the default button
inline constexpr int IDC_FIND_CLOSE = IDCANCEL;

extern const DialogTemplate FIND_QUESTION_TEMPLATE;

struct FindQuestionState {
    Window box = nullptr;
    Window question_panel = nullptr;   // where a choice goes; null: the filter alone
    std::vector<CatalogueMatch> shown; // the list's items, in order
};
extern FindQuestionState find_question_state;

// A list item: the question's text, and the answer that matched after it
// ("Q13: ... tickets?  (answer: 500 or more)").
std::string find_item_text(const CatalogueMatch& match);

// The line under the list: "12 of 58 questions", or that none has the words.
std::string find_count_text(std::size_t found);

// Shows the box (making it the first time) over the main window with
// `typed` as its text and the questions it finds, the first of them chosen,
// and puts the focus on the text, the caret after what is there. A choice
// goes to `question_panel`.
void open_find_question(Window question_panel, std::string_view typed);

// Goes to match `match`: current_question, the Question panel's question
// and the answer that matched (its first answer when the text matched),
// which recounts and draws. Without a panel the filter is set and the scene
// rebuilt all the same.
void go_to_match(Window question_panel, const CatalogueMatch& match);

// Dialog procedure: EN_CHANGE of the text lists anew; IDOK (Enter, "Go
// to") and a double click go to the chosen question and hide the box;
// IDCANCEL hides it; a character typed on the list is added to the text.
bool find_question_proc(Window box, unsigned message, WParam wparam, LParam lparam);

// Drops the state (the window is the window system's to drop): for the
// reset of the program's state.
void forget_find_question();

} // namespace quorbel
