#include "scene/view_state.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

ViewState view_state = START_VIEW_STATE;
float drawing_scale = 1.0f;

void default_location() {
    view_state.view_target = view_state.axis_origin;
    // A chart dragged away comes back to its place with the view.
    view_state.chart_offset_x = 0;
    view_state.chart_offset_y = 0;
}

void set_drawing_scale(float scale) {
    drawing_scale = scale >= 1.0f ? std::min(scale, MAX_DRAWING_SCALE) : 1.0f;
}

int scaled_pixels(float pixels) {
    return static_cast<int>(std::lround(pixels * drawing_scale));
}

} // namespace quorbel
