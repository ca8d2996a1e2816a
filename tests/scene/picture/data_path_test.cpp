// Finding the run-time files: the installed data folder worked out from the
// executable's path on either platform, and the look-up order (working
// directory, then installed folder, else the working directory's name),
// run from an empty temporary folder as a launcher would start the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/os_file.h"
#include "scene/picture/data_path.h"
#include "tests/support/test_files.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WorkingDir;
using test::write_file;

struct FolderCase {
    const char* what; // the fault the row would catch
    const InstalledDataLayout* layout;
    const char* executable;
    const char* expected;
};

const FolderCase FOLDER_CASES[] = {
    {"bin/ next to share/", &UNIX_DATA_LAYOUT, "/usr/bin/quorbel", "/usr/share/quorbel/data"},
    {"any prefix", &UNIX_DATA_LAYOUT, "/opt/q r/bin/quorbel-cli", "/opt/q r/share/quorbel/data"},
    {"a prefix of / itself", &UNIX_DATA_LAYOUT, "/bin/quorbel", "/share/quorbel/data"},
    {"no folder to go up from", &UNIX_DATA_LAYOUT, "/quorbel", ""},
    {"a bare name has no folder", &UNIX_DATA_LAYOUT, "quorbel", ""},
    {"the system could not tell", &UNIX_DATA_LAYOUT, "", ""},
    {"a backslash is part of a name on Unix", &UNIX_DATA_LAYOUT, "/home/a\\b/bin/quorbel",
     "/home/a\\b/share/quorbel/data"},
    {"the data folder beside the program", &WINDOWS_DATA_LAYOUT,
     "C:\\Program Files\\Quorbel\\quorbel.exe", "C:\\Program Files\\Quorbel\\data"},
    {"the drive's own folder", &WINDOWS_DATA_LAYOUT, "D:\\quorbel.exe", "D:\\data"},
    {"forward slashes keep their spelling", &WINDOWS_DATA_LAYOUT, "C:/Quorbel/quorbel-cli.exe",
     "C:/Quorbel/data"},
    {"a bare name on Windows", &WINDOWS_DATA_LAYOUT, "quorbel.exe", ""},
};

TEST(DataPath, InstalledFolderFromTheExecutablesPath) {
    for (const FolderCase& c : FOLDER_CASES) {
        EXPECT_EQ(installed_data_folder(c.executable, *c.layout), c.expected) << c.what;
    }
}

// Where a data file is and which path is taken for it.
enum class Place { nowhere, working, installed, both, working_is_folder };

struct LookupCase {
    const char* what;
    Place place;
    bool has_installed_folder; // the program knows an installed folder
    const char* expected;      // "working" or "installed"
};

const LookupCase LOOKUP_CASES[] = {
    {"found nowhere: the name a user can supply it by", Place::nowhere, true, "working"},
    {"only installed: started from another folder", Place::installed, true, "installed"},
    {"the working directory's file comes first", Place::both, true, "working"},
    {"only below the working directory", Place::working, true, "working"},
    {"a folder of that name is no file", Place::working_is_folder, true, "installed"},
    {"no installed folder known", Place::installed, false, "working"},
};

TEST(DataPath, LooksBelowTheWorkingDirectoryThenInTheInstalledFolder) {
    const std::string name = "charts/q7/c2.bmp";
    for (const LookupCase& c : LOOKUP_CASES) {
        TempDir run, prefix;
        const WorkingDir cwd(run.path());
        const std::string installed = prefix.path("share/quorbel/data");
        fs::create_directories(installed);
        if (c.place == Place::working || c.place == Place::both) {
            write_file(run.path() / "data" / name, "working");
        }
        if (c.place == Place::working_is_folder) fs::create_directories(run.path() / "data" / name);
        if (c.place == Place::installed || c.place == Place::both ||
            c.place == Place::working_is_folder) {
            write_file(fs::path(installed) / name, "installed");
        }
        const std::string found =
            find_data_file(name, c.has_installed_folder ? installed : "", UNIX_DATA_LAYOUT);
        const std::string expected =
            std::string(c.expected) == "working" ? "./data/" + name : installed + "/" + name;
        EXPECT_EQ(found, expected) << c.what;
    }
}

