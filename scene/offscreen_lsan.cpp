// Mesa's OSMesa keeps a buffer record per OSMesaMakeCurrent that it never
// frees, and LeakSanitizer reports it at exit in every sanitizer build that
// renders offscreen. Every program linking quorbel_gl_offscreen links this
// file's object, which tells LeakSanitizer to ignore leaks allocated inside
// libOSMesa, and nothing else, without printing a note about it on standard
// error (the command-line tool's stderr is part of its interface). In builds
// without the sanitizer these functions are never called.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\n";
}

extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options() {
    return "print_suppressions=0";
}
