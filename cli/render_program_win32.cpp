#include <windows.h>

#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/render_program.h"

namespace quorbel::cli {

namespace {

// The folder of the running executable, with its closing separator, or
// nothing when the system does not say.
std::wstring own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path.substr(0, path.find_last_of(L"\\/") + 1);
        }
        path.resize(path.size() * 2);
    }
}

// What follows the program name in this process's command line, exactly as
// it was given: the program name ends at the closing quote when it starts
// with one, else at the first space or tab, as the C runtime reads it.
const wchar_t* arguments_after_program_name(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
    }
    return line;
}

std::string narrow(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

// The arguments go over as the original command line, not re-quoted from
// `args`: the render program reads them exactly as quorbel-cli did
// ("render" comes first in both).
int run_render_program(std::span<const std::string_view>) {
    const std::wstring folder = own_folder();
    if (folder.empty()) return fail("can't find the folder of quorbel-cli to start the renderer");
    std::wstring program = folder;
    for (const char* c = RENDER_PROGRAM; *c != '\0'; ++c) program += static_cast<wchar_t>(*c);
    std::wstring line = L"\"" + program + L"\"" + arguments_after_program_name(GetCommandLineW());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::fflush(nullptr);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return fail("can't start the renderer " + narrow(program));
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = EXIT_FAILED;
    if (!GetExitCodeProcess(process.hProcess, &status)) status = EXIT_FAILED;
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

} // namespace quorbel::cli
