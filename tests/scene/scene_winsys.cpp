// The window-system calls the scene makes, for the scene tests: message
// boxes are logged, warnings go to standard error, presenting finishes the
// offscreen frame and is counted, and the panels over the drawing area are
// the ones a test names.
#include <cstdio>

#include "scene/gl.h"
#include "tests/scene/scene_support.h"
#include "winsys/winsys.h"

namespace quorbel {

void ws_message_box(const char* text, const char* caption) {
    test::message_boxes().push_back({text, caption});
}

void ws_warning(const char* text) {
    std::fprintf(stderr, "quorbel: %s\n", text);
}

std::vector<AreaRect> ws_get_covering_panels() {
    return test::covering_panels();
}

void ws_swap_buffers() {
    glFinish();
    ++test::swap_count();
}

} // namespace quorbel
