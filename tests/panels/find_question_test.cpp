// The Find Question box on the headless window system: opened by Ctrl+F
// and by typing in the Question panel, narrowed as the user types, and
// going to the chosen question (with the answer that matched) on Enter or
// a double click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/find_question.h"
#include "panels/question_panel.h"
#include "shell/menu.h"
#include "survey/catalogue.h"
#include "tests/panels/panels_support.h"

namespace quorbel {
namespace {

using namespace test;

Window box() {
    return find_question_state.box;
}

std::vector<std::string> listed() {
    const auto list = headless::control(box(), IDC_FIND_LIST);
    return list ? list->items : std::vector<std::string>{};
}

std::string count_line() {
    return ws_get_dlg_item_text(box(), IDC_FIND_COUNT);
}

void ctrl_f() {
    headless::press('F', 0, false, true);
}

// The Question panel shows question `row` with answer `slot`, and the
// filter's question part is that answer's code alone.
::testing::AssertionResult at_question(std::size_t row, int slot) {
    if (current_question != row)
        return ::testing::AssertionFailure() << "current_question " << int{current_question};
    if (ws_get_dlg_item_text(question_panel, IDC_QUESTION_TEXT) != question_table[row].text)
        return ::testing::AssertionFailure() << "the panel shows another question";
    if (combo_selection(question_panel, IDC_ANSWER) != slot)
        return ::testing::AssertionFailure()
               << "answer item " << combo_selection(question_panel, IDC_ANSWER);
    if (question_criteria() != std::vector<std::size_t>{row} ||
        read_field(selection_filter, question_field(row)) != question_table[row].answers[slot].code)
        return ::testing::AssertionFailure() << "the filter holds another answer";
    return ::testing::AssertionSuccess();
}

TEST(FindQuestion, CtrlFListsEveryQuestionAndTypingNarrowsTheListAsItGoes) {
    start_viewer(64, 48);
    ctrl_f();
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(ws_is_window_visible(box()));
    EXPECT_EQ(headless::dialog_template(box())->placement, DialogPlacement::popup_centred);
    EXPECT_EQ(ws_get_focus(), ws_get_dlg_item(box(), IDC_FIND_TEXT)) << "ready for typing";
    EXPECT_EQ(listed().size(), QUESTION_COUNT);
    EXPECT_EQ(count_line(), "58 of 58 questions");

    // Each character narrows the list at once, never widening it; the first
    // question found is chosen.
    std::size_t before = listed().size();
    for (const char c : std::string("fennick doll")) {
        headless::type_character(static_cast<char32_t>(c));
        EXPECT_LE(listed().size(), before) << "after '" << c << "'";
        EXPECT_EQ(ws_list_get_selection(box(), IDC_FIND_LIST), 0);
        before = listed().size();
        if (ws_get_dlg_item_text(box(), IDC_FIND_TEXT) == "fennick") {
            EXPECT_EQ(listed().size(), 7u) << "the game's seven questions";
        }
    }
    EXPECT_EQ(ws_get_dlg_item_text(box(), IDC_FIND_TEXT), "fennick doll");
    EXPECT_EQ(listed(), std::vector<std::string>{question_table[41].text}) << "Q42, dollars";
    EXPECT_EQ(count_line(), "1 of 58 questions");

    // Enter goes there with the first answer, recounted, and hides the box.
    headless::key(VK_RETURN);
    EXPECT_FALSE(ws_is_window_visible(box()));
    EXPECT_TRUE(at_question(41, 0));
    EXPECT_TRUE(counts_agree());
}

TEST(FindQuestion, WordsFoundInAnAnswerGoToThatAnswer) {
    start_viewer(64, 48);
    ctrl_f();
    headless::type_text("500 or more");
    const std::vector<std::string> items = listed();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], std::string(question_table[12].text) + "  (answer: 500 or more)");
    EXPECT_EQ(items[1], std::string(question_table[14].text) + "  (answer: $500 or more)");
    // The user picks the third (Q34) and presses Enter.
    headless::choose_list_item(box(), IDC_FIND_LIST, 2);
    headless::key(VK_RETURN);
    EXPECT_TRUE(at_question(33, 7));
    EXPECT_EQ(read_field(selection_filter, Field::Q34), 8u);

    // Opened again, the box starts afresh; a double click goes as Enter does.
    ctrl_f();
    EXPECT_EQ(ws_get_dlg_item_text(box(), IDC_FIND_TEXT), "");
    headless::replace_edit_text(box(), IDC_FIND_TEXT, "quandex how often");
    ASSERT_EQ(listed().size(), 1u);
    headless::choose_list_item(box(), IDC_FIND_LIST, 0, true);
    EXPECT_FALSE(ws_is_window_visible(box()));
    EXPECT_TRUE(at_question(51, 0));
}

TEST(FindQuestion, NothingFoundKeepsTheBoxOpenAndEscChangesNothing) {
    start_viewer(64, 48);
    headless::choose_combo_item(question_panel, IDC_ANSWER, 1); // Q1 = No
    ctrl_f();
    headless::type_text("lotto jackpot");
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(count_line(), "No question has all of these words");
    headless::key(VK_RETURN);
    EXPECT_TRUE(ws_is_window_visible(box())) << "nowhere to go";
    headless::key(VK_ESCAPE);
    EXPECT_FALSE(ws_is_window_visible(box()));
    EXPECT_TRUE(at_question(0, 1)) << "the selection is as it was";
}

TEST(FindQuestion, TypingInTheQuestionPanelSearchesFromWhatWasTyped) {
    start_viewer(64, 48);
    // The focus is on the Display combo at start-up, as specified.
    ASSERT_EQ(ws_get_focus(), ws_get_dlg_item(question_panel, IDC_DISPLAY));
    headless::type_character(U'z');
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(ws_is_window_visible(box()));
    EXPECT_EQ(ws_get_dlg_item_text(box(), IDC_FIND_TEXT), "z");
    EXPECT_EQ(ws_get_focus(), ws_get_dlg_item(box(), IDC_FIND_TEXT));
    headless::type_text("oltaire years");
    EXPECT_EQ(listed(), std::vector<std::string>{question_table[50].text});

    // A character typed on the list goes on in the text; Space and control
    // characters stay the list's and the panel's own.
    ws_set_focus(ws_get_dlg_item(box(), IDC_FIND_LIST));
    headless::type_character(U'!');
    EXPECT_EQ(ws_get_dlg_item_text(box(), IDC_FIND_TEXT), "zoltaire years!");
    EXPECT_EQ(ws_get_focus(), ws_get_dlg_item(box(), IDC_FIND_TEXT));
    headless::key(VK_ESCAPE);
    ws_set_focus(ws_get_dlg_item(question_panel, IDC_NEXT_QUESTION));
    headless::type_character(U' ');
    EXPECT_FALSE(ws_is_window_visible(box())) << "Space is the button's";
    EXPECT_TRUE(at_question(0, 0));
}

TEST(FindQuestion, QuitDestroysTheBoxWithThePanels) {
    start_viewer(64, 48);
    ctrl_f();
    headless::clear_calls();
    headless::menu_command(CMD_QUIT);
    std::vector<std::string> destroyed;
    for (const std::string& c : headless::calls()) {
        if (c.rfind("destroy", 0) == 0) destroyed.push_back(c);
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"destroy_dialog 101", "destroy_dialog 103",
                                                   "destroy_dialog 106", "destroy_dialog 108",
                                                   "destroy_dialog 110", "destroy_main"}));
    EXPECT_EQ(box(), nullptr);
}

} // namespace
} // namespace quorbel
