#include "panels/question_panel.h"

#include <algorithm>
#include <cstdint>

#include "panels/find_question.h"
#include "scene/chart.h"
#include "scene/scene.h"
#include "scene/view_state.h"
#include "survey/answer_groups.h"
#include "survey/catalogue.h"
#include "survey/limits.h"
#include "tally/groups.h"
#include "tally/tally.h"

namespace quorbel {

namespace {

constexpr std::uint32_t PANEL_STYLE =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// BS_NOTIFY makes a button report focus changes and the like besides clicks, which is why the
// command table also names the notification.
constexpr std::uint32_t STEP_BUTTON_STYLE = BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP;
constexpr std::uint32_t COMBO_STYLE = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// clang-format off
constexpr ControlTemplate QUESTION_CONTROLS[] = {
    {ControlKind::static_text, IDC_QUESTION_LABEL,    "Question", {7, 7, 33, 8},      SS_CENTER},
    {ControlKind::static_text, IDC_ANSWER_LABEL,      "Answer",   {7, 24, 33, 8},     SS_CENTER},
    {ControlKind::static_text, IDC_DISPLAY_LABEL,     "Display",  {365, 24, 35, 8},   SS_CENTER},
    {ControlKind::push_button, IDC_PREVIOUS_QUESTION, "<",        {447, 7, 12, 12},   STEP_BUTTON_STYLE},
    {ControlKind::push_button, IDC_NEXT_QUESTION,     ">",        {459, 7, 12, 12},   STEP_BUTTON_STYLE},
    {ControlKind::combo_box,   IDC_ANSWER,            "",         {40, 24, 250, 134}, COMBO_STYLE},
    {ControlKind::combo_box,   IDC_DISPLAY,           "",         {400, 24, 71, 50},  COMBO_STYLE},
    {ControlKind::static_text, IDC_QUESTION_TEXT,     "",         {40, 7, 407, 12},
     SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN},
};
// clang-format on

// A row of the command table: the notification a control acts on, and what
// it does then.
struct QuestionCommand {
    int control;
    unsigned notification;
    void (*action)(Window panel);
};

// Zero is tested before subtracting, since 0 - 1 would not give a valid index. With 58 questions,
// index 0 steps back to 57.
void step_back(Window panel) {
    current_question = current_question == 0 ? static_cast<std::uint8_t>(QUESTION_COUNT - 1)
                                             : static_cast<std::uint8_t>(current_question - 1);
    show_question(panel);
}

void step_forward(Window panel) {
    // Compares the next index, not the current one: from 57, 57 + 1 = 58 reaches the count and
    // wraps to 0.
    current_question = current_question + 1u >= QUESTION_COUNT
                           ? std::uint8_t{0}
                           : static_cast<std::uint8_t>(current_question + 1);
    show_question(panel);
}

// The one way the panel changes the selection: the answer filter, then the
// rebuild every change of selection ends with.
void filter_on(std::uint16_t code) {
    set_answer_filter(code);
    build_scene();
}

// A group of answers: the same, with the group beside the filter.
void filter_on_codes(std::span<const std::uint16_t> codes) {
    set_answer_codes(codes);
    build_scene();
}

void answer_chosen(Window panel) {
    const std::vector<std::uint16_t> codes =
        answer_item_codes(current_question, ws_combo_get_selection(panel, IDC_ANSWER));
    if (codes.empty()) return; // no item: the filter stays as it is
    if (codes.size() == 1) {
        filter_on(codes[0]);
    } else {
        filter_on_codes(codes);
    }
}

void display_chosen(Window panel) {
    const int s = ws_combo_get_selection(panel, IDC_DISPLAY);
    if (s < 0 || s >= static_cast<int>(DISPLAY_ITEMS.size())) return;
    // The mode is stored before load_chart is called, so that the chart is loaded for the new
    // mode. The range test above keeps the narrowing to eight bits lossless.
    view_state.display_mode = static_cast<std::uint8_t>(s);
    load_chart();
}

// One row per control: question_panel_command stops at the first row with a matching id, so a
// second row for the same control would never be reached.
constexpr QuestionCommand QUESTION_COMMANDS[] = {
    {IDC_PREVIOUS_QUESTION, BN_CLICKED, step_back},
    {IDC_NEXT_QUESTION, BN_CLICKED, step_forward},
    {IDC_ANSWER, CBN_SELCHANGE, answer_chosen},
    {IDC_DISPLAY, CBN_SELCHANGE, display_chosen},
};

} // namespace

const DialogTemplate QUESTION_PANEL_TEMPLATE{
    QUESTION_PANEL_ID,
    "Question Panel",
    {5, 5, 478, 43},
    PANEL_STYLE,
    WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW,
    "MS Sans Serif",
    8,
    DialogPlacement::dock_top,
    QUESTION_CONTROLS,
};

bool question_panel_proc(Window panel, unsigned message, WParam wparam, LParam) {
    if (message == WM_INITDIALOG) {
        init_question_panel(panel);
        return true;
    }
    if (message == WM_CHAR) {
        // Typing in the panel searches the catalogue: the Find Question box
        // opens with what was typed. Space and control characters stay the
        // controls' own (Space presses a button).
        if (wparam <= 0x20 || wparam == 0x7F) return false;
        open_find_question(panel, utf8_of(static_cast<char32_t>(wparam)));
        return true;
    }
    if (message != WM_COMMAND) return false;
    if (wparam == IDCANCEL) {
        ws_show_window(panel, SW_HIDE);
        return true;
    }
    return question_panel_command(panel, wparam);
}

void init_question_panel(Window panel) {
    // Sets the filter and loads the chart from view_state.display_mode, so it does not need the
    // Display combo, which is filled afterwards.
    show_question(panel);
    for (const char* item : DISPLAY_ITEMS) ws_combo_add(panel, IDC_DISPLAY, item);
    // display_mode is 0 at start-up; selecting it keeps the combo true to the
    // state even if someone set it before the panel existed.
    ws_combo_set_selection(panel, IDC_DISPLAY,
                           view_state.display_mode < DISPLAY_ITEMS.size()
                               ? static_cast<int>(view_state.display_mode)
                               : 0);
    ws_set_focus(ws_get_dlg_item(panel, IDC_DISPLAY));
}

void show_question(Window panel) {
    // current_question is only ever written in range; a stray value must
    // still not index past the catalogue.
    if (current_question >= QUESTION_COUNT) current_question = 0;
    const QuestionEntry& q = question_table[current_question];
    ws_set_dlg_item_text(panel, IDC_QUESTION_TEXT, q.text);
    ws_combo_reset(panel, IDC_ANSWER);
    for (std::size_t slot = 0; slot < q.answer_count; ++slot) {
        ws_combo_add(panel, IDC_ANSWER, q.answers[slot].label);
    }
    for (const OfferedGroup& g : question_groups(current_question))
        ws_combo_add(panel, IDC_ANSWER, g.label.c_str());
    ws_combo_set_selection(panel, IDC_ANSWER, 0);
    // The first answer and the new question's chart, then the one rebuild
    // and frame of the step.
    set_answer_filter(q.answers[0].code);
    select_chart();
    build_scene();
}

void select_answer(Window panel, std::size_t slot) {
    if (current_question >= QUESTION_COUNT) return;
    const QuestionEntry& q = question_table[current_question];
    if (slot >= q.answer_count) return;
    ws_combo_set_selection(panel, IDC_ANSWER, static_cast<int>(slot));
    filter_on(q.answers[slot].code);
}

std::vector<std::uint16_t> answer_item_codes(std::size_t row, int index) {
    if (row >= QUESTION_COUNT || index < 0) return {};
    const QuestionEntry& q = question_table[row];
    if (index < q.answer_count) return {q.answers[index].code};
    const std::span<const OfferedGroup> groups = question_groups(row);
    const auto g = static_cast<std::size_t>(index - q.answer_count);
    return g < groups.size() ? groups[g].codes : std::vector<std::uint16_t>{};
}

int answer_item_of(std::size_t row, std::span<const std::uint16_t> codes) {
    if (row >= QUESTION_COUNT || codes.empty()) return -1;
    const int items =
        question_table[row].answer_count + static_cast<int>(question_groups(row).size());
    for (int i = 0; i < items; ++i) {
        const std::vector<std::uint16_t> held = answer_item_codes(row, i);
        if (std::equal(held.begin(), held.end(), codes.begin(), codes.end())) return i;
    }
    return -1;
}

bool select_answer_codes(Window panel, std::span<const std::uint16_t> codes) {
    const int item = answer_item_of(current_question, codes);
    if (item < 0) return false;
    ws_combo_set_selection(panel, IDC_ANSWER, item);
    if (codes.size() == 1) {
        filter_on(codes[0]);
    } else {
        filter_on_codes(codes);
    }
    return true;
}

bool question_panel_command(Window panel, WParam wparam) {
    const int id = static_cast<int>(lo_word(wparam));
    const unsigned notification = hi_word(wparam);
    for (const QuestionCommand& c : QUESTION_COMMANDS) {
        if (c.control != id) continue;
        // A known control with another notification skips the action but still counts as handled,
        // so the caller gets true.
        if (c.notification == notification) c.action(panel);
        return true;
    }
    return false;
}

} // namespace quorbel
