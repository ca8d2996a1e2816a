/*
 * Brings the view back to the axis origin without drawing anything.
 */
#include "view/view_state.h"

namespace quorbel {

void default_location() {
    view_state.view_target = view_state.axis_origin;
}

} // namespace quorbel
