#include "scene/gl_check.h"

#include <cstdio>
#include <set>
#include <string_view>

#include "scene/gl.h"
#include "winsys/winsys.h"

namespace quorbel {

namespace {

struct GlErrorName {
    unsigned code;
    const char* name;
};

constexpr GlErrorName GL_ERROR_NAMES[] = {
    {GL_INVALID_ENUM, "GL_INVALID_ENUM"},           {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
    {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"}, {GL_STACK_OVERFLOW, "GL_STACK_OVERFLOW"},
    {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"},     {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
};

// The operations whose failure has been shown in this run.
std::set<std::string, std::less<>> failures_told;

} // namespace

std::string gl_error_name(unsigned error) {
    for (const GlErrorName& e : GL_ERROR_NAMES)
        if (e.code == error) return e.name;
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", error);
    return text;
}

bool gl_succeeded(const char* operation, const std::string& what) {
    const GLenum first = glGetError();
    if (first == GL_NO_ERROR) return true;
    // OpenGL keeps one flag per kind of error: read them all, so the next
    // check starts clean.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (failures_told.insert(operation).second) {
        const std::string text = std::string(operation) + "() - OpenGL could not make " + what +
                                 ": " + gl_error_name(first);
        ws_message_box(text.c_str(), "ERROR!");
    }
    return false;
}

void forget_gl_failures() {
    failures_told.clear();
}

} // namespace quorbel
