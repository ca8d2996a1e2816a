#include "shell/saved_views.h"

#include "os/os_file.h"
#include "panels/question_panel.h"
#include "scene/frame.h"
#include "scene/scene.h"
#include "scene/view_state.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "survey/catalogue.h"
#include "tally/compare.h"
#include "tally/figures.h"
#include "tally/groups.h"
#include "tally/tally.h"

namespace quorbel {

void save_location() {
    settings.location = SavedLocation{view_state.zoom_distance, view_state.pitch, view_state.yaw,
                                      view_state.view_target};
    save_settings();
}

void saved_location() {
    if (!settings.location) return;
    const SavedLocation& l = *settings.location;
    view_state.zoom_distance = l.zoom_distance;
    view_state.pitch = l.pitch;
    view_state.yaw = l.yaw;
    view_state.view_target = l.view_target;
}

void save_question() {
    settings.question =
        SavedQuestion{current_question, criterion_codes(selection_filter, selection_groups,
                                                        question_field(current_question))};
    save_settings();
}

void saved_question() {
    if (!settings.question || settings.question->question >= QUESTION_COUNT) {
        redraw_frame(); // nothing saved: only the redraw the other commands have
        return;
    }
    current_question = settings.question->question;
    // The panel shows the question with its first answer and loads its
    // chart; then the saved answer (or group) is chosen, as the user would.
    // One the panel does not offer leaves the first answer. The two steps
    // show as one frame.
    hold_frames();
    if (question_panel != nullptr && panel_set.question.refresh != nullptr)
        panel_set.question.refresh(question_panel);
    if (!select_answer_codes(question_panel, settings.question->codes))
        select_answer(question_panel, 0);
    release_frames();
}

void save_demographics() {
    SavedDemographics criteria{};
    // What the panel shows: group B's while comparing.
    for (std::size_t i = 0; i < criteria.size(); ++i)
        criteria[i] =
            criterion_codes(edited_filter(), edited_groups(), DEMOGRAPHIC_ANSWERS[i].field);
    settings.demographics = criteria;
    save_settings();
}

void saved_demographics() {
    if (!settings.demographics) return;
    for (std::size_t i = 0; i < settings.demographics->size(); ++i)
        set_criterion(edited_filter(), edited_groups(), DEMOGRAPHIC_ANSWERS[i].field,
                      (*settings.demographics)[i]);
    if (demographics_panel != nullptr && panel_set.demographics.refresh != nullptr)
        panel_set.demographics.refresh(demographics_panel);
    build_scene();
}

void restore_session_window(Window main) {
    load_settings();
    // Before the first scene is built: every figure uses them.
    base_thresholds = thresholds_of(settings);
    ws_set_min_window_size(main, MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    if (settings.window) ws_set_window_placement(main, *settings.window);
}

void restore_session_layout(Window main) {
    if (!settings.panel_layout.empty()) ws_set_panel_layout(main, settings.panel_layout);
    // A folder that has gone since is not offered.
    if (!settings.dialog_folder.empty() && os_is_folder(settings.dialog_folder))
        file_dialog_state.dialog_directory = settings.dialog_folder;
}

void keep_session() {
    Window main = ws_main_window();
    // Without a main window there is no placement or layout to ask for, and the kept ones stay
    // unchanged.
    if (main == nullptr) return;
    WindowPlacement p{};
    // If the placement can't be had, the one kept earlier is written again.
    if (ws_get_window_placement(main, p)) settings.window = p;
    settings.panel_layout = ws_get_panel_layout(main);
    settings.dialog_folder = file_dialog_state.dialog_directory;
    save_settings();
}

} // namespace quorbel
