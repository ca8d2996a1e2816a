#include "scene/view_state.h"

namespace quorbel {

ViewState view_state = START_VIEW_STATE;

} // namespace quorbel
