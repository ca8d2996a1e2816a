#include "panels/registration.h"

#include "panels/about_box.h"
#include "panels/demographics_panel.h"
#include "panels/question_panel.h"
#include "shell/panel_hooks.h"

namespace quorbel {

void register_panels() {
    register_panel(PanelSlot::demographics, {&DEMOGRAPHICS_PANEL_TEMPLATE, demographics_panel_proc,
                                             show_demographic_filter});
    register_panel(PanelSlot::question,
                   {&QUESTION_PANEL_TEMPLATE, question_panel_proc, show_question});
    register_panel(PanelSlot::about, {&ABOUT_BOX_TEMPLATE, about_dialog_proc, nullptr});
}

namespace {
// Nothing names this object: the viewer links the library whole to keep it.
const struct Registrar {
    Registrar() { register_panels(); }
} registrar;
} // namespace

} // namespace quorbel
