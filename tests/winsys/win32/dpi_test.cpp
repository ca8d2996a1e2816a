// The viewer on the Win32 backend at the system's DPI, whatever the run
// was given (dpi_test.sh runs it at 96, 120 and 144 through the Wine
// prefix's LogPixels): the main window's first size grows with the DPI up
// to the screen's work area, every docked panel lies inside the drawing
// area, the controls at a panel's far edges (the Display combo and the step
// buttons of the Question panel, the last row of the Demographics panel)
// are in view or within reach of its scroll bar, and the wheel over a
// panel scrolls it without zooming the map or changing a combo box.
#include "winsys/win32/windows_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "panels/demographics_panel.h"
#include "panels/question_panel.h"
#include "scene/view_state.h"
#include "shell/main_window.h"
#include "shell/program_state.h"
#include "winsys/core.h"
#include "winsys/win32/win32_backend.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;

HWND hwnd_of(Window w) {
    return static_cast<HWND>(w->native);
}

RECT in_client_of(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Handles the messages that are waiting.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class ViewerAtTheSystemDpi : public ::testing::Test {
  protected:
    void SetUp() override {
        // Settings of the test's own: none of an earlier run's places.
        settings_ = fs::temp_directory_path() /
                    ("quorbel-dpi-test-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(settings_);
        _wputenv_s(L"APPDATA", settings_.wstring().c_str());
        fs::current_path(QUORBEL_SOURCE_DIR);
        reset_program_state();
        start_up(VIEWER_PANELS);
        main_ = win32::main_hwnd();
        ASSERT_NE(main_, nullptr);
        pump();
    }
    void TearDown() override {
        if (ws_main_window() != nullptr) ws_destroy_window(ws_main_window());
        pump();
        // The next test starts the program afresh: its class too.
        UnregisterClassW(L"mainw", GetModuleHandleW(nullptr));
        core::reset();
        std::error_code ignored;
        fs::remove_all(settings_, ignored);
    }

    // The drawing area: the client area above the status bar.
    RECT drawing_area() const {
        RECT r{};
        GetClientRect(main_, &r);
        r.bottom = view_state.window_height;
        return r;
    }

    // Whether the control can be seen in its panel, at once or after
    // scrolling it: inside the client area, or inside what the scroll bars
    // reach.
    static bool within_reach(HWND panel, HWND control) {
        RECT client{};
        GetClientRect(panel, &client);
        const RECT r = in_client_of(panel, control);
        const auto reach = [panel](int bar, LONG seen) {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_RANGE;
            const LONG style = GetWindowLongW(panel, GWL_STYLE);
            const LONG needs = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
            if ((style & needs) == 0 || !GetScrollInfo(panel, bar, &info)) return seen;
            return static_cast<LONG>(info.nMax + 1);
        };
        return r.left >= 0 && r.top >= 0 && r.right <= reach(SB_HORZ, client.right) &&
               r.bottom <= reach(SB_VERT, client.bottom);
    }

    fs::path settings_;
    HWND main_ = nullptr;
};

int system_dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

TEST_F(ViewerAtTheSystemDpi, WindowAndPanelsFitAndScroll) {
    const int dpi = system_dpi();
    if (const char* expected = std::getenv("QUORBEL_EXPECTED_DPI")) {
        ASSERT_EQ(dpi, std::atoi(expected)) << "the run is not at the DPI it was given";
    }
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT outer{};
    GetWindowRect(main_, &outer);
    EXPECT_EQ(outer.right - outer.left,
              std::min<LONG>(MulDiv(1024, dpi, 96), work.right - work.left));
    EXPECT_EQ(outer.bottom - outer.top,
              std::min<LONG>(MulDiv(768, dpi, 96), work.bottom - work.top));

    const RECT area = drawing_area();
    for (Window panel : {question_panel, demographics_panel}) {
        SCOPED_TRACE(panel->tmpl->caption);
        const RECT r = in_client_of(main_, hwnd_of(panel));
        EXPECT_TRUE(IsWindowVisible(hwnd_of(panel)));
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, area.right) << "past the drawing area's right edge";
        EXPECT_LE(r.bottom, area.bottom) << "under the status bar";
    }
    const HWND question = hwnd_of(question_panel);
    for (const int id : {IDC_DISPLAY, IDC_NEXT_QUESTION, IDC_PREVIOUS_QUESTION})
        EXPECT_TRUE(within_reach(question, GetDlgItem(question, id))) << id;
    const HWND demographics = hwnd_of(demographics_panel);
    for (const int id : {FIRST_DEMOGRAPHIC_COMBO, LAST_DEMOGRAPHIC_COMBO})
        EXPECT_TRUE(within_reach(demographics, GetDlgItem(demographics, id))) << id;
}

// The window made small, as a user may: the Demographics panel no longer
// fits, scrolls, and takes the wheel over it, which neither zooms the map
// nor changes the combo box that has the focus.
TEST_F(ViewerAtTheSystemDpi, TheWheelOverAPanelScrollsIt) {
    const int dpi = system_dpi();
    SetWindowPos(main_, nullptr, 0, 0, MulDiv(700, dpi, 96), MulDiv(500, dpi, 96),
                 SWP_NOMOVE | SWP_NOZORDER);
    pump();
    const HWND demographics = hwnd_of(demographics_panel);
    ASSERT_NE(GetWindowLongW(demographics, GWL_STYLE) & WS_VSCROLL, 0) << "too tall to fit";
    const HWND income = GetDlgItem(demographics, LAST_DEMOGRAPHIC_COMBO);
    EXPECT_TRUE(within_reach(demographics, income));
    const HWND birth_year = GetDlgItem(demographics, FIRST_DEMOGRAPHIC_COMBO);
    SetFocus(birth_year);
    const float zoom = view_state.zoom_distance;
    const int selection = static_cast<int>(SendMessageW(birth_year, CB_GETCURSEL, 0, 0));
    const RECT before = in_client_of(demographics, income);
    RECT panel{};
    GetWindowRect(demographics, &panel);
    // Two notches towards the user over the middle of the panel, as the
    // system queues them: to the window with the focus.
    PostMessageW(birth_year, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-2 * WHEEL_DELTA)),
                 MAKELPARAM((panel.left + panel.right) / 2, (panel.top + panel.bottom) / 2));
    PostQuitMessage(0);
    ws_run_message_loop();
    EXPECT_EQ(view_state.zoom_distance, zoom) << "the map zoomed";
    EXPECT_EQ(SendMessageW(birth_year, CB_GETCURSEL, 0, 0), selection) << "the combo changed";
    EXPECT_LT(in_client_of(demographics, income).top, before.top) << "the panel did not scroll";
}

} // namespace
} // namespace quorbel
