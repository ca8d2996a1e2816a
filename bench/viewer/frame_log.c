/* Preloaded into a GLX program by startup.py: notes every frame presented
 * to a window that is on screen. glXSwapBuffers is passed on to the real
 * one; then, once the X server has the frame (XSync), one line is appended
 * to the file FRAME_LOG names: CLOCK_MONOTONIC in nanoseconds and the
 * window's width and height. Nothing else changes. */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static void (*real)(Display*, GLXDrawable) = NULL;
    /* dlsym gives an object pointer; POSIX lets it be read as a function's. */
    if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "glXSwapBuffers");
    /* A drawable that is no window (a pbuffer) gives an X error; only the
     * program's windows are presented to. */
    XWindowAttributes a;
    const int on_screen =
        XGetWindowAttributes(display, (Window)drawable, &a) && a.map_state == IsViewable;
    real(display, drawable);
    if (!on_screen) return;
    XSync(display, False);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = getenv("FRAME_LOG");
    FILE* f = path != NULL ? fopen(path, "a") : NULL;
    if (f == NULL) return;
    fprintf(f, "%lld %d %d\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, a.width,
            a.height);
    fclose(f);
}
