// The check of OpenGL's answer after each texture upload and display-list
// compilation of the scene: a renderer that refuses one (a texture larger
// than it takes, no memory left) would otherwise leave a white map or no
// columns without a word.
//
// Owns the record of which operations' failures have been shown, so each
// is told once in a run (a rebuild that fails fails again at every
// change); forget_gl_failures clears it.
#pragma once

#include <string>

namespace quorbel {

// The name of an OpenGL error code ("GL_OUT_OF_MEMORY"), or its number in
// hexadecimal for one the program does not know.
std::string gl_error_name(unsigned error);

// True when OpenGL reports no error since the last check. Otherwise shows,
// the first time for this `operation`, the message box "ERROR!" with
// "<operation>() - OpenGL could not make <what>: <error name>", and
// returns false.
bool gl_succeeded(const char* operation, const std::string& what);

void forget_gl_failures();

} // namespace quorbel
