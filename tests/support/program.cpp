#include "tests/support/program.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "scene/view_state.h"
#include "shell/main_window.h"
#include "shell/program_state.h"
#include "shell/settings.h"
#include "survey/record.h"
#include "tests/support/headless.h"

namespace quorbel::test {

std::string start_folder() {
    return test::utf8_path(std::filesystem::canonical(QUORBEL_SOURCE_DIR));
}

void use_config_folder(const std::filesystem::path& folder) {
#ifdef _WIN32
    _wputenv_s(L"APPDATA", folder.wstring().c_str());
#else
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
#endif
}

// The user's configuration folder of every test: one of the test
// process's own, so no test reads or writes the settings of the user who
// runs it, and no test sees the settings the one before it saved.
void use_own_config_folder() {
    static const TempDir config;
    use_config_folder(config.path());
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(settings_path()).parent_path(), ignored);
}

void reset_program() {
    headless::reset();
    std::filesystem::current_path(QUORBEL_SOURCE_DIR);
    use_own_config_folder();
    reset_program_state();
}

void start_program(const PanelSet& panels) {
    reset_program();
    start_up(panels);
}

void restart_program(const PanelSet& panels) {
    headless::reset();
    std::filesystem::current_path(QUORBEL_SOURCE_DIR);
    reset_program_state();
    start_up(panels);
}

std::string temp_folder() {
    static std::unique_ptr<test::TempDir> current;
    current.reset(); // the last test's folder goes first
    current = std::make_unique<test::TempDir>();
    return current->path().string();
}

RespondentRecord record_in(unsigned row, std::uint32_t q1) {
    RespondentRecord r{};
    store_field(r, Field::Q67, row);
    store_field(r, Field::Q1, q1);
    return r;
}

Point screen_position(float map_x, float map_y) {
    // Straight down from the start distance the ground under the near
    // plane's point (px, py) is the target plus 625 (px, py): the eye is
    // 2500 / 4 above the map in scene units and the near plane 1 unit below
    // it once heights are unstretched.
    const double w = view_state.window_width;
    const double h = view_state.window_height;
    const double a = w / h;
    const double px = (map_x - view_state.view_target.x) / 625.0;
    const double py = (map_y - view_state.view_target.y) / 625.0;
    return {static_cast<int>(std::lround((px + a) * (w - 1) / (2 * a))),
            static_cast<int>(std::lround((1 - py) * (h - 1) / 2))};
}

} // namespace quorbel::test
