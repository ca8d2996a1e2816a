// Runs a command line and captures its exit status, standard output and
// standard error, for tests of quorbel-cli.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace quorbel::test {

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline CommandResult run_command(const std::string& command) {
    static int serial = 0;
    const std::string base =
        "/tmp/quorbel-cmd-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    const std::string out = base + ".out", err = base + ".err";
    const int raw = std::system((command + " >" + out + " 2>" + err).c_str());
    CommandResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

} // namespace quorbel::test
