/*
 * Puts shared globals back to their start values in one call, from survey data through tally and
 * map scene to panels and settings. Some are assigned directly; others are cleared through the
 * forget functions of their modules. restore_session_window and restore_session_layout bring in
 * the settings file's values, so a reset after them discards those.
 */
#include "shell/program_state.h"

#include "os/os_file.h"
#include "panels/find_question.h"
#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/gl_check.h"
#include "scene/legend.h"
#include "scene/marks.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scene/shading.h"
#include "scene/text.h"
#include "scene/view_state.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/compare.h"
#include "tally/figures.h"
#include "tally/groups.h"
#include "tally/tally.h"
#include "view/report.h"

namespace quorbel {

void reset_program_state() {
    // Survey data.
    record_store = RecordStore{};
    // Only the count and the highlight are cleared; an entry's other fields stay.
    for (CountyEntry& county : county_table) {
        county.count = 0;
        county.highlighted = 0;
    }
    for (DistrictEntry& district : district_table) district.count = 0;
    picked_county = 0;
    os_allow_unnamed_temp(true);
    os_allow_calls_after_xp(true);

    // Selection and tally.
    selection_filter = START_SELECTION_FILTER;
    selection_groups.clear();
    stop_comparing();
    comparison = Comparison{};
    // A row counted from 0: write_question would save this one as 1.
    current_question = 0;
    state_total = 0;
    figures = Figures{};
    base_thresholds = DEFAULT_BASE_THRESHOLDS;

    // Map scene.
    view_state = START_VIEW_STATE;
    set_drawing_scale(1.0f);
    drop_frame_hold();
    forget_chart();
    height_mode = HeightMode::count;
    heights_before_compare = HeightMode::count;
    shades_before_compare = ShadeMode::districts;
    forget_shading();
    forget_map_texture();
    set_build_listener(nullptr);
    height_legend = HeightLegend{};
    hovered_county = 0;
    forget_marks();
    forget_map_read();
    forget_gl_failures();
    forget_text_report();

    // View and shell.
    info_panel = nullptr;
    panel_set = PanelSet{};
    demographics_panel = nullptr;
    question_panel = nullptr;
    about_box = nullptr;
    forget_find_question();
    forget_menus();
    file_dialog_state = FileDialogState{};
    quit_after_file_command = false;
    // Memory only: the file keeps its values until save_settings writes over them.
    settings = Settings{};
    // keep_first and text describe the file last read, so they go with its settings.
    settings_trouble = SettingsTrouble{};
}

} // namespace quorbel
