// The two window-system calls the scene makes, for the scene tests: message
// boxes are logged, presenting finishes the offscreen frame and is counted.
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

void ws_swap_buffers() {
    glFinish();
    ++test::swap_count();
}

} // namespace quorbel