TEST(DataPath, WindowsPathsJoinTheNameWithBackslashes) {
    // On Linux the joined Windows path is one file name holding backslashes:
    // finding it shows the exact spelling of the path that would be opened.
    TempDir run, prefix;
    const WorkingDir cwd(run.path());
    const std::string installed = prefix.path("data");
    write_file(installed + "\\maps\\lotto_dist.bmp", "installed");
    EXPECT_EQ(find_data_file("maps/lotto_dist.bmp", installed, WINDOWS_DATA_LAYOUT),
              installed + "\\maps\\lotto_dist.bmp");
}

TEST(DataPath, FromAnEmptyFolderTheProgramsOwnFolderIsAsked) {
    // The test program has no installed data beside it, so from an empty
    // folder a data file keeps its working-directory name.
    TempDir run;
    const WorkingDir cwd(run.path());
    const std::string exe = os_executable_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::path(exe).is_absolute()) << exe;
    EXPECT_EQ(fs::path(exe).stem(), "picture_tests");
#ifdef _WIN32
    EXPECT_EQ(fs::path(exe).extension(), ".exe");
    EXPECT_TRUE(fs::is_regular_file(exe)) << exe;
#else
    EXPECT_TRUE(fs::equivalent(exe, "/proc/self/exe"));
#endif
    EXPECT_EQ(data_path("maps/lotto_dist.bmp"), "./data/maps/lotto_dist.bmp");

    // With the program's installed folder made, the same call finds it there.
    // The folder made beside the program's (share/ on Unix, data/ on
    // Windows) goes again afterwards, and only that one.
    const std::string installed = installed_data_folder(exe, INSTALLED_DATA_LAYOUT);
    ASSERT_FALSE(installed.empty());
    fs::path made = fs::path(exe).parent_path();
    for (int i = 0; i < INSTALLED_DATA_LAYOUT.folders_up; ++i) made = made.parent_path();
    made /= *fs::path(std::string(INSTALLED_DATA_LAYOUT.folder)).begin();
    if (fs::exists(made)) GTEST_SKIP() << made << " exists already";
    write_file(fs::path(installed) / "maps/lotto_dist.bmp", "installed");
    const std::string found = data_path("maps/lotto_dist.bmp");
    fs::remove_all(made);
    const char separator = INSTALLED_DATA_LAYOUT.separators.front();
    EXPECT_EQ(found, installed + separator + "maps" + separator + "lotto_dist.bmp");
}

// Where the look-up went, for the message of a file found nowhere: the
// working directory's data folder as a full path, then the installed one.
TEST(DataPath, SearchPlacesNameBothFoldersInFull) {
    TempDir run;
    const WorkingDir cwd(run.path());
    const std::vector<std::string> places = data_search_places("maps/lotto_dist.bmp");
    const std::string installed =
        installed_data_folder(os_executable_path(), INSTALLED_DATA_LAYOUT);
    const char separator = INSTALLED_DATA_LAYOUT.separators.front();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_TRUE(
        fs::equivalent(fs::path(places[0]).parent_path().parent_path().parent_path(), run.path()))
        << places[0];
    EXPECT_EQ(fs::path(places[0]).parent_path().filename(), "maps");
    EXPECT_EQ(fs::path(places[0]).filename(), "lotto_dist.bmp");
    EXPECT_EQ(places[1], installed + separator + "maps" + separator + "lotto_dist.bmp");
    EXPECT_EQ(data_search_text("maps/lotto_dist.bmp"),
              "looked for " + places[0] + " and " + places[1]);
}

} // namespace
} // namespace quorbel
