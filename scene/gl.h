// The one way into OpenGL: every file of the program that calls OpenGL
// includes this header and no other GL header.
//
// Owns no state. The program uses OpenGL 1.1 fixed-function calls only; the
// GL implementation (libGL through GLX for the viewer, OSMesa for tests and
// the command-line tool, opengl32 on Windows) is chosen when a program is
// linked, not here.
#pragma once

#if defined(_WIN32) && !(defined(WINGDIAPI) && defined(APIENTRY))
// Windows' <GL/gl.h> declares its functions with two macros that
// <windows.h> defines; without them it includes all of <windows.h>, whose
// macros would clash with the window-system interface's names. The two
// macros say only how the functions are reached: imported from opengl32.dll
// with the standard calling convention. They are dropped again afterwards,
// so that a file including <windows.h> after this header gets that header's
// own definitions.
#define WINGDIAPI __declspec(dllimport)
#define APIENTRY __stdcall
#define QUORBEL_GL_MACROS
#endif

#include <GL/gl.h>

#ifdef QUORBEL_GL_MACROS
#undef WINGDIAPI
#undef APIENTRY
#undef QUORBEL_GL_MACROS
#endif
