// Mesa's OSMesa keeps a buffer record per OSMesaMakeCurrent that it never
// frees, and LeakSanitizer reports it at exit in every sanitizer build that
// renders offscreen. Every program linking quorbel_gl_offscreen compiles this
// file, which tells LeakSanitizer to ignore leaks allocated inside
// libOSMesa, and nothing else; in builds without the sanitizer it is unused.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\n";
}
