/*
 * Holds the one view state, constant-initialised before any dynamic initialisation runs.
 */
#include "scene/view_state.h"

namespace quorbel {

ViewState view_state = START_VIEW_STATE;

void default_location() {
    view_state.view_target = view_state.axis_origin;
}

} // namespace quorbel
