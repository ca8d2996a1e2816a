#include "shell/file_commands.h"

#include <filesystem>
#include <system_error>

#include "scene/scene.h"
#include "survey/csv_export.h"
#include "survey/csv_import.h"
#include "survey/file_io.h"
#include "survey/limits.h"
#include "survey/os_file.h"
#include "survey/store.h"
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

void confirm(const char* text, const std::string& facts) {
    ws_message_box((std::string(text) + "\n" + facts).c_str(), INFO_CAPTION);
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

void load_records(const std::string& path) {
    FileStatus status;
    RecordCheck check;
    if (!load_record_file(path, &status, &check)) {
        ws_message_box(read_error_text("read_records", status, path).c_str(), ERROR_CAPTION);
        return;
    }
    build_scene();
    confirm("Load complete", load_facts(check));
}

} // namespace

void read_records() {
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
    after_choice(full);
    load_records(full);
}

void save_records() {
    std::string path;
    if (!choose_save_file(path, RECORD_FILE_EXTENSION)) return;
    FileStatus status;
    if (!save_record_file(path, &status)) {
        ws_message_box(error_text("save_records", status, path).c_str(), ERROR_CAPTION);
        return;
    }
    confirm("Save complete", records(record_store.record_count) + " written to " + path);
}

void read_csv_records() {
    std::string path;
    if (!choose_open_file(path, CSV_FILE_EXTENSION)) return;
    FileStatus status;
    ImportReport report; // county names not found also go to standard output, as they are read
    if (!import_csv_file(path, &status, &report)) {
        ws_message_box(read_error_text("read_csv_records", status, path).c_str(), ERROR_CAPTION);
        return;
    }
    confirm("Import complete", import_facts(report));
}

void export_records() {
    std::string path;
    if (!choose_save_file(path, CSV_FILE_EXTENSION)) return;
    FileStatus status;
    if (!export_csv_file(path, &status)) {
        ws_message_box(error_text("export_records", status, path).c_str(), ERROR_CAPTION);
        return;
    }
    confirm("Export complete", records(record_store.record_count) + " written to " + path);
}

void export_table() {
    std::string path;
    if (!choose_save_file(path, CSV_FILE_EXTENSION)) return;
    const std::string table = tally_table_csv();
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
