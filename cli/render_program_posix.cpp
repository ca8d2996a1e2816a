/*
 * Replaces the running process with the render program from the same folder. The folder comes from
 * the /proc/self/exe link, and the arguments are copied into a fresh argument list for execv.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/cli.h"
#include "cli/render_program.h"

namespace quorbel::cli {

namespace {

// The folder of the running executable, with its closing '/', or nothing
// when the system does not say.
std::string own_folder() {
    std::vector<char> path(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        // readlink cuts a long path without saying so, so a completely filled buffer is taken as
        // too small and doubled, from 4096 to 8192 and so on.
        if (static_cast<std::size_t>(n) < path.size()) {
            const std::string self(path.data(), static_cast<std::size_t>(n));
            return self.substr(0, self.rfind('/') + 1);
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

int run_render_program(std::span<const std::string_view> args) {
    const std::string folder = own_folder();
    if (folder.empty()) return fail("can't find the folder of quorbel-cli to start the renderer");
    const std::string program = folder + RENDER_PROGRAM;
    std::vector<std::string> words{RENDER_PROGRAM, std::string(RENDER_NAME)};
    for (std::string_view a : args) words.emplace_back(a);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // A successful execv discards this process's stdio buffers, so pending output must go out
    // first.
    std::fflush(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails, as it does not return otherwise.
    return fail("can't start the renderer " + program + ": " + std::strerror(errno));
}

} // namespace quorbel::cli
