// View-state commands: the menu command that moves the view back home. The
// state itself (ViewState, view_state) is defined in scene/view_state.h.
//
// Owns no state of its own; writes view_state.view_target.
#pragma once

#include "scene/view_state.h"

namespace quorbel {

// "Default Location": view_target = axis_origin. Zoom, angles and chart
// offsets stay; the caller redraws.
void default_location();

} // namespace quorbel
