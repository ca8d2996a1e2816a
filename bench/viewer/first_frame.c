/* Preloaded into a GLX program by startup.py: notes the moment the first
 * frame reaches a window that is on screen. glXSwapBuffers is passed on to
 * the real one; on the first call whose window is viewable, once the X
 * server has the frame (XSync), CLOCK_MONOTONIC is written in nanoseconds to
 * the file FIRST_FRAME_FILE names. Nothing else changes. */
#define _GNU_SOURCE
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int noted = 0;

static int viewable(Display* display, GLXDrawable drawable) {
    XWindowAttributes a;
    /* A drawable that is no window (a pbuffer) gives an X error; only the
     * program's windows are asked about here. */
    return XGetWindowAttributes(display, (Window)drawable, &a) && a.map_state == IsViewable;
}

void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static void (*real)(Display*, GLXDrawable) = NULL;
    /* dlsym gives an object pointer; POSIX lets it be read as a function's. */
    if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "glXSwapBuffers");
    const int on_screen = !noted && viewable(display, drawable);
    real(display, drawable);
    if (!on_screen) return;
    XSync(display, False);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    noted = 1;
    const char* path = getenv("FIRST_FRAME_FILE");
    FILE* f = path != NULL ? fopen(path, "w") : NULL;
    if (f == NULL) return;
    fprintf(f, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    fclose(f);
}
