#include "shell/file_commands.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "os/os_file.h"
#include "scene/frame.h"
#include "scene/picture/png.h"
#include "scene/scene.h"
#include "shell/recent_files.h"
#include "shell/settings.h"
#include "survey/csv_export.h"
#include "survey/csv_import.h"
#include "survey/file_io.h"
#include "survey/limits.h"
#include "survey/spss_syntax.h"
#include "survey/store.h"
#include "tally/compare.h"
#include "tally/table.h"

namespace quorbel {

FileDialogState file_dialog_state{};

namespace {

constexpr const char* INFO_CAPTION = "Info";
constexpr const char* ERROR_CAPTION = "ERROR!";

FileDialogRequest make_request() {
    const FileDialogState& s = file_dialog_state;
    return FileDialogRequest{s.owner, s.dialog_directory, s.extension, "*" + s.extension, true};
}

// What ends a folder's name in a path: on Windows a backslash (as the
// choosers and the system write paths) or a slash; elsewhere a slash only,
// a backslash being a letter of a name there.
#ifdef _WIN32
constexpr const char* FOLDER_SEPARATORS = "\\/";
#else
constexpr const char* FOLDER_SEPARATORS = "/";
#endif

// The dialog directory becomes the chosen file's folder, with its trailing
// separator; the working directory goes back to the start directory.
void after_choice(const std::string& path) {
    const std::size_t cut = path.find_last_of(FOLDER_SEPARATORS);
    if (cut != std::string::npos) file_dialog_state.dialog_directory = path.substr(0, cut + 1);
    ws_set_current_directory(file_dialog_state.start_directory);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// "<operation>() - <what went wrong>!\n", the form of every error message
// the file commands have no set text for.
std::string error_text(const char* operation, const FileStatus& status, const std::string& path) {
    return std::string(operation) + "() - " + describe_file_error(status, path) + "!\n";
}

// The error message of a load or an import: the set text when the file
// cannot be opened, with the cause on a line of its own after it.
std::string read_error_text(const char* operation, const FileStatus& status,
                            const std::string& path) {
    if (status.error == FileError::cannot_open || status.error == FileError::not_regular) {
        return std::string(operation) + "() - can't open record file: " + path + "!\n" +
               open_failure_cause(status);
    }
    return error_text(operation, status, path);
}

std::string records(std::uint32_t n) {
    return std::to_string(n) + (n == 1 ? " record" : " records");
}

// The second line of a confirmation: the facts of what was read, so a
// suspect file shows at once.
std::string load_facts(const RecordCheck& check) {
    std::string facts = records(check.records) + " read";
    if (check.county_out_of_range > 0) {
        facts += "; " + std::to_string(check.county_out_of_range) + " with a county code outside " +
                 std::to_string(FIRST_COUNTY) + " to " + std::to_string(LAST_COUNTY);
    }
    if (check.answer_out_of_range > 0) {
        facts += "; " + std::to_string(check.answer_out_of_range) +
                 " with an answer code outside its question's answers";
    }
    return facts;
}

std::string import_facts(const ImportReport& report) {
    std::string facts = records(report.records) + " read";
    if (report.export_file) facts += " from the program's own CSV export";
    if (report.counties_not_found > 0) {
        facts += "; " + std::to_string(report.counties_not_found) +
                 " with a county name not in the county table (first on line " +
                 std::to_string(report.first_county_line) + ")";
    }
    if (report.lines_off_width > 0) {
        facts += "; " + std::to_string(report.lines_off_width) + " line" +
                 (report.lines_off_width == 1 ? "" : "s") + " without " +
                 std::to_string(CSV_COLUMNS_READ) + " fields (first: line " +
                 std::to_string(report.first_line_off_width) + ")";
    }
    return facts;
}

} // namespace

void init_file_dialogs(Window owner) {
    FileDialogState& s = file_dialog_state;
    s.dialog_directory = ws_get_current_directory();
    s.start_directory = s.dialog_directory;
    s.extension.clear();
    s.owner = owner;
}

bool has_extension(const std::string& path, const char* extension) {
    const std::string_view ext(extension);
    return path.size() >= ext.size() &&
           path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
}

bool choose_open_file(std::string& path, const char* extension) {
    file_dialog_state.extension = extension;
    std::string chosen;
    if (!ws_get_open_file_name(make_request(), chosen)) return false;
    path = chosen;
    after_choice(chosen);
    return true;
}

bool choose_save_file(std::string& path, const char* extension) {
    file_dialog_state.extension = extension;
    std::string chosen;
    if (!ws_get_save_file_name(make_request(), chosen)) return false;
    std::string completed = chosen;
    if (!has_extension(completed, extension)) {
        completed += extension;
        // The chooser asked about the name as typed only; a file of the
        // completed name is not replaced without asking.
        if (exists(completed)) {
            const std::string question = completed + " already exists.\nDo you want to replace it?";
            if (!ws_ask_yes_no(question.c_str(), "Confirm Save As")) {
                ws_set_current_directory(file_dialog_state.start_directory);
                return false;
            }
        }
    }
    path = completed;
    after_choice(chosen);
    return true;
}

namespace {

// Whether a file command is under way: from its start until it returns,
// its chooser and its message boxes included.
bool file_command_under_way = false;

// Every file command holds one of these for its whole run. A message box
// leaves the other windows working (ws_message_box), so while the command
// waits for an answer the user can click in the panels, on the map or in
// the menu, and what that starts runs inside the box's call, in the middle
// of the file command. Nothing it can do there corrupts the command:
//   - the store, the chosen path, the file-dialog state and the question
//     asked belong to file commands alone, and a second file command started
//     meanwhile (its menu item or shortcut) returns at once, doing nothing;
//   - Quit and the main window's close box do not destroy the windows under
//     the running command: they close its boxes (answered OK or No) and the
//     program ends once the command has returned (shell/menu.cpp);
//   - every other command changes only the selection, the view or a panel's
//     visibility, which a file command has read before its box opens (Save
//     Picture takes the frame before its chooser) and does not read after;
//   - the choosers themselves are modal: no other window takes input while
//     one is open.
class FileCommandGuard {
  public:
    FileCommandGuard() : entered_(!file_command_under_way) { file_command_under_way = true; }
    ~FileCommandGuard() {
        if (entered_) file_command_under_way = false;
    }
    FileCommandGuard(const FileCommandGuard&) = delete;
    FileCommandGuard& operator=(const FileCommandGuard&) = delete;
    bool entered() const { return entered_; }

