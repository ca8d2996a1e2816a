#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "os/os_file.h"
#include "survey/store.h"

namespace quorbel::cli {

namespace {
// A static inside the function is built on the first call. A registration made while another
// source file's globals are being initialised therefore finds a usable list, whatever order the
// files are initialised in.
std::vector<Command>& table() {
    static std::vector<Command> t;
    return t;
}
} // namespace

void register_command(const Command& command) {
    table().push_back(command);
}

const std::vector<Command>& commands() {
    // Registration order across source files is not fixed by the language, so sorting here gives
    // the help text a steady order.
    std::sort(table().begin(), table().end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    return table();
}

int fail(std::string_view message) {
    os_write_text(stderr, "quorbel-cli: " + std::string(message) + "\n");
    return EXIT_FAILED;
}

bool warn(std::string_view message) {
    return os_write_text(stderr, "quorbel-cli: warning: " + std::string(message) + "\n");
}

bool load_records_or_fail(const std::string& path) {
    FileStatus status;
    RecordCheck check;
    if (!load_record_file(path, &status, &check)) {
        fail(describe_file_error(status, input_name(path)));
        return false;
    }
    std::string suspect = describe_record_check(check);
    if (suspect.empty()) return true;
    return warn(input_name(path) + ": " + std::to_string(check.records) + " records read, " +
                suspect);
}

bool check_distinct_or_fail(const std::string& input, const std::string& output) {
    if (input == STANDARD_STREAM || output == STANDARD_STREAM) return true;
    const FileStatus status = check_not_same_file(input, output);
    if (status.ok()) return true;
    fail(describe_file_error(status, output));
    return false;
}

int written_or_fail(const FileStatus& status, const std::string& path) {
    if (status.ok()) return 0;
    const std::string message = describe_file_error(status, output_name(path));
    if (status.error != FileError::not_committed) return fail(message);
    // The file is there, whole: what failed only makes it safe from a crash.
    warn(message);
    return 0;
}

} // namespace quorbel::cli

namespace {
void print_help(std::FILE* out) {
    std::string text = "usage: quorbel-cli COMMAND [ARGUMENTS]\n"
                       "       quorbel-cli help | --help | --version\n\ncommands:\n";
    for (const auto& c : quorbel::cli::commands()) {
        text += "  " + std::string(c.name) + " " + std::string(c.usage) + "\n      " +
                std::string(c.summary) + "\n";
    }
    text += "\nA file name of - is standard input, or standard output for a file written.\n";
    quorbel::os_write_text(out, text);
}
} // namespace

namespace {
// The text asked for on standard output; a failed write of it is an error.
int print_to_stdout(void (*print)()) {
    print();
    // ferror also catches a write that failed earlier, while the text was being printed, which the
    // last flush alone may not report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return quorbel::cli::fail("can't write standard output");
    return 0;
}

int run(int argc, char** argv) {
    quorbel::os_binary_stdout(); // CSV and tables are written byte for byte
    if (argc < 2) {
        print_help(stderr);
        return quorbel::cli::EXIT_FAILED;
    }
    const std::string_view name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        return print_to_stdout([] { print_help(stdout); });
    }
    if (name == "--version") {
        return print_to_stdout(
            [] { quorbel::os_write_text(stdout, "quorbel-cli " QUORBEL_VERSION "\n"); });
    }
    std::vector<std::string_view> args(argv + 2, argv + argc);
    for (const auto& c : quorbel::cli::commands()) {
        if (c.name == name) return c.run(args);
    }
    quorbel::os_print(stderr, "quorbel-cli: unknown command '%s' (try quorbel-cli help)\n",
                      argv[1]);
    return quorbel::cli::EXIT_FAILED;
}
} // namespace

#ifdef _WIN32
// Windows gives main() its arguments in the system's ANSI code page, where a
// path with letters outside it is lost; the program's texts are UTF-8, so
// the arguments come from the wide-character entry point and are turned
// into UTF-8 here.
int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> texts;
    for (int i = 0; i < argc; ++i) {
        const std::u8string text = std::filesystem::path(wargv[i]).u8string();
        texts.emplace_back(text.begin(), text.end());
    }
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    return run(argc, argv.data());
}
#else
int main(int argc, char** argv) {
    return run(argc, argv);
}
#endif
