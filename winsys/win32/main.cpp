// The viewer's entry on Windows: the command line split into words by the
// system (CommandLineToArgvW), as UTF-8 texts, then the program's own
// entry.
#include <string>
#include <vector>

#include "winsys/core.h"
#include "winsys/win32/wide_text.h"
#include "winsys/win32/win32_backend.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
    quorbel::win32::set_start(instance, show_command);
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        // The first word is the program's name.
        for (int i = 1; i < count; ++i) arguments.push_back(quorbel::win32::narrow(words[i]));
        LocalFree(words);
    }
    quorbel::core::set_command_line(std::move(arguments));
    return quorbel::win_main();
}
