#include "panels/find_question.h"

#include <cstdint>

#include "panels/question_panel.h"
#include "scene/scene.h"
#include "survey/limits.h"
#include "tally/tally.h"

namespace quorbel {

FindQuestionState find_question_state{};

namespace {

// A pop-up with a caption and a close box, like the About box.
constexpr std::uint32_t FIND_STYLE =
    WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT;

// Wide enough for the longest question text, Q2's 132 characters, on one
// line of the list.
// clang-format off
constexpr ControlTemplate FIND_CONTROLS[] = {
    {ControlKind::static_text, IDC_FIND_LABEL, "Find:",  {7, 9, 24, 8},      SS_LEFT},
    {ControlKind::edit,        IDC_FIND_TEXT,  "",       {34, 7, 399, 12},
     ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {ControlKind::list_box,    IDC_FIND_LIST,  "",       {7, 24, 426, 118},
     LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {ControlKind::static_text, IDC_FIND_COUNT, "",       {7, 150, 200, 8},   SS_LEFT},
    {ControlKind::push_button, IDC_FIND_GO,    "Go to",  {329, 147, 50, 14},
     BS_DEFPUSHBUTTON | WS_TABSTOP},
    {ControlKind::push_button, IDC_FIND_CLOSE, "Close",  {383, 147, 50, 14}, WS_TABSTOP},
};
// clang-format on

// The list for the text as it is now, the first question chosen.
void list_matches(Window box) {
    FindQuestionState& s = find_question_state;
    s.shown = search_catalogue(ws_get_dlg_item_text(box, IDC_FIND_TEXT));
    ws_list_reset(box, IDC_FIND_LIST);
    for (const CatalogueMatch& m : s.shown)
        ws_list_add(box, IDC_FIND_LIST, find_item_text(m).c_str());
    ws_list_set_selection(box, IDC_FIND_LIST, s.shown.empty() ? -1 : 0);
    ws_set_dlg_item_text(box, IDC_FIND_COUNT, find_count_text(s.shown.size()).c_str());
}

// Goes to the chosen question (the first when none is chosen) and hides the
// box; with an empty list nothing happens and the box stays open.
void go_to_chosen(Window box) {
    FindQuestionState& s = find_question_state;
    if (s.shown.empty()) return;
    int chosen = ws_list_get_selection(box, IDC_FIND_LIST);
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= s.shown.size()) chosen = 0;
    const CatalogueMatch match = s.shown[static_cast<std::size_t>(chosen)];
    ws_show_window(box, SW_HIDE);
    go_to_match(s.question_panel, match);
}

void append_typed(Window box, char32_t c) {
    const std::string text = ws_get_dlg_item_text(box, IDC_FIND_TEXT) + utf8_of(c);
    ws_set_dlg_item_text(box, IDC_FIND_TEXT, text.c_str());
    list_matches(box);
    ws_set_focus(ws_get_dlg_item(box, IDC_FIND_TEXT));
}

} // namespace

const DialogTemplate FIND_QUESTION_TEMPLATE{
    FIND_QUESTION_ID,
    "Find Question",
    {0, 0, 440, 168},
    FIND_STYLE,
    0,
    "MS Sans Serif",
    8,
    DialogPlacement::popup_centred,
    FIND_CONTROLS,
};

std::string find_item_text(const CatalogueMatch& match) {
    if (match.row >= QUESTION_COUNT) return {};
    const QuestionEntry& q = question_table[match.row];
    std::string text = q.text;
    if (match.slot >= 0 && match.slot < q.answer_count) {
        text += "  (answer: " + std::string(q.answers[match.slot].label) + ")";
    }
    return text;
}

std::string find_count_text(std::size_t found) {
    if (found == 0) return "No question has all of these words";
    return std::to_string(found) + " of " + std::to_string(QUESTION_COUNT) + " questions";
}

void open_find_question(Window question_panel, std::string_view typed) {
    FindQuestionState& s = find_question_state;
    s.question_panel = question_panel;
    if (s.box == nullptr)
        s.box = ws_create_dialog(FIND_QUESTION_TEMPLATE, ws_main_window(), find_question_proc, 0);
    if (s.box == nullptr) return;
    const std::string text(typed);
    ws_set_dlg_item_text(s.box, IDC_FIND_TEXT, text.c_str());
    list_matches(s.box);
    ws_show_window(s.box, SW_SHOW);
    ws_set_focus(ws_get_dlg_item(s.box, IDC_FIND_TEXT));
}

void go_to_match(Window question_panel, const CatalogueMatch& match) {
    if (match.row >= QUESTION_COUNT) return;
    const QuestionEntry& q = question_table[match.row];
    const std::size_t slot =
        match.slot >= 0 && match.slot < q.answer_count ? static_cast<std::size_t>(match.slot) : 0;
    current_question = static_cast<std::uint8_t>(match.row);
    if (question_panel == nullptr) {
        set_answer_filter(q.answers[slot].code);
        build_scene();
        return;
    }
    // As the panel's own steps do: the question with its first answer and
    // its chart, then the answer that matched.
    show_question(question_panel);
    if (slot != 0) select_answer(question_panel, slot);
}

bool find_question_proc(Window box, unsigned message, WParam wparam, LParam) {
    switch (message) {
    case WM_INITDIALOG:
        return true;
    case WM_CHAR:
        // Typed on the list or a button: the search goes on in the text.
        if (wparam <= 0x20 || wparam == 0x7F) return false;
        append_typed(box, static_cast<char32_t>(wparam));
        return true;
    case WM_COMMAND:
        break;
    default:
        return false;
    }
    if (wparam == IDCANCEL) {
        ws_show_window(box, SW_HIDE);
        return true;
    }
    if (wparam == IDOK) {
        go_to_chosen(box);
        return true;
    }
    const int id = static_cast<int>(lo_word(wparam));
    const unsigned code = hi_word(wparam);
    if (id == IDC_FIND_TEXT && code == EN_CHANGE) {
        list_matches(box);
        return true;
    }
    if (id == IDC_FIND_LIST) {
        if (code == LBN_DBLCLK) go_to_chosen(box);
        return true;
    }
    return false;
}

void forget_find_question() {
    find_question_state = FindQuestionState{};
}

} // namespace quorbel
