// The Question panel on the headless window system: start-up, the step
// buttons with their wrap-around, the Answer and Display combos, the
// notifications it ignores, hiding and showing, and Default Question.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "panels/demographics_panel.h"
#include "panels/question_panel.h"
#include "scene/chart.h"
#include "scene/gl.h"
#include "scene/renderer.h"
#include "scene/view_state.h"
#include "shell/menu.h"
#include "survey/answer_groups.h"
#include "survey/catalogue.h"
#include "tests/panels/panels_support.h"

namespace quorbel {
namespace {

using namespace test;

// The Answer combo's items: the question's answers in slot order, then
// the groups offered for it.
std::vector<std::string> catalogue_labels(std::size_t row) {
    // The order matters because a combo item is picked by position: item i below answer_count is
    // answer slot i, and the groups follow from answer_count on. Q1 has four answers and no
    // groups, so its items are 0 to 3.
    std::vector<std::string> labels;
    const QuestionEntry& q = question_table[row];
    for (std::size_t s = 0; s < q.answer_count; ++s) labels.emplace_back(q.answers[s].label);
    for (const OfferedGroup& g : question_groups(row)) labels.push_back(g.label);
    return labels;
}

// The panel shows question `row` with answer slot `slot` selected, and the
// filter's question part is exactly that answer.
::testing::AssertionResult shows(Window panel, std::size_t row, int slot) {
    // The checks run from the question through the combo to the filter, and the first mismatch is
    // the one reported. `slot` indexes the question's answers directly at the end, so callers must
    // pass a slot below answer_count; an item that is a group cannot be checked here.
    if (current_question != row)
        return ::testing::AssertionFailure() << "current_question " << int{current_question};
    const auto text = headless::control(panel, IDC_QUESTION_TEXT);
    if (!text || text->text != question_table[row].text)
        return ::testing::AssertionFailure() << "text \"" << (text ? text->text : "") << "\"";
    if (combo_items(panel, IDC_ANSWER) != catalogue_labels(row))
        return ::testing::AssertionFailure() << "answer items are not Q" << row + 1 << "'s";
    if (combo_selection(panel, IDC_ANSWER) != slot)
        return ::testing::AssertionFailure()
               << "answer item " << combo_selection(panel, IDC_ANSWER);
    // Comparing with a one-element list catches two things at once: a criterion left behind by an
    // earlier question, and a current question with no criterion at all.
    if (question_criteria() != std::vector<std::size_t>{row})
        return ::testing::AssertionFailure() << "question part holds other fields";
    // The slot is a position and the filter holds the answer's code, which need not be the same
    // number: Q1's "No" is slot 1 with code 2. A group leaves this field zero, so a group still in
    // force does not pass as a single answer.
    const std::uint32_t code = read_field(selection_filter, question_field(row));
    if (code != question_table[row].answers[slot].code)
        return ::testing::AssertionFailure() << "filter code " << code;
    return ::testing::AssertionSuccess();
}

// The chart picture as the chart texture holds it.
std::vector<std::uint8_t> chart_texels() {
    // Needs a current GL context, and leaves CHART_TEXTURE bound to GL_TEXTURE_2D. The level's
    // size is asked for first so that the buffer can hold the whole picture.
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, CHART_TEXTURE);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // Four bytes a texel for RGBA. Every row is thus a multiple of four bytes long, and the
    // default pack alignment adds no padding to account for. The cast comes first so that the
    // product is worked out in size_t.
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(w) * h * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

void click(Window panel, int id) {
    headless::click_button(panel, id);
}

// Nothing is clicked or picked after start_viewer, so all that is checked here was set by start-up
// itself: row 0, item 0, the map display and the focus.
TEST(QuestionPanel, StartUpSelectsQ1YesBeforeTheLoopAndFocusesDisplay) {
    start_viewer();
    ASSERT_NE(question_panel, nullptr);
    EXPECT_TRUE(ws_is_window_visible(question_panel));
    EXPECT_TRUE(shows(question_panel, 0, 0));
    EXPECT_EQ(combo_items(question_panel, IDC_DISPLAY),
              (std::vector<std::string>{"Map", "Chart #1", "Chart #2", "Chart #3"}));
    EXPECT_EQ(combo_selection(question_panel, IDC_DISPLAY), 0);
    EXPECT_EQ(view_state.display_mode, 0);
    EXPECT_EQ(ws_get_focus(), ws_get_dlg_item(question_panel, IDC_DISPLAY));
    EXPECT_EQ(headless::dialog_template(question_panel)->placement, DialogPlacement::dock_top);
}

TEST(QuestionPanel, StartUpCreatesThePanelsInOrderBeforeTheLoop) {
    start_viewer();
    std::vector<std::string> created;
    // rfind with position 0 can match only at the start of the string, which makes it a prefix
    // test. "message_loop" is collected too, so entering the loop during start-up would add an
    // entry and fail the comparison below.
    for (const std::string& c : headless::calls())
        if (c.rfind("create_dialog", 0) == 0 || c == "message_loop") created.push_back(c);
    EXPECT_EQ(created, (std::vector<std::string>{"create_dialog 101", "create_dialog 103",
                                                 "create_dialog 106", "create_dialog 108"}));
    EXPECT_TRUE(ws_is_window_visible(demographics_panel));
    EXPECT_FALSE(ws_is_window_visible(about_box));
}

// Both ends of the catalogue are tried together with their neighbours, so a wrap that is missing
// and a wrap that comes one question early each fail a case of their own.
TEST(QuestionPanel, StepButtonsWrapAroundTheCatalogue) {
    struct Case {
        // Rows count from 0 while the messages count from Q1: row 57 is Q58, and "<" on row 0 must
        // lead there.
        std::uint8_t from;
        int button;
        std::size_t to;
        const char* first_answer;
        const char* catches;
    };
    const Case cases[] = {
        {0, IDC_PREVIOUS_QUESTION, 57, "Less than one year", "\"<\" on Q1 not wrapping to Q58"},
        {57, IDC_NEXT_QUESTION, 0, "Yes", "\">\" on Q58 not wrapping to Q1 (or past the end)"},
        {5, IDC_NEXT_QUESTION, 6, nullptr, "\">\" not adding one"},
        {6, IDC_PREVIOUS_QUESTION, 5, nullptr, "\"<\" not subtracting one"},
        {1, IDC_PREVIOUS_QUESTION, 0, "Yes", "\"<\" on Q2 wrapping too early"},
        {56, IDC_NEXT_QUESTION, 57, nullptr, "\">\" on Q57 wrapping too early"},
    };
    start_viewer(64, 48);
    ASSERT_TRUE(load_sample());
    for (const Case& c : cases) {
        // Setting the row directly and then calling show_question puts the panel on the starting
        // question without the buttons under test, so a case does not depend on where the one
        // before it ended.
        current_question = c.from;
        show_question(question_panel);
        // A different answer first, so the step must put item 0 back.
        headless::choose_combo_item(question_panel, IDC_ANSWER, 1);
        // Read after the set-up, which may present frames of its own, so that the difference
        // counts the click alone.
        const int frames = headless::frames_presented();
        click(question_panel, c.button);
        EXPECT_EQ(headless::frames_presented(), frames + 1) << "one frame a step";
        EXPECT_TRUE(shows(question_panel, c.to, 0)) << c.catches;
        // Null means that the label is not checked. Where it is given, it is a literal that does
        // not come from question_table, unlike the labels shows() compares with.
        if (c.first_answer != nullptr) {
            EXPECT_EQ(combo_items(question_panel, IDC_ANSWER).front(), c.first_answer) << c.catches;
        }
        EXPECT_TRUE(counts_agree()) << c.catches;
    }
}

// The groups after the answers: each filters on every code it holds, with
// the question's field free in the filter, and goes as a single answer
// does, when the question changes or an answer is picked.
TEST(QuestionPanel, AGroupPickFiltersOnEveryCodeOfTheGroup) {
    start_viewer(64, 48);
    ASSERT_TRUE(load_sample());
    // The codes are listed in the order criterion_codes returns them, since the vectors are
    // compared element by element.
    struct Case {
        std::uint8_t row;
        const char* label;
        std::vector<std::uint16_t> codes;
    };
    const Case cases[] = {
        {2, "At least monthly (weekly or monthly)", {1, 2}},
        {12, "100 or more", {7, 8}},
        {6, "Don't know or Refused", {998, 999}},
        {57, "1 year or more", {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        current_question = c.row;
        show_question(question_panel);
        choose(question_panel, IDC_ANSWER, c.label);
        EXPECT_EQ(criterion_codes(selection_filter, selection_groups, question_field(c.row)),
                  c.codes)
            << c.label;
        // Zero means no single code is asked for. A code left here would be required as well as
        // the group, and would narrow the count from, say, codes 1 and 2 to just one of them.
        EXPECT_EQ(read_field(selection_filter, question_field(c.row)), 0u) << c.label;
        EXPECT_EQ(question_criteria(), std::vector<std::size_t>{c.row}) << c.label;
        // Maps the selected item back to its codes, which shows that the combo stands on the group
        // and not merely that the filter holds it.
        EXPECT_EQ(answer_item_codes(c.row, combo_selection(question_panel, IDC_ANSWER)), c.codes);
        // Without this, a filter that matches nobody would let counts_agree pass with zero on both
        // sides.
        EXPECT_GT(state_total, 0u) << c.label;
        EXPECT_TRUE(counts_agree()) << c.label;
    }
    // A single answer replaces the group; a step takes it off with the
    // question.
    headless::choose_combo_item(question_panel, IDC_ANSWER, 1);
    EXPECT_TRUE(shows(question_panel, 57, 1));
    EXPECT_TRUE(selection_groups.empty());
    choose(question_panel, IDC_ANSWER, "2 years or more");
    // From Q58 the step wraps to Q1, so the group must go even when the question changes by
    // wrapping.
    click(question_panel, IDC_NEXT_QUESTION);
    EXPECT_TRUE(shows(question_panel, 0, 0));
    EXPECT_TRUE(selection_groups.empty());
    EXPECT_TRUE(counts_agree());
    // Q1 and Q2 offer no group.
    EXPECT_EQ(combo_items(question_panel, IDC_ANSWER).size(), 4u);
}

TEST(QuestionPanel, AnswerPickFiltersOnThatAnswersCode) {
    struct Case {
        std::uint8_t row;
        int slot;
        const char* catches;
    };
    // Slots count from 0, so slot 3 is the last of Q1's four answers, and slot 8 of row 6 is the
    // answer with code 999, which needs all ten bits of its field.
    const Case cases[] = {
        {0, 1, "Q1 \"No\" not stored as its code"},
        {0, 3, "last slot of a four-answer question"},
        {6, 8, "a 10-bit question's \"Refused\" (999) cut or misplaced"},
        {57, 5, "Q58, the last field of word 15"},
        {2, 3, "slot 3 of a game question"},
    };
    start_viewer(64, 48);
    ASSERT_TRUE(load_sample());
    for (const Case& c : cases) {
        current_question = c.row;
        show_question(question_panel);
        // Stops the test before shows() would index past the question's answers. It also keeps the
        // pick off the groups, whose items begin at answer_count.
        ASSERT_LT(c.slot, question_table[c.row].answer_count) << c.catches;
        headless::choose_combo_item(question_panel, IDC_ANSWER, c.slot);
        EXPECT_TRUE(shows(question_panel, c.row, c.slot)) << c.catches;
        EXPECT_TRUE(counts_agree()) << c.catches;
    }
}

TEST(QuestionPanel, SampleCountsMatchAPlainCountOfTheAnswer) {
    start_viewer(64, 48);
    ASSERT_TRUE(load_sample());
    ASSERT_GT(record_store.record_count, 0u);
    // Q1 "No" straight from the records, without any filter.
    std::uint32_t no = 0;
    // Code 2 is Q1's "No". The comparison adds 1 for a match and 0 otherwise, so this total owes
    // nothing to the filter or to the program's counters.
    for (std::uint32_t i = 0; i < record_store.record_count; ++i)
        no += read_field(record_store.records[i], Field::Q1) == 2;
    // Q1 is already current after start-up, and item 1 is its "No". With no demographic criterion
    // picked, state_total should be this one answer's count.
    headless::choose_combo_item(question_panel, IDC_ANSWER, 1);
    EXPECT_EQ(state_total, no);
    EXPECT_GT(no, 0u) << "the sample should have some \"No\" answers";
}

// Notification numbers are read per kind of control: 7 is loss of focus for a button but the list
// dropping down for a combo, so the panel has to look at the control's id and the number together.
TEST(QuestionPanel, NotificationsOtherThanClickOrSelectionChangeDoNothing) {
    struct Case {
        int id;
        unsigned notification;
        const char* catches;
    };
    const Case cases[] = {
        {IDC_PREVIOUS_QUESTION, 5, "\"<\" stepping on a double click"},
        {IDC_NEXT_QUESTION, 5, "\">\" stepping on a double click"},
        {IDC_NEXT_QUESTION, 6, "\">\" stepping when it takes the focus"},
        {IDC_PREVIOUS_QUESTION, 7, "\"<\" stepping when it loses the focus"},
        {IDC_ANSWER, 7, "the Answer combo acting when dropped down"},
        {IDC_ANSWER, 3, "the Answer combo acting when it takes the focus"},
        {IDC_DISPLAY, 8, "the Display combo acting when closed up"},
        {IDC_DISPLAY, 4, "the Display combo acting when it loses the focus"},
    };
    start_viewer(64, 48);
    // Row 9 lies well inside the catalogue, so a stray step either way would change
    // current_question without any wrapping.
    current_question = 9;
    show_question(question_panel);
    for (const Case& c : cases) {
        // The combos' selections differ from the state, so acting on them
        // would show.
        ws_combo_set_selection(question_panel, IDC_ANSWER, 2);
        // Item 3 differs from display_mode 0, and it is set again for each case so that no case
        // relies on what the last one left behind.
        ws_combo_set_selection(question_panel, IDC_DISPLAY, 3);
        // Taken after the selections are set, so the comparison below covers the effect of the
        // message alone.
        const SelectionFilter before = selection_filter;
        const LResult handled =
            ws_send_message(question_panel, WM_COMMAND, make_wparam(c.id, c.notification), 0);
        // The panel answers 1 for a command from one of its own controls even when it does nothing
        // with it; the checks after the loop expect 0 for an id it does not have and for a message
        // other than a command.
        EXPECT_EQ(handled, 1) << c.catches;
        EXPECT_EQ(current_question, 9) << c.catches;
        EXPECT_EQ(view_state.display_mode, 0) << c.catches;
        EXPECT_EQ(std::memcmp(&before, &selection_filter, sizeof before), 0) << c.catches;
    }
    EXPECT_EQ(ws_send_message(question_panel, WM_COMMAND, make_wparam(1019, 1), 0), 0)
        << "a command for a control the panel lacks must be left unhandled";
    EXPECT_EQ(ws_send_message(question_panel, WM_PAINT, 0, 0), 0);
}

TEST(QuestionPanel, DisplayChoiceSurvivesStepsAndLoadsThatChartOfTheNewQuestion) {
    // Tall enough to show the charts' titles, which name the question.
    start_viewer(640, 480);
    current_question = 4;
    show_question(question_panel);
    // The Display item's index is the display mode itself: 0 is the map and 2 is "Chart #2".
    headless::choose_combo_item(question_panel, IDC_DISPLAY, 2);
    EXPECT_EQ(view_state.display_mode, 2);
    EXPECT_TRUE(glIsList(CHART_LIST)) << "chart #2 of Q5 was not loaded";
    // Kept for comparison after the step: the display list would exist even if the chart were
    // still Q5's, so only the pixels can tell the two apart.
    const std::vector<std::uint8_t> q5_chart = headless::presented_pixels();

    const int frames = headless::frames_presented();
    click(question_panel, IDC_NEXT_QUESTION);
    EXPECT_EQ(headless::frames_presented(), frames + 1) << "one frame for the step";
    EXPECT_EQ(current_question, 5);
    EXPECT_EQ(view_state.display_mode, 2);
    EXPECT_EQ(combo_selection(question_panel, IDC_DISPLAY), 2);
    EXPECT_TRUE(glIsList(CHART_LIST)) << "no chart after the step";
    EXPECT_NE(headless::presented_pixels(), q5_chart) << "Q6 shows Q5's chart";

    headless::choose_combo_item(question_panel, IDC_DISPLAY, 0);
    EXPECT_EQ(view_state.display_mode, 0);
    EXPECT_FALSE(glIsList(CHART_LIST)) << "the map display keeps a chart";
}

// A step shows one frame, its chart drawn once the new question's first
// answer is set: chart #1 shows the answer on the map in bold, so a chart
// drawn before the answer changed differs from one loaded afresh.
TEST(QuestionPanel, AStepUnderAChartShowsOneFrameWithTheNewAnswersChart) {
    start_viewer(640, 480);
    ASSERT_TRUE(load_sample());
    current_question = 4;
    show_question(question_panel);
    headless::choose_combo_item(question_panel, IDC_DISPLAY, 1);
    const int frames = headless::frames_presented();
    click(question_panel, IDC_NEXT_QUESTION);
    EXPECT_EQ(headless::frames_presented(), frames + 1);
    // The texels are copied before load_chart redraws the texture. Neither question nor answer
    // changes in between, so the fresh load shows what the step should have drawn, and any
    // difference comes from the order of work within the step.
    const std::vector<std::uint8_t> stepped = chart_texels();
    load_chart();
    EXPECT_EQ(chart_texels(), stepped) << "the step's chart was drawn with the answer before it";
}

TEST(QuestionPanel, HiddenPanelKeepsItsStateAndComesBackAsItWas) {
    start_viewer(64, 48);
    current_question = 20;
    show_question(question_panel);
    // Answer item 2 and chart 1 both differ from the start-up choices, so a panel that was reset
    // on hiding or showing could not pass as unchanged.
    headless::choose_combo_item(question_panel, IDC_ANSWER, 2);
    headless::choose_combo_item(question_panel, IDC_DISPLAY, 1);
    const SelectionFilter before = selection_filter;

    headless::cancel_dialog(question_panel);
    EXPECT_FALSE(ws_is_window_visible(question_panel));
    // Hiding must keep the window alive, because question_panel is used again below and its
    // controls hold the selections that should come back.
    EXPECT_FALSE(headless::is_destroyed(question_panel));
    EXPECT_EQ(std::memcmp(&before, &selection_filter, sizeof before), 0);

    headless::menu_command(CMD_SHOW_QUESTION_PANEL);
    EXPECT_TRUE(ws_is_window_visible(question_panel));
    EXPECT_TRUE(shows(question_panel, 20, 2));
    EXPECT_EQ(combo_selection(question_panel, IDC_DISPLAY), 1);
    EXPECT_EQ(view_state.display_mode, 1);
}

// Esc, pressed once too often after closing a combo's list, leaves the
// panel in view; its close box hides it.
TEST(QuestionPanel, EscapeInThePanelLeavesItAndTheCloseBoxHidesIt) {
    start_viewer(64, 48);
    // With the focus on a control of the panel, the keys go to the panel's own handling. No list
    // is open here, so both presses reach it as a plain Esc.
    ws_set_focus(ws_get_dlg_item(question_panel, IDC_ANSWER));
    headless::key(VK_ESCAPE);
    headless::key(VK_ESCAPE);
    EXPECT_TRUE(ws_is_window_visible(question_panel));
    headless::cancel_dialog(question_panel);
    EXPECT_FALSE(ws_is_window_visible(question_panel));
    EXPECT_TRUE(shows(question_panel, 0, 0));
}

TEST(QuestionPanel, DefaultQuestionUpdatesAHiddenPanelWithoutShowingIt) {
    start_viewer(64, 48);
    ASSERT_TRUE(load_sample());
    current_question = 33;
    show_question(question_panel);
    headless::choose_combo_item(question_panel, IDC_DISPLAY, 3);
    // The panel is hidden before the command. shows() reads the controls and not their visibility,
    // so it can tell that the hidden panel was brought up to date.
    headless::cancel_dialog(question_panel);

    headless::menu_command(CMD_DEFAULT_QUESTION);
    EXPECT_FALSE(ws_is_window_visible(question_panel));
    EXPECT_TRUE(shows(question_panel, 0, 0));
    EXPECT_TRUE(counts_agree());
    EXPECT_EQ(view_state.display_mode, 3) << "Default Question keeps the display";
    EXPECT_TRUE(glIsList(CHART_LIST)) << "Q1's chart #3 is not loaded";

    headless::menu_command(CMD_SHOW_QUESTION_PANEL);
    EXPECT_TRUE(ws_is_window_visible(question_panel));
    EXPECT_TRUE(shows(question_panel, 0, 0));
}

TEST(QuestionPanel, DemographicCriteriaSurviveStepsAndAnswerChanges) {
    start_viewer(64, 48);
    ASSERT_TRUE(load_sample());
    // Control ids are unique within one dialog only: the Question panel has a 1020 and a 1031 as
    // well, so the window passed decides which combo is meant.
    choose(demographics_panel, 1020, "Female");
    choose(demographics_panel, 1031, "Retired");
    // Words 16 to 18, the end pointer being exclusive. Q58 is the last field of word 15, so the
    // question part ends just before them and its changes must not reach them.
    const auto demographic_words = [] {
        return std::vector<std::uint32_t>(selection_filter.words + 16, selection_filter.words + 19);
    };
    const auto before = demographic_words();
    // The path is Q1 to Q2, another answer there, back to Q1, then a wrap to Q58, and at last the
    // command's return to Q1. It covers each way the question part is rewritten: a step, a wrap, a
    // pick and the reset.
    click(question_panel, IDC_NEXT_QUESTION);
    headless::choose_combo_item(question_panel, IDC_ANSWER, 1);
    click(question_panel, IDC_PREVIOUS_QUESTION);
    click(question_panel, IDC_PREVIOUS_QUESTION);
    headless::menu_command(CMD_DEFAULT_QUESTION);
    EXPECT_EQ(demographic_words(), before);
    // The words alone would not show a combo that was reset while the filter kept its criterion,
    // so the two combos are checked as well.
    EXPECT_EQ(combo_selection(demographics_panel, 1020),
              item_index(demographics_panel, 1020, "Female"));
    EXPECT_EQ(combo_selection(demographics_panel, 1031),
              item_index(demographics_panel, 1031, "Retired"));
    EXPECT_TRUE(counts_agree());
}

// Dialog 103 as given: its size, and each control's place, size and style.
TEST(QuestionPanel, TemplateHasTheGivenNumbers) {
    start_viewer();
    const DialogTemplate* t = headless::dialog_template(question_panel);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, 103);
    EXPECT_EQ(t->rect.x, 5);
    EXPECT_EQ(t->rect.y, 5);
    EXPECT_EQ(t->rect.cx, 478);
    EXPECT_EQ(t->rect.cy, 43);
    struct Expected {
        int id;
        DialogRect rect;
        std::uint32_t style_bits; // must all be set
    };
    const Expected expected[] = {
        {IDC_QUESTION_LABEL, {7, 7, 33, 8}, SS_CENTER},
        {IDC_ANSWER_LABEL, {7, 24, 33, 8}, SS_CENTER},
        {IDC_DISPLAY_LABEL, {365, 24, 35, 8}, SS_CENTER},
        {IDC_PREVIOUS_QUESTION, {447, 7, 12, 12}, BS_NOTIFY | WS_TABSTOP},
        {IDC_NEXT_QUESTION, {459, 7, 12, 12}, BS_NOTIFY | WS_TABSTOP},
        {IDC_ANSWER, {40, 24, 250, 134}, CBS_DROPDOWNLIST | WS_TABSTOP},
        {IDC_DISPLAY, {400, 24, 71, 50}, CBS_DROPDOWNLIST | WS_TABSTOP},
        {IDC_QUESTION_TEXT, {40, 7, 407, 12}, SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN},
    };
    // The vector comparison fixes the order as well as the set of ids, so a control that is added,
    // dropped or moved in the template fails here.
    EXPECT_EQ(headless::control_ids(question_panel),
              (std::vector<int>{1020, 1021, 1022, 1027, 1028, 1030, 1031, 1033}))
        << "template order";
    for (const Expected& e : expected) {
        const auto c = headless::control(question_panel, e.id);
        // Ends the test when a control is missing, since the lines below dereference the result.
        ASSERT_TRUE(c) << e.id;
        EXPECT_EQ(c->rect.x, e.rect.x) << e.id;
        EXPECT_EQ(c->rect.y, e.rect.y) << e.id;
        EXPECT_EQ(c->rect.cx, e.rect.cx) << e.id;
        EXPECT_EQ(c->rect.cy, e.rect.cy) << e.id;
        // Masking with the expected bits lets a control carry further styles; just the listed ones
        // must all be present.
        EXPECT_EQ(c->style & e.style_bits, e.style_bits) << e.id;
    }
    // The longest question is shown as it stands, on one line.
    for (const std::size_t row : {std::size_t{1}, std::size_t{34}}) {
        // Goes through show_question, so the text compared is what the panel put in the control,
        // which must equal the catalogue's text with nothing cut or broken into lines.
        current_question = static_cast<std::uint8_t>(row);
        show_question(question_panel);
        EXPECT_EQ(headless::control(question_panel, IDC_QUESTION_TEXT)->text,
                  question_table[row].text);
    }
}

} // namespace
} // namespace quorbel
