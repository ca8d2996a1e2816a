// The resources of the three Windows programs, read from the built files
// as Windows reads them: the manifest (common controls 6, DPI awareness,
// the supported systems, no request for administrator rights), the icon
// at every size from 16 to 256 pixels, and the version information of the
// one project version with each program's own description.
#include "winsys/win32/windows_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "winsys/win32/wide_text.h"

namespace quorbel {
namespace {

// The programs, as CMake names their files.
const char* const PROGRAMS[] = {QUORBEL_VIEWER_EXE, QUORBEL_CLI_EXE, QUORBEL_RENDER_EXE};

// A program's file loaded as data, for its resources only.
class ProgramFile {
  public:
    // Mapping the file as data runs none of its code and loads none of the DLLs it imports. A
    // failed load leaves the handle null, so each test asserts module() before it asks for a
    // resource.
    explicit ProgramFile(const char* path)
        : module_(LoadLibraryExW(win32::widen(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ProgramFile() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // A copy would hold the same handle, and the second destructor would free a module already
    // released.
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;
    HMODULE module() const { return module_; }

    // The bytes of resource `id` of `type`; empty when there is none.
    std::string resource(LPCWSTR type, int id) const {
        HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
        if (found == nullptr) return {};
        HGLOBAL loaded = LoadResource(module_, found);
        // The locked pointer leads into the mapped module and needs no unlocking, but it dies with
        // the module; hence the result is a copy.
        const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
        if (bytes == nullptr) return {};
        // The size is passed explicitly because binary resources such as the icon group contain
        // zero bytes, at which a plain C string would end.
        return std::string(static_cast<const char*>(bytes), SizeofResource(module_, found));
    }

  private:
    HMODULE module_;
};

TEST(ProgramResources, ManifestAsksForCommonControls6AndDpiAwareness) {
    for (const char* path : PROGRAMS) {
        SCOPED_TRACE(path);
        const ProgramFile program(path);
        ASSERT_NE(program.module(), nullptr);
        const std::string manifest = program.resource(MAKEINTRESOURCEW(24), 1);
        ASSERT_FALSE(manifest.empty()) << "no manifest";
        // Each entry is matched as exact text, so even a change of spacing or attribute order in
        // the manifest fails here.
        const char* const wanted[] = {
            "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
            "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true<",
            ">PerMonitorV2, System</dpiAwareness>",
            "level=\"asInvoker\"",
            "{e2011457-1546-43c5-a5fe-008deee3d3f0}", // Vista
            "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // 7
            "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // 8
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // 8.1
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // 10 and 11
        };
        for (const char* w : wanted) EXPECT_NE(manifest.find(w), std::string::npos) << w;
    }
}

// The icon group's entries (GRPICONDIR): each size once, every one loadable.
TEST(ProgramResources, IconHasEverySizeFrom16To256) {
    for (const char* path : PROGRAMS) {
        SCOPED_TRACE(path);
        const ProgramFile program(path);
        ASSERT_NE(program.module(), nullptr);
        const std::string group = program.resource(MAKEINTRESOURCEW(14), 1); // RT_GROUP_ICON
        // The header is three 16-bit words, the last being the entry count; without these six
        // bytes word(4) would read past the end.
        ASSERT_GE(group.size(), 6u) << "no icon";
        // Reads a little-endian 16-bit value: bytes 20 00 give 32. The casts through unsigned char
        // keep bytes from 0x80 up from being sign-extended. It checks no bounds, so the size has
        // to be asserted before each use.
        const auto word = [&group](std::size_t at) {
            return static_cast<unsigned>(static_cast<unsigned char>(group[at])) |
                   static_cast<unsigned>(static_cast<unsigned char>(group[at + 1])) << 8;
        };
        const unsigned count = word(4);
        // Seven images make 6 + 14 * 7 = 104 bytes. The exact match also keeps every index in the
        // loop below inside the group.
        ASSERT_EQ(group.size(), 6u + 14u * count);
        std::set<int> sizes;
        for (unsigned i = 0; i < count; ++i) {
            // An entry starts with its width in one byte, which cannot hold 256, so that size is
            // stored as 0.
            const int side = static_cast<unsigned char>(group[6 + 14 * i]);
            sizes.insert(side == 0 ? 256 : side);
            EXPECT_EQ(word(6 + 14 * i + 6), 32u) << "bits per pixel of entry " << i;
        }
        EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
        for (const int side : sizes) {
            // Loaded without LR_SHARED, so each icon belongs to the test and has to be destroyed.
            HANDLE icon = LoadImageW(program.module(), MAKEINTRESOURCEW(1), IMAGE_ICON, side, side,
                                     LR_DEFAULTCOLOR);
            EXPECT_NE(icon, nullptr) << side;
            if (icon != nullptr) DestroyIcon(static_cast<HICON>(icon));
        }
    }
}

TEST(ProgramResources, VersionInformationIsTheProjectVersion) {
    // Declared outside the loop to gather one description from each program for the comparison at
    // the end.
    std::set<std::string> descriptions;
    for (const char* path : PROGRAMS) {
        SCOPED_TRACE(path);
        const std::wstring file = win32::widen(path);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version information";
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, info.data()));
        // VerQueryValueW hands back a pointer into `info`, so the buffer must outlive the call;
        // the text is copied out. A missing value becomes an empty string, which fails the
        // comparisons below.
        const auto text = [&info](const wchar_t* name) {
            void* value = nullptr;
            UINT length = 0;
            // The block is named by language and code page in hexadecimal: 0409 is US English,
            // 04B0 is 1200, Unicode.
            const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
            if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0)
                return std::string();
            return win32::narrow(static_cast<const wchar_t*>(value));
        };
        EXPECT_EQ(text(L"ProductVersion"), QUORBEL_VERSION);
        EXPECT_EQ(text(L"FileVersion"), QUORBEL_VERSION);
        EXPECT_EQ(text(L"ProductName"), "Quorbel");
        // Steps the pointer past the last separator of either kind: in "build/quorbel.exe" it is
        // at 5, so the name starts at 6.
        const std::string file_name = path + std::string(path).find_last_of("/\\") + 1;
        EXPECT_EQ(text(L"OriginalFilename"), file_name);
        descriptions.insert(text(L"FileDescription"));

        void* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &fixed, &length));
        ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
        const auto* v = static_cast<const VS_FIXEDFILEINFO*>(fixed);
        // The high word is the major number and the low word the minor: 0x00010002 gives "1.2",
        // which the project version must start with.
        const std::string numbers = std::to_string(HIWORD(v->dwFileVersionMS)) + "." +
                                    std::to_string(LOWORD(v->dwFileVersionMS));
        EXPECT_EQ(std::string(QUORBEL_VERSION).rfind(numbers, 0), 0u)
            << numbers << " against " << QUORBEL_VERSION;
        EXPECT_EQ(v->dwProductVersionMS, v->dwFileVersionMS);
    }
    EXPECT_EQ(descriptions.size(), 3u) << "each program says what it is";
    // A single program without a description would still leave three distinct entries, one of them
    // empty, so the count alone would miss it.
    EXPECT_EQ(descriptions.count(""), 0u);
}

} // namespace
} // namespace quorbel
