/* The least a command of quorbel-cli can cost as a whole process: start,
 * read the command's input file whole, write as many bytes as the command
 * writes, and make a written file as durable as the command makes its own.
 * latency.py runs it beside each command, in pairs.
 *
 *     cli_floor IN|- -|OUT BYTES
 *
 * IN is read whole (- reads nothing: a command without an input file).
 * BYTES bytes are then written to standard output (OUT -), or as the file
 * OUT, replacing it the way a careful save does: a new file beside it,
 * written, its data flushed to the disk (fdatasync: the data and the size a
 * new file needs, no more), renamed over OUT, and the folder flushed so the
 * new name is on the disk too.
 *
 * The bytes written are the input's, repeated (zeros without an input):
 * what the kernel and the disk do for a write depends on how many bytes it
 * has, not on their values, so the floor need not compute the command's
 * output, and must not read it from somewhere the command does not.
 *
 * C and the C library only, with the system's own calls and no stdio
 * buffering, so the floor starts as fast as a program on this system can:
 * every library a command links beyond it is part of what it costs. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int fail(const char* what, const char* path) {
    fprintf(stderr, "cli_floor: %s %s: %s\n", what, path, strerror(errno));
    return 1;
}

/* Writes `bytes` bytes to fd: the `n` bytes at `data`, over and over. */
static int write_repeated(int fd, const char* data, size_t n, size_t bytes) {
    while (bytes > 0) {
        const ssize_t w = write(fd, data, n < bytes ? n : bytes);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return -1;
        bytes -= (size_t)w;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: cli_floor IN|- -|OUT BYTES\n");
        return 2;
    }
    const char* in = argv[1];
    const char* out = argv[2];
    char* end = NULL;
    const unsigned long long bytes = strtoull(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0') {
        fprintf(stderr, "cli_floor: BYTES is a count of bytes, not '%s'\n", argv[3]);
        return 2;
    }

    /* The input, whole; without one, a block of zeros. */
    static char zeros[65536];
    const char* data = zeros;
    size_t got = sizeof zeros;
    if (strcmp(in, "-") != 0) {
        const int fd = open(in, O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) return fail("can't read", in);
        const size_t size = (size_t)st.st_size;
        char* read_into = malloc(size > 0 ? size : 1);
        if (read_into == NULL) return fail("no memory for", in);
        got = 0;
        while (got < size) {
            const ssize_t r = read(fd, read_into + got, size - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return fail("can't read", in);
            if (r == 0) break;
            got += (size_t)r;
        }
        close(fd);
        if (got == 0 && bytes > 0) {
            fprintf(stderr, "cli_floor: %s is empty: nothing to write from\n", in);
            return 2;
        }
        data = read_into;
    }

    if (strcmp(out, "-") == 0) {
        if (write_repeated(STDOUT_FILENO, data, got, bytes) != 0)
            return fail("can't write", "stdout");
        return 0;
    }

    /* A new file beside OUT, in OUT's folder, renamed over it. */
    const char* slash = strrchr(out, '/');
    char folder[4096];
    char temp[4096 + 32];
    if (slash == NULL) {
        strcpy(folder, ".");
    } else {
        const size_t n = slash == out ? 1 : (size_t)(slash - out);
        if (n >= sizeof folder) {
            errno = ENAMETOOLONG;
            return fail("can't write", out);
        }
        memcpy(folder, out, n);
        folder[n] = '\0';
    }
    snprintf(temp, sizeof temp, "%s/.floor-%ld", folder, (long)getpid());
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail("can't create", temp);
    if (write_repeated(fd, data, got, bytes) != 0 || fdatasync(fd) != 0 || close(fd) != 0) {
        unlink(temp);
        return fail("can't write", temp);
    }
    if (rename(temp, out) != 0) {
        unlink(temp);
        return fail("can't rename over", out);
    }
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || (fsync(dir) != 0 && errno != EINVAL)) return fail("can't flush", folder);
    close(dir);
    return 0;
}
