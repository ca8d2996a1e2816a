/* The least a command of quorbel-cli can cost as a whole process: start,
 * read the command's input file whole, write as many bytes as the command
 * writes, and make a written file as durable as the command makes its own.
 * latency.py runs it beside each command, in pairs.
 *
 *     cli_floor IN|- -|OUT BYTES
 *
 * IN is read whole (- reads nothing: a command without an input file).
 * BYTES bytes are then written to standard output (OUT -), or as the file
 * OUT, replaced as a careful save replaces it (floor_file.h).
 *
 * The bytes written are the input's, over and over (zeros without an
 * input): what the kernel and the disk do for a write depends on how many
 * bytes it has, not on their values, so the floor need not compute the
 * command's output, and must not read it from somewhere the command does
 * not.
 *
 * C and the C library only, linked statically, with the system's own calls
 * and no stdio buffering: the fastest a program starts and does this work
 * on this system. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "bench/floor/floor_file.h"

struct Output {
    const char* data; /* written over and over */
    size_t size;
    unsigned long long bytes; /* in all */
};

static int write_output(int fd, void* context) {
    const struct Output* o = context;
    for (unsigned long long left = o->bytes; left > 0;) {
        const size_t n = o->size < left ? o->size : (size_t)left;
        if (floor_write_all(fd, o->data, n) != 0) return -1;
        left -= n;
    }
    return 0;
}

static int fail(const char* what, const char* path) {
    fprintf(stderr, "cli_floor: %s %s: %s\n", what, path, strerror(errno));
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: cli_floor IN|- -|OUT BYTES\n");
        return 2;
    }
    const char* in = argv[1];
    const char* out = argv[2];
    char* end = NULL;
    struct Output o = {NULL, 0, strtoull(argv[3], &end, 10)};
    if (end == argv[3] || *end != '\0') {
        fprintf(stderr, "cli_floor: BYTES is a count of bytes, not '%s'\n", argv[3]);
        return 2;
    }
    static char zeros[65536];
    o.data = zeros;
    o.size = sizeof zeros;
    if (strcmp(in, "-") != 0) {
        o.data = floor_read_file(in, &o.size);
        if (o.data == NULL) return fail("can't read", in);
        if (o.size == 0 && o.bytes > 0) {
            fprintf(stderr, "cli_floor: %s is empty: nothing to write from\n", in);
            return 2;
        }
    }
    if (strcmp(out, "-") == 0) {
        if (write_output(STDOUT_FILENO, &o) != 0) return fail("can't write", "standard output");
    } else if (floor_replace(out, write_output, &o) != 0) {
        return fail("can't replace", out);
    }
    return 0;
}
