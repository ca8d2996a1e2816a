// The Windows installer as a user runs it, under Wine: a silent install
// (/S) into a folder with spaces and letters outside ASCII, the tool run
// from there, the Start-menu entry, the .lto association and the entry of
// Apps & features in the registry, then a silent uninstall, which leaves
// nothing of what it installed and keeps the user's settings.
//
// The installer takes the folder as /D=FOLDER, unquoted and last, so the
// test starts it with a command line of its own making (a shell would
// quote the argument, which the installer does not read).
#include "winsys/win32/windows_api.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "winsys/win32/wide_text.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;

struct Finished {
    DWORD code = 9999;
    std::string out; // standard output
};

// Runs the command line in `folder` with standard output to a file and
// waits for it (at most a minute).
Finished run(const std::wstring& command_line, const fs::path& folder) {
    Finished r;
    const fs::path out_file = fs::temp_directory_path() / L"quorbel-installer-test.out";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(out_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "can't make " << out_file;
        return r;
    }
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring line = command_line;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &start, &process);
    CloseHandle(out);
    if (!started) {
        ADD_FAILURE() << "can't start " << win32::narrow(command_line);
        return r;
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0)
        << win32::narrow(command_line);
    GetExitCodeProcess(process.hProcess, &r.code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::ifstream in(out_file, std::ios::binary);
    r.out.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

// A text value of the registry, or "(none)" when it is not there.
std::string registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return "(none)";
    wchar_t value[1024] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    const LONG got =
        RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(opened);
    if (got != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return "(none)";
    return win32::narrow(value);
}

fs::path known_folder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, csidl, nullptr, 0, path) != S_OK) return {};
    return path;
}

std::string utf8(const fs::path& p) {
    return win32::narrow(p.wstring());
}

constexpr const wchar_t* UNINSTALL_KEY =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorbel";

TEST(WindowsInstaller, InstallsRunsAndUninstallsSilently) {
    const fs::path folder = known_folder(CSIDL_PROGRAM_FILES) / L"Quörbel Ünïcødé Ω";
    const fs::path start_menu = known_folder(CSIDL_COMMON_PROGRAMS) / L"Quorbel.lnk";
    const fs::path settings = known_folder(CSIDL_APPDATA) / L"Quorbel" / L"settings.ini";
    ASSERT_FALSE(folder.parent_path().empty());
    std::error_code ignored;
    fs::remove_all(folder, ignored); // what a run that failed midway left
    // The user's settings, which the uninstall must keep: the viewer's own,
    // or a stand-in of the test's.
    const bool had_settings = fs::exists(settings);
    if (!had_settings) {
        fs::create_directories(settings.parent_path());
        std::ofstream(settings) << "# kept by the uninstall\n";
    }
    const auto settings_text = [&settings] {
        std::ifstream in(settings, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string settings_before = settings_text();
    const fs::path empty_folder = fs::temp_directory_path();

    // 1. The silent install into the folder.
    const std::wstring installer = win32::widen(QUORBEL_INSTALLER);
    const Finished install = run(L"\"" + installer + L"\" /S /D=" + folder.wstring(), empty_folder);
    ASSERT_EQ(install.code, 0u);
    for (const wchar_t* f :
         {L"quorbel.exe", L"quorbel-cli.exe", L"quorbel-cli-render.exe", L"uninstall.exe",
          L"README.txt", L"data\\maps\\lotto_dist.bmp", L"data\\fonts\\DejaVuSans.ttf",
          L"data\\fonts\\LICENSE", L"data\\samples\\survey.lto", L"data\\charts\\README.md"})
        EXPECT_TRUE(fs::is_regular_file(folder / f)) << utf8(folder / f);
    EXPECT_TRUE(fs::is_regular_file(start_menu)) << "no Start-menu entry " << utf8(start_menu);

    // 2. The tool from there, in a folder of no data: it finds the sample
    // and counts it.
    const std::wstring cli = L"\"" + (folder / L"quorbel-cli.exe").wstring() + L"\"";
    const Finished version = run(cli + L" --version", empty_folder);
    EXPECT_EQ(version.code, 0u);
    EXPECT_EQ(version.out, "quorbel-cli " QUORBEL_VERSION "\n");
    const Finished tally =
        run(cli + L" tally \"" + (folder / L"data\\samples\\survey.lto").wstring() + L"\"",
            empty_folder);
    EXPECT_EQ(tally.code, 0u);
    EXPECT_EQ(tally.out.rfind("level,code,name,count,percent,base,base_percent", 0), 0u)
        << tally.out.substr(0, 200);
    // No --where: every respondent of the sample counts, each a record of
    // 80 bytes.
    const std::string all =
        std::to_string(fs::file_size(folder / L"data\\samples\\survey.lto") / 80);
    EXPECT_NE(tally.out.find("\nstate,0,," + all + ",100.00," + all + ",100.00"), std::string::npos)
        << "the sample's " << all << " respondents counted";

    // 3. The registry: .lto opens in the viewer, and Apps & features knows
    // the program and its uninstaller.
    EXPECT_EQ(registry_text(HKEY_CLASSES_ROOT, L".lto", L""), "Quorbel.RecordFile");
    const std::string viewer = "\"" + utf8(folder / L"quorbel.exe") + "\"";
    EXPECT_EQ(registry_text(HKEY_CLASSES_ROOT, L"Quorbel.RecordFile\\shell\\open\\command", L""),
              viewer + " \"%1\"");
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, L"DisplayName"),
              "Quorbel " QUORBEL_VERSION);
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, L"DisplayVersion"), QUORBEL_VERSION);
    const std::string uninstaller = "\"" + utf8(folder / L"uninstall.exe") + "\"";
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, L"UninstallString"), uninstaller);
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, L"QuietUninstallString"),
              uninstaller + " /S");

    // 4. The silent uninstall: it runs a copy of itself from the temporary
    // folder, which removes the files once the original has ended, so the
    // test waits for the folder to go (a minute at most).
    const Finished uninstall = run(win32::widen(uninstaller) + L" /S", empty_folder);
    EXPECT_EQ(uninstall.code, 0u);
    const DWORD deadline = GetTickCount() + 60000;
    while (fs::exists(folder) && GetTickCount() < deadline) Sleep(50);
    EXPECT_FALSE(fs::exists(folder))
        << "left in the folder: "
        << (fs::exists(folder) ? utf8(*fs::directory_iterator(folder)) : std::string());
    EXPECT_FALSE(fs::exists(start_menu));
    EXPECT_EQ(registry_text(HKEY_CLASSES_ROOT, L".lto", L""), "(none)");
    EXPECT_EQ(registry_text(HKEY_CLASSES_ROOT, L"Quorbel.RecordFile\\shell\\open\\command", L""),
              "(none)");
    EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, L"DisplayName"), "(none)");
    EXPECT_EQ(settings_text(), settings_before) << "the settings stay";

    if (!had_settings) {
        fs::remove(settings, ignored);
        fs::remove(settings.parent_path(), ignored);
    }
}

} // namespace
} // namespace quorbel
