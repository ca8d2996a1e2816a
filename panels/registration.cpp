// Enters the three panels in the shell's panel table, so that start-up
// creates them in their order and the Default Demographics and Default
// Question commands bring them in line with the filter.
#include "panels/about_box.h"
#include "panels/demographics_panel.h"
#include "panels/question_panel.h"
#include "shell/panel_hooks.h"

namespace quorbel {
namespace {

const PanelRegistrar demographics_registrar{
    PanelSlot::demographics,
    {&DEMOGRAPHICS_PANEL_TEMPLATE, demographics_panel_proc, show_demographic_filter}};
const PanelRegistrar question_registrar{
    PanelSlot::question, {&QUESTION_PANEL_TEMPLATE, question_panel_proc, show_question}};
const PanelRegistrar about_registrar{PanelSlot::about,
                                     {&ABOUT_BOX_TEMPLATE, about_dialog_proc, nullptr}};

} // namespace
} // namespace quorbel
