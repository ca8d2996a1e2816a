// A long random walk of panel and menu actions on the sample survey. After
// every step the panels must show the filter, the question part must hold
// exactly the current question's answer, and the county, district and state
// counters must equal a plain recount of the store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "panels/demographics_panel.h"
#include "panels/question_panel.h"
#include "scene/view_state.h"
#include "shell/menu.h"
#include "survey/answer_groups.h"
#include "survey/catalogue.h"
#include "tests/panels/panels_support.h"

namespace quorbel {
namespace {

using namespace test;

// Software GL renders these tiny frames fastest on the test's own thread;
// set before any context exists (static initialisation runs before main).
#ifdef _WIN32
const bool single_threaded_gl =
    std::getenv("LP_NUM_THREADS") != nullptr || _putenv_s("LP_NUM_THREADS", "0") == 0;
#else
const bool single_threaded_gl = setenv("LP_NUM_THREADS", "0", 0) == 0;
#endif

// What the panels must show, checked after every step.
::testing::AssertionResult panels_show_the_filter(bool question_visible,
                                                  bool demographics_visible) {
    using ::testing::AssertionFailure;
    if (ws_is_window_visible(question_panel) != question_visible)
        return AssertionFailure() << "Question panel visibility";
    if (ws_is_window_visible(demographics_panel) != demographics_visible)
        return AssertionFailure() << "Demographics panel visibility";
    if (current_question >= QUESTION_COUNT) return AssertionFailure() << "current_question";
    const QuestionEntry& q = question_table[current_question];
    if (headless::control(question_panel, IDC_QUESTION_TEXT)->text != q.text)
        return AssertionFailure() << "question text is not Q" << current_question + 1 << "'s";
    // The answers, then the question's groups.
    std::vector<std::string> labels;
    for (std::size_t s = 0; s < q.answer_count; ++s) labels.emplace_back(q.answers[s].label);
    for (const OfferedGroup& g : question_groups(current_question)) labels.push_back(g.label);
    if (combo_items(question_panel, IDC_ANSWER) != labels)
        return AssertionFailure() << "answer items are not Q" << current_question + 1 << "'s";
    const int s = combo_selection(question_panel, IDC_ANSWER);
    if (s < 0) return AssertionFailure() << "no answer selected";
    if (question_criteria() != std::vector<std::size_t>{current_question})
        return AssertionFailure() << "question part holds other fields than the current one";
    if (criterion_codes(selection_filter, selection_groups, question_field(current_question)) !=
        answer_item_codes(current_question, s))
        return AssertionFailure() << "selected answer is not the filter's";
    if (combo_selection(question_panel, IDC_DISPLAY) != view_state.display_mode)
        return AssertionFailure() << "Display combo is not display_mode";
    for (const DemographicCombo& c : DEMOGRAPHIC_COMBOS) {
        const auto codes =
            demographic_item_codes(c, combo_selection(demographics_panel, c.combo_id));
        if (!codes || *codes != criterion_codes(selection_filter, selection_groups, c.field))
            return AssertionFailure() << c.caption << " shows another criterion";
    }
    if (selection_filter.words[19] != 0) return AssertionFailure() << "word 19 written";
    return counts_agree();
}

TEST(PanelsWalk, ThousandsOfActionsKeepPanelsFilterAndCountsInStep) {
    start_viewer(48, 36);
    std::mt19937 rng(20240611);
    ASSERT_TRUE(load_sample());
    ASSERT_GT(record_store.record_count, 0u);
    headless::menu_command(CMD_REBUILD_SCENE);

    bool question_visible = true;
    bool demographics_visible = true;
    const auto pick = [&](std::size_t n) { return static_cast<int>(rng() % n); };

    struct Action {
        const char* name;
        int weight;
        std::function<void()> run;
    };
    const std::vector<Action> actions = {
        {"<", 6,
         [&] {
             if (question_visible) headless::click_button(question_panel, IDC_PREVIOUS_QUESTION);
         }},
        {">", 6,
         [&] {
             if (question_visible) headless::click_button(question_panel, IDC_NEXT_QUESTION);
         }},
        {"answer", 8,
         [&] {
             if (!question_visible) return;
             const int n = ws_combo_count(question_panel, IDC_ANSWER);
             headless::choose_combo_item(question_panel, IDC_ANSWER, pick(n));
         }},
        {"display", 2,
         [&] {
             // Mostly back to the map: while a chart is shown every step
             // reads and resamples a chart picture, which is slow and is
             // tested on its own.
             if (question_visible)
                 headless::choose_combo_item(question_panel, IDC_DISPLAY,
                                             pick(4) == 0 ? 1 + pick(3) : 0);
         }},
        {"demographic", 14,
         [&] {
             if (!demographics_visible) return;
             const DemographicCombo& c = DEMOGRAPHIC_COMBOS[pick(DEMOGRAPHIC_COMBOS.size())];
             // "All" half the time, so criteria come off as often as they go
             // on; the answers and the groups after them otherwise.
             const int index =
                 pick(2) == 0 ? 0 : 1 + pick(ws_combo_count(demographics_panel, c.combo_id) - 1);
             headless::choose_combo_item(demographics_panel, c.combo_id, index);
         }},
        {"hide question", 1,
         [&] {
             headless::cancel_dialog(question_panel);
             question_visible = false;
         }},
        {"hide demographics", 1,
         [&] {
             headless::cancel_dialog(demographics_panel);
             demographics_visible = false;
         }},
        {"show question", 2,
         [&] {
             headless::menu_command(CMD_SHOW_QUESTION_PANEL);
             question_visible = true;
         }},
        {"show demographics", 2,
         [&] {
             headless::menu_command(CMD_SHOW_DEMOGRAPHICS_PANEL);
             demographics_visible = true;
         }},
        {"default demographics", 2, [&] { headless::menu_command(CMD_DEFAULT_DEMOGRAPHICS); }},
        {"default question", 2, [&] { headless::menu_command(CMD_DEFAULT_QUESTION); }},
        {"menu without action", 1,
         [&] {
             const unsigned ids[] = {CMD_SAVED_QUESTION, CMD_SAVED_DEMOGRAPHICS, CMD_SAVED_LOCATION,
                                     CMD_LOTTERY_DISTRICT_MAP, CMD_REBUILD_SCENE};
             headless::menu_command(ids[pick(std::size(ids))]);
         }},
        {"ignored notification", 3,
         [&] {
             // A notification the controls must not act on, with a stale
             // selection in the control, as a real dropdown would leave it.
             const int question_ids[] = {IDC_PREVIOUS_QUESTION, IDC_NEXT_QUESTION, IDC_ANSWER,
                                         IDC_DISPLAY};
             const bool on_question = pick(2) == 0;
             const Window panel = on_question ? question_panel : demographics_panel;
             const int id =
                 on_question ? question_ids[pick(4)] : FIRST_DEMOGRAPHIC_COMBO + pick(15);
             const bool combo = id != IDC_PREVIOUS_QUESTION && id != IDC_NEXT_QUESTION;
             const unsigned notification = combo ? 2 + pick(8) : 5 + pick(3);
             const int shown = ws_combo_get_selection(panel, id);
             if (combo) ws_combo_set_selection(panel, id, 0);
             ws_send_message(panel, WM_COMMAND, make_wparam(id, notification), 0);
             if (combo) ws_combo_set_selection(panel, id, shown);
         }},
    };
    std::vector<int> weights;
    for (const Action& a : actions) weights.push_back(a.weight);
    std::discrete_distribution<int> choose_action(weights.begin(), weights.end());

    constexpr int STEPS = 2000;
    std::vector<int> taken(actions.size(), 0);
    for (int step = 0; step < STEPS; ++step) {
        const int k = choose_action(rng);
        ++taken[k];
        actions[k].run();
        ASSERT_TRUE(panels_show_the_filter(question_visible, demographics_visible))
            << "after step " << step << " (" << actions[k].name << ")";
    }
    for (std::size_t k = 0; k < actions.size(); ++k)
        EXPECT_GT(taken[k], 0) << actions[k].name << " never ran";
}

} // namespace
} // namespace quorbel
