// The window-system calls of the scene layers for a program without a
// window: a frame is "presented" by finishing it in the offscreen buffer, a
// message box becomes a line on standard error, and no panel covers the
// picture.
#include <cstdio>

#include "os/os_file.h"
#include "scene/gl.h"
#include "winsys/winsys.h"

namespace quorbel {

void ws_message_box(const char* text, const char* caption) {
    os_print(stderr, "%s: %s\n", caption, text);
}

// No window: nothing covers the picture.
std::vector<AreaRect> ws_get_covering_panels() {
    return {};
}

void ws_warning(const char* text) {
    os_write_text(stderr, "quorbel: " + std::string(text) + "\n");
}

void ws_swap_buffers() {
    glFinish();
}

} // namespace quorbel
