// Imports one survey file a given number of times and nothing else, for
// profilers that count instructions (Cachegrind, Callgrind) or sample
// (perf): the difference between two runs with different counts is the
// cost of that many imports, start-up and the first allocation excluded.
//
//     import_loop FILE COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "survey/csv_import.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_loop FILE COUNT\n");
        return 2;
    }
    const std::string path = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    for (long i = 0; i < count; ++i) {
        quorbel::FileStatus status;
        if (!quorbel::import_csv_file(path, &status)) {
            std::fprintf(stderr, "%s\n", quorbel::describe_file_error(status, path).c_str());
            return 1;
        }
    }
    return 0;
}