  private:
    bool entered_;
};

// The confirmation: its set text, and on a second line the file and what it
// holds.
void confirm(const char* text, const std::string& path, const std::string& facts) {
    const std::string shown = std::string(text) + "\n" + path + ": " + facts;
    ws_message_box(shown.c_str(), INFO_CAPTION);
}

// Before records that were imported and never saved are replaced: true
// when there are none, or when the user lets them go.
bool may_replace_store(const std::string& replacement) {
    // An empty store has nothing to lose.
    if (!file_dialog_state.unsaved_import || record_store.record_count == 0) return true;
    const std::string question = "The " + records(record_store.record_count) + " imported from " +
                                 file_dialog_state.import_path +
                                 " have not been saved.\nReplace them with " + replacement + "?";
    return ws_ask_yes_no(question.c_str(), "Confirm");
}

// False when the file cannot be loaded (after the error box).
bool load_records(const std::string& path) {
    if (!may_replace_store(path)) return true;
    FileStatus status;
    RecordCheck check;
    if (!load_record_file(path, &status, &check)) {
        ws_message_box(read_error_text("read_records", status, path).c_str(), ERROR_CAPTION);
        return false;
    }
    file_dialog_state.unsaved_import = false;
    remember_recent_file(path);
    build_scene();
    confirm("Load complete", path, load_facts(check));
    return true;
}

// The import of `path`, asked first when it would replace imported records
// not saved; no rebuild (as specified, the columns follow at the next one).
// False when the file cannot be imported (after the error box).
bool import_records(const std::string& path) {
    if (!may_replace_store(path)) return true;
    FileStatus status;
    ImportReport report; // county names not found also go to standard output, as they are read
    if (!import_csv_file(path, &status, &report)) {
        ws_message_box(read_error_text("read_csv_records", status, path).c_str(), ERROR_CAPTION);
        return false;
    }
    file_dialog_state.unsaved_import = true;
    file_dialog_state.import_path = path;
    remember_recent_file(path);
    confirm("Import complete", path, import_facts(report));
    return true;
}

// A CSV file by its extension, in either letter case (the choosers of
// Windows write ".CSV" as readily); anything else is taken for a record file.
bool is_csv_path(const std::string& path) {
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext == CSV_FILE_EXTENSION;
}

} // namespace

bool file_command_running() {
    return file_command_under_way;
}

void read_records() {
    const FileCommandGuard guard;
    if (!guard.entered()) return;
    std::string path;
    if (!choose_open_file(path, RECORD_FILE_EXTENSION)) return;
    load_records(path);
}

void open_record_file(const std::string& path) {
    // Named in full, as a chooser names it, so the message and the next
    // chooser's folder do not depend on the working directory.
    // A file that is not there keeps its name, below the start directory.
    std::string full = os_resolve_path(path);
    if (!std::filesystem::path(full).is_absolute()) {
        full = file_dialog_state.start_directory + "/" + full;
    }
    const FileCommandGuard guard;
    if (!guard.entered()) return;
    after_choice(full);
    load_records(full);
}

void save_records() {
    const FileCommandGuard guard;
    if (!guard.entered()) return;
    std::string path;
    if (!choose_save_file(path, RECORD_FILE_EXTENSION)) return;
    FileStatus status;
    if (!save_record_file(path, &status)) {
        ws_message_box(error_text("save_records", status, path).c_str(), ERROR_CAPTION);
        return;
    }
    file_dialog_state.unsaved_import = false;
    remember_recent_file(path);
    confirm("Save complete", path, records(record_store.record_count) + " written");
}

void read_csv_records() {
    const FileCommandGuard guard;
    if (!guard.entered()) return;
    std::string path;
    if (!choose_open_file(path, CSV_FILE_EXTENSION)) return;
    import_records(path);
}

void open_recent_file(std::size_t index) {
    const FileCommandGuard guard;
    if (!guard.entered() || index >= settings.recent_files.size()) return;
    const std::string path = settings.recent_files[index];
    // As a chooser's choice: the next chooser opens in the file's folder.
    after_choice(path);
    bool read = true;
    if (is_csv_path(path)) {
        read = import_records(path);
    } else {
        read = load_records(path);
    }
    // A file that has gone, or can no longer be read, leaves the list.
    if (!read) forget_recent_file(path);
}

void export_records() {
    const FileCommandGuard guard;
    if (!guard.entered()) return;
    std::string path;
    if (!choose_save_file(path, CSV_FILE_EXTENSION)) return;
    FileStatus status;
    if (!export_csv_file(path, &status)) {
        ws_message_box(error_text("export_records", status, path).c_str(), ERROR_CAPTION);
        return;
    }
    confirm("Export complete", path, records(record_store.record_count) + " written");
}

void export_for_pspp() {
    const FileCommandGuard guard;
    if (!guard.entered()) return;
    std::string path;
    if (!choose_save_file(path, CSV_FILE_EXTENSION)) return;
    // The chooser asked about the CSV file only.
    const std::string syntax = syntax_path_beside(path);
    if (exists(syntax)) {
        const std::string question = syntax + " already exists.\nDo you want to replace it?";
        if (!ws_ask_yes_no(question.c_str(), "Confirm Save As")) return;
    }
    if (const std::optional<std::string> error = export_with_labels(path, syntax)) {
        ws_message_box(("export_for_pspp() - " + *error + "!\n").c_str(), ERROR_CAPTION);
        return;
    }
    const std::string shown = "Export complete\n" + path + ": " +
                              records(record_store.record_count) + " written\n" + syntax +
                              ": opens them in PSPP or SPSS with their labels";
    ws_message_box(shown.c_str(), INFO_CAPTION);
}

void save_picture() {
    const FileCommandGuard guard;
    if (!guard.entered()) return;
    // The picture is the view as it is when the command is chosen; what the
    // panels change while the chooser or a box is open does not reach it.
    std::vector<std::uint8_t> rgb;
    int width = 0;
    int height = 0;
    if (!read_frame(rgb, width, height)) {
        ws_message_box("save_picture() - there is no picture to save!\n", ERROR_CAPTION);
        return;
    }
    std::string path;
    if (!choose_save_file(path, PICTURE_FILE_EXTENSION)) return;
    std::vector<std::uint8_t> png;
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * 3;
    if (!encode_png_rgb(rgb.data() + (height - 1) * row, width, height, -row, png)) {
        ws_message_box(("save_picture() - can't make the picture for " + path + "!\n").c_str(),
                       ERROR_CAPTION);
        return;
    }
    const FileStatus status = write_file_atomically(path, [&png](std::FILE* f) {
        return std::fwrite(png.data(), 1, png.size(), f) == png.size();
    });
    if (!status.ok()) {
        ws_message_box(error_text("save_picture", status, path).c_str(), ERROR_CAPTION);
        return;
    }
    confirm("Save complete", path,
            std::to_string(width) + " x " + std::to_string(height) + " pixels");
}

void export_table() {
    const FileCommandGuard guard;
    if (!guard.entered()) return;
    std::string path;
    if (!choose_save_file(path, CSV_FILE_EXTENSION)) return;
    // While comparing, the table of the two groups, as quorbel-cli compare
    // prints it.
    const std::string table = height_mode == HeightMode::difference
                                  ? comparison_table_csv(comparison)
                                  : tally_table_csv(figures);
    const FileStatus status = write_file_atomically(path, [&table](std::FILE* f) {
        return std::fwrite(table.data(), 1, table.size(), f) == table.size();
    });
    if (!status.ok()) {
        ws_message_box(error_text("export_table", status, path).c_str(), ERROR_CAPTION);
        return;
    }
    ws_message_box("Export complete", INFO_CAPTION);
}

} // namespace quorbel
