#include "shell/file_commands.h"

#include <filesystem>
#include <system_error>

#include "scene/scene.h"
#include "survey/csv_export.h"
#include "survey/csv_import.h"
#include "survey/file_io.h"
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

// "<operation>() - <cause>!\n", the form of every error message.
std::string error_text(const char* operation, FileError error, const std::string& path) {
    return std::string(operation) + "() - " + describe_file_error(error, path) + "!\n";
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
    FileError error = FileError::none;
    if (!load_record_file(path, &error)) {
        const std::string text = error == FileError::cannot_open
                                     ? "read_records() - can't open record file: " + path + "!\n"
                                     : error_text("read_records", error, path);
        ws_message_box(text.c_str(), ERROR_CAPTION);
        return;
    }
    build_scene();
    ws_message_box("Load complete", INFO_CAPTION);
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
    FileError error = FileError::none;
    if (!save_record_file(path, &error)) {
        ws_message_box(error_text("save_records", error, path).c_str(), ERROR_CAPTION);
        return;
    }
    ws_message_box("Save complete", INFO_CAPTION);
}

void read_csv_records() {
    std::string path;
    if (!choose_open_file(path, CSV_FILE_EXTENSION)) return;
    FileError error = FileError::none;
    if (!import_csv_file(path, &error)) {
        const std::string text =
            error == FileError::cannot_open
                ? "read_csv_records() - can't open record file: " + path + "!\n"
                : error_text("read_csv_records", error, path);
        ws_message_box(text.c_str(), ERROR_CAPTION);
        return;
    }
    ws_message_box("Import complete", INFO_CAPTION);
}

void export_records() {
    std::string path;
    if (!choose_save_file(path, CSV_FILE_EXTENSION)) return;
    FileError error = FileError::none;
    if (!export_csv_file(path, &error)) {
        ws_message_box(error_text("export_records", error, path).c_str(), ERROR_CAPTION);
        return;
    }
    ws_message_box("Export complete", INFO_CAPTION);
}

void export_table() {
    std::string path;
    if (!choose_save_file(path, CSV_FILE_EXTENSION)) return;
    const std::string table = tally_table_csv();
    const FileError error = write_file_atomically(path, [&table](std::FILE* f) {
        return std::fwrite(table.data(), 1, table.size(), f) == table.size();
    });
    if (error != FileError::none) {
        ws_message_box(error_text("export_table", error, path).c_str(), ERROR_CAPTION);
        return;
    }
    ws_message_box("Export complete", INFO_CAPTION);
}

} // namespace quorbel
