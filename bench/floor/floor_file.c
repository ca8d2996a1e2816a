/* The floors' file work (floor_file.h) with the system's own calls and no
 * stdio buffering. A replaced file's data is flushed with fdatasync: for a
 * new file that is its bytes and its size, all a reader after a crash
 * needs, and never more than the fsync the program makes. */
#define _GNU_SOURCE
#include "bench/floor/floor_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

char* floor_read_file(const char* path, size_t* size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return NULL;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return NULL;
    }
    char* data = malloc(st.st_size > 0 ? (size_t)st.st_size : 1);
    size_t got = 0;
    while (data != NULL && got < (size_t)st.st_size) {
        const ssize_t r = read(fd, data + got, (size_t)st.st_size - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            free(data);
            data = NULL;
            if (r == 0) errno = EIO; /* shorter than it said */
            break;
        }
        got += (size_t)r;
    }
    const int cause = errno;
    close(fd);
    errno = cause;
    *size = got;
    return data;
}

int floor_write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return -1;
        }
        data += w;
        n -= (size_t)w;
    }
    return 0;
}

int floor_replace(const char* path, int (*fill)(int fd, void* context), void* context) {
    char folder[4096];
    char temp[4096 + 32];
    const char* slash = strrchr(path, '/');
    if (slash == NULL) {
        strcpy(folder, ".");
    } else {
        const size_t n = slash == path ? 1 : (size_t)(slash - path);
        if (n >= sizeof folder) {
            errno = ENAMETOOLONG;
            return -1;
        }
        memcpy(folder, path, n);
        folder[n] = '\0';
    }
    snprintf(temp, sizeof temp, "%s/.floor-%ld", folder, (long)getpid());
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    int failed = fill(fd, context) != 0 || fdatasync(fd) != 0;
    int cause = errno;
    if (close(fd) != 0 && !failed) {
        failed = 1;
        cause = errno;
    }
    if (!failed && rename(temp, path) != 0) {
        failed = 1;
        cause = errno;
    }
    if (failed) {
        unlink(temp);
        errno = cause;
        return -1;
    }
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    const int synced = fsync(dir) == 0 || errno == EINVAL; /* some file systems cannot */
    cause = errno;
    close(dir);
    errno = cause;
    return synced ? 0 : -1;
}
