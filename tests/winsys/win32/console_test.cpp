// What the programs print reaches a console as written: quorbel-cli.exe's
// texts with letters outside ASCII (a console reads bytes in its own code
// page, so UTF-8 written as bytes would show garbled), and the viewer's
// --version, --help and refusal, which a window program would print
// nowhere without the console of the program that started it. The test
// makes a console of its own, starts each program in it as a command
// prompt does (no streams handed over), and reads what the console shows.
#include "winsys/win32/windows_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winsys/win32/wide_text.h"

namespace quorbel {
namespace {

class ConsoleOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        FreeConsole();
        ASSERT_TRUE(AllocConsole());
        screen_ =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(screen_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
        FreeConsole();
    }

    // Runs the command line in the console and returns its exit code, the
    // screen cleared first.
    DWORD run(const std::string& command_line) {
        clear();
        std::wstring line = win32::widen(command_line);
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &start, &process)) {
            ADD_FAILURE() << "can't start " << command_line;
            return 9999;
        }
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0) << command_line;
        DWORD code = 9999;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code;
    }

    // The screen's rows, trailing blanks cut, as one UTF-8 text.
    std::string shown() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(screen_, &info)) return {};
        std::string text;
        std::vector<wchar_t> row(static_cast<std::size_t>(info.dwSize.X));
        for (SHORT y = 0; y < info.dwSize.Y; ++y) {
            DWORD read = 0;
            ReadConsoleOutputCharacterW(screen_, row.data(), static_cast<DWORD>(row.size()),
                                        COORD{0, y}, &read);
            std::wstring line(row.data(), read);
            line.erase(line.find_last_not_of(L' ') + 1);
            if (!line.empty()) text += win32::narrow(line) + "\n";
        }
        return text;
    }

    void clear() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(screen_, &info);
        DWORD written = 0;
        FillConsoleOutputCharacterW(screen_, L' ',
                                    static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y, COORD{0, 0},
                                    &written);
        SetConsoleCursorPosition(screen_, COORD{0, 0});
    }

    HANDLE screen_ = INVALID_HANDLE_VALUE;
};

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

TEST_F(ConsoleOutput, TheToolShowsNamesWithAnyLettersWhole) {
    const std::string missing = "C:\\nowhere\\Umfrage für Ωmega ñ.lto";
    EXPECT_EQ(run(quoted(QUORBEL_CLI_EXE) + " tally " + quoted(missing)), 2u);
    const std::string screen = shown();
    EXPECT_NE(screen.find("quorbel-cli: "), std::string::npos) << screen;
    EXPECT_NE(screen.find("Umfrage für Ωmega ñ.lto"), std::string::npos) << screen;

    EXPECT_EQ(run(quoted(QUORBEL_CLI_EXE) + " --version"), 0u);
    EXPECT_EQ(shown(), "quorbel-cli " QUORBEL_VERSION "\n");
}

TEST_F(ConsoleOutput, TheViewerPrintsVersionHelpAndRefusalsToItsStartersConsole) {
    EXPECT_EQ(run(quoted(QUORBEL_VIEWER_EXE) + " --version"), 0u);
    EXPECT_EQ(shown(), "quorbel " QUORBEL_VERSION "\n");

    EXPECT_EQ(run(quoted(QUORBEL_VIEWER_EXE) + " --help"), 0u);
    EXPECT_EQ(shown().rfind("usage: quorbel [FILE.lto]\n", 0), 0u) << shown();

    EXPECT_EQ(run(quoted(QUORBEL_VIEWER_EXE) + " --größe"), 2u);
    EXPECT_EQ(shown().rfind("quorbel: unknown option --größe\nusage: quorbel", 0), 0u) << shown();
}

} // namespace
} // namespace quorbel
