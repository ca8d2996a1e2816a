#include "shell/file_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "os/os_file.h"
#include "scene/frame.h"
#include "scene/picture/png.h"
#include "scene/scene.h"
#include "scene/view_state.h"
#include "shell/recent_files.h"
#include "shell/settings.h"
#include "survey/csv_export.h"
#include "survey/csv_import.h"
#include "survey/file_io.h"
#include "survey/limits.h"
#include "survey/spss_syntax.h"
#include "survey/store.h"
#include "tally/compare.h"
#include "tally/crosstab.h"
#include "tally/groups.h"
#include "tally/table.h"
#include "view/readout.h"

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

// Through the file layer, which takes the UTF-8 path as it is on every
// system (std::filesystem reads a narrow path in the ANSI code page on
// Windows, where a folder with other letters would seem to hold nothing).
bool exists(const std::string& path) {
    return os_examine_target(path).exists;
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
    const std::string suspect = describe_record_check(check);
    if (!suspect.empty()) facts += "; " + suspect;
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
    if (report.short_lines > 0) {
        facts += "; " + std::to_string(report.short_lines) + " line" +
                 (report.short_lines == 1 ? "" : "s") + " with fewer than " +
                 std::to_string(CSV_COLUMNS_READ) + " fields (first: line " +
                 std::to_string(report.first_short_line) + ")";
    }
    if (report.wide_lines > 0) {
        facts += "; " + std::to_string(report.wide_lines) + " line" +
                 (report.wide_lines == 1 ? "" : "s") + " with more than " +
                 std::to_string(CSV_COLUMNS_READ) + " fields, the rest ignored (first: line " +
                 std::to_string(report.first_wide_line) + ")";
    }
    return facts;
}

// The confirmation box shows at most this many lines of what the rules did
// to the columns, so that it fits the screen; standard output has them all.
constexpr std::size_t BOX_FINDINGS_MAX = 10;

// What the rules did, for the confirmation box: values cut first (the data
// changed), then empty values stored as a recoded column's first class (a
// real answer class), then those stored as 0 (no answer); the most first
// within each.
std::string column_findings_for_box(const ImportReport& report) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < report.columns.size(); ++i)
        if (report.columns[i].defaulted > 0 || report.columns[i].cut > 0) order.push_back(i);
    const auto rank = [&report](std::size_t i) {
        const ColumnFindings& f = report.columns[i];
        const bool recoded = CSV_COLUMNS[i].rule.kind != RecodeKind::copy;
        return std::pair{f.cut > 0 ? 0
                         : recoded ? 1
                                   : 2,
                         -static_cast<std::int64_t>(f.cut + f.defaulted)};
    };
    std::stable_sort(order.begin(), order.end(),
                     [&rank](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    std::string text;
    for (std::size_t n = 0; n < order.size() && n < BOX_FINDINGS_MAX; ++n)
        text += "\n" + describe_column_finding(report, order[n]);
    if (order.size() > BOX_FINDINGS_MAX) {
        text += "\n... and " + std::to_string(order.size() - BOX_FINDINGS_MAX) +
                " more columns (standard output lists them all)";
    }
    return text;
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
    FileCommandGuard() : entered_(!file_command_under_way) {
        file_command_under_way = true;
        if (!entered_) ws_set_status_text(STATUS_SELECTION_FIELD, FILE_COMMAND_BUSY_NOTICE);
    }
    ~FileCommandGuard() {
        if (!entered_) return;
        file_command_under_way = false;
        // The notice of a command refused meanwhile goes.
        refresh_readout();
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

// Before a file most of whose records the program could never have
// written replaces the store: it is likely no record file at all.
bool may_take_suspect_file(const std::string& path, const RecordCheck& check) {
    if (!mostly_impossible(check)) return true;
    const std::string question = path + ": " + std::to_string(check.impossible) + " of its " +
                                 records(check.records) +
                                 " could not have been written by the program, so it may be no "
                                 "record file.\nLoad it anyway?";
    return ws_ask_yes_no(question.c_str(), "Confirm");
}

// False when the file cannot be loaded (after the error box); true when it
// was loaded or the user declined.
bool load_records(const std::string& path) {
    if (!may_replace_store(path)) return true;
    FileStatus status;
    RecordCheck check;
    const auto accept = [&path](const RecordCheck& c) { return may_take_suspect_file(path, c); };
    if (!load_record_file(path, &status, &check, accept)) {
        if (status.error == FileError::declined) return true; // the user said No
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
// not saved. False when the file cannot be imported (after the error box).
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
    // The figures on the map, in the legend and in the status bar are those
    // of the imported records from now on, as after a load.
    build_scene();
    confirm("Import complete", path, import_facts(report) + column_findings_for_box(report));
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

bool may_quit() {
    if (!file_dialog_state.unsaved_import || record_store.record_count == 0) return true;
    const std::string question = "The " + records(record_store.record_count) + " imported from " +
                                 file_dialog_state.import_path +
                                 " have not been saved.\nQuit without saving them?";
    return ws_ask_yes_no(question.c_str(), "Confirm");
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
    if (!os_is_absolute_path(full)) {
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

void export_chart_data() {
    const FileCommandGuard guard;
    if (!guard.entered()) return;
    // The numbers of what is on show when the command is chosen; what the
    // panels change while the chooser or a box is open does not reach them.
    const unsigned chart = view_state.display_mode;
    const std::size_t question = current_question;
    std::size_t rows = 0;
    const std::string table =
        chart_data_csv(question, chart, selection_filter, selection_groups, base_thresholds, &rows);
    std::string path;
    if (!choose_save_file(path, CSV_FILE_EXTENSION)) return;
    const FileStatus status = write_file_atomically(path, [&table](std::FILE* f) {
        return std::fwrite(table.data(), 1, table.size(), f) == table.size();
    });
    if (!status.ok()) {
        ws_message_box(error_text("export_chart_data", status, path).c_str(), ERROR_CAPTION);
        return;
    }
    std::string shown =
        chart == 0 ? "chart 1 (no chart is shown)" : "chart " + std::to_string(chart);
    shown += " of Q" + std::to_string(question + 1) + ", " + std::to_string(rows) +
             (rows == 1 ? " row" : " rows");
    confirm("Export complete", path, shown);
}

} // namespace quorbel
