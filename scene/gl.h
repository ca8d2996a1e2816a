// The one way into OpenGL: every file of the program that calls OpenGL
// includes this header and no other GL header.
//
// Owns no state. The program uses OpenGL 1.1 fixed-function calls only; the
// GL implementation (libGL through GLX for the viewer, OSMesa for tests and
// the command-line tool) is chosen when a program is linked, not here.
#pragma once

#include <GL/gl.h>
