// The PNG files of render and chart, written whole or not at all.
#include <cstdio>

#include "cli/cli.h"
#include "survey/file_io.h"

namespace quorbel::cli {

int write_png_file(const std::string& path, bool encoded, const std::vector<std::uint8_t>& png) {
    if (!encoded) return fail("can't encode the picture as PNG (out of memory)");
    const FileStatus status = write_file_atomically(path, [&](std::FILE* f) {
        return std::fwrite(png.data(), 1, png.size(), f) == png.size();
    });
    return written_or_fail(status, path);
}

} // namespace quorbel::cli
