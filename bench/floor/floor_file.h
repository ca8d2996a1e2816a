/* The floors' file work, done the fastest way the system allows: reading a
 * file whole, and replacing a file as durably as the program replaces its
 * own (see floor_file.c). Plain C, for the C and C++ floors alike. */
#ifndef QUORBEL_BENCH_FLOOR_FILE_H
#define QUORBEL_BENCH_FLOOR_FILE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the file at `path` whole into memory the caller frees; its size in
 * *size. NULL with errno set on failure. */
char* floor_read_file(const char* path, size_t* size);

/* Writes all `n` bytes at `data` to `fd`. 0, or -1 with errno set. */
int floor_write_all(int fd, const char* data, size_t n);

/* Replaces the file `path` the way a careful save does: a new file beside
 * it, filled by `fill` (0 on success, -1 with errno set), its data flushed
 * to the disk, renamed over `path`, and the folder flushed so the new name
 * is on the disk too. 0, or -1 with errno set (the new file removed). */
int floor_replace(const char* path, int (*fill)(int fd, void* context), void* context);

#ifdef __cplusplus
}
#endif

#endif
