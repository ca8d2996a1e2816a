// The window-system calls the scene layers make, for the render program: a
// frame is "presented" by finishing it in the offscreen buffer, a message
// box is an error line as every command writes one (one line with the
// tool's prefix, the box's lines joined), and no panel covers the picture.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "scene/gl.h"
#include "winsys/winsys.h"

namespace quorbel {

namespace {

// The lines of a box's text as one: after a line that ends a sentence
// ("can't read map!") the next follows a space, after any other a
// semicolon and the next's first word in small letters.
std::string one_line(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line(text.substr(at, end - at));
        if (!line.empty()) {
            if (!out.empty()) {
                const char last = out.back();
                if (last == '!' || last == '.' || last == '?') {
                    out += ' ';
                } else {
                    out += "; ";
                    if (line.size() > 1 && std::isupper(static_cast<unsigned char>(line[0])) &&
                        std::islower(static_cast<unsigned char>(line[1])))
                        line[0] =
                            static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
                }
            }
            out += line;
        }
        at = end + 1;
    }
    return out;
}

} // namespace

void ws_message_box(const char* text, const char* /*caption*/) {
    cli::fail(one_line(text));
}

void ws_warning(const char* text) {
    cli::warn(text);
}

// No window: nothing covers the picture.
std::vector<AreaRect> ws_get_covering_panels() {
    return {};
}

void ws_swap_buffers() {
    glFinish();
}

} // namespace quorbel
