// File commands and file dialogs: loading and saving the record file
// (".lto"), importing the survey's CSV export and exporting the store as
// CSV, through the window system's open and save choosers, each closed by a
// message box.
//
// Owns the shared file-dialog state: the start directory (the working
// directory at start-up, never changed), the dialog directory (where the
// next chooser opens: the folder of the last chosen file) and the current
// command's extension. Every chooser that ends with a chosen file sets the
// working directory back to the start directory, where the map and chart
// pictures are found.
#pragma once

#include <cstddef>
#include <string>

#include "winsys/winsys.h"

namespace quorbel {

inline constexpr const char* RECORD_FILE_EXTENSION = ".lto";
inline constexpr const char* CSV_FILE_EXTENSION = ".csv";
inline constexpr const char* PICTURE_FILE_EXTENSION = ".png";

struct FileDialogState {
    std::string start_directory;
    std::string dialog_directory; // ends with the path separator once a file was chosen
    std::string extension;        // ".lto", ".csv" or ".png": also the chooser's one file type
    Window owner;
    // The store holds records imported from `import_path` and saved to no
    // record file since: Load and Import ask before they replace them.
    bool unsaved_import = false;
    std::string import_path;
};
extern FileDialogState file_dialog_state;

// Captures the working directory as start and dialog directory.
void init_file_dialogs(Window owner);

// The open chooser for files of `extension`; true with the chosen full path.
bool choose_open_file(std::string& path, const char* extension);

// The save chooser; true with a path that ends with `extension` (exact
// case): a name without it gets it appended, and when a file of the
// completed name already exists the user is asked before it is replaced
// (false when the answer is No).
bool choose_save_file(std::string& path, const char* extension);

// True when `path` ends with `extension`, compared with letter case.
bool has_extension(const std::string& path, const char* extension);

void read_records(); // command 1: load a record file, rebuild the scene
// Loads the record file named on the command line as read_records loads a
// chosen one, with the same messages; the next chooser opens in its folder.
void open_record_file(const std::string& path);
void save_records();     // command 5: save the record store
void read_csv_records(); // command 3: import a CSV file, rebuild the scene
// File > Recent Files: entry `index` of the list (shell/recent_files.h),
// imported when it is a CSV file and loaded otherwise, as if chosen in the
// chooser; a file that cannot be read is dropped from the list after its
// error box. Loads, saves and imports put their file at the top of it.
void open_recent_file(std::size_t index);
void export_records(); // command 4: export the record store as CSV
// File > Export for PSPP/SPSS..: the CSV export and, beside it under the
// same name with ".sps", the syntax file that reads it into PSPP or SPSS
// with every label; both or neither are written. An existing syntax file
// of that name is replaced only after asking.
void export_for_pspp();
// File > Export Table..: the current selection's table (tally/table.h) as
// of the last count, written as a CSV file; while comparing, the table of
// the two groups compared.
void export_table();
// File > Export Chart Data..: the numbers of the chart on show (chart 1's
// when the map is shown alone) for the current question under the current
// demographic criteria, as `quorbel-cli crosstab` prints them
// (tally/crosstab.h), written as a CSV file.
void export_chart_data();
// Save Picture: the view as it is now, at the drawing area's size, as PNG.
void save_picture();

// Each confirmation names the file and what it holds on a second line
// ("Load complete\n/home/u/survey.lto: 3000 records"). Load and Import ask
// first when they would replace imported records not yet saved.

// Before the program ends: true when the store holds no imported records
// that were never saved, or when the user lets them go (No is the default).
bool may_quit();

// True while a file command runs, its chooser and message boxes included.
// A file command started meanwhile (from a window that stays usable while
// a box is open) does nothing but say so: the status bar's second field
// shows FILE_COMMAND_BUSY_NOTICE until the running command is done, when
// the field says again what the map counts.
bool file_command_running();

inline constexpr const char* FILE_COMMAND_BUSY_NOTICE =
    "A file command is waiting for an answer in its message box: answer it first";

} // namespace quorbel
