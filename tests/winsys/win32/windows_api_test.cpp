// winsys.h's Win32 names beside <windows.h>, against real windows: the
// messages Win32 itself sends arrive with winsys.h's numbers, winsys.h's
// word helpers read Win32's packing of wParam and lParam, and its styles
// mean to Win32 what they say. Every header of the program compiles after
// the backend's one Windows header (a clash of names would stop it here).
#include "winsys/win32/windows_api.h"

#include <gtest/gtest.h>

#include <vector>

#include "panels/about_box.h"
#include "panels/demographics_panel.h"
#include "panels/question_panel.h"
#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/offscreen.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "shell/menu.h"
#include "view/camera.h"
#include "view/picking.h"
#include "view/report.h"

namespace quorbel {
namespace {

struct Received {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

std::vector<Received>& received() {
    static std::vector<Received> log;
    return log;
}

LRESULT CALLBACK logging_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    received().push_back({message, wparam, lparam});
    return DefWindowProcA(window, message, wparam, lparam);
}

// The last message `message` the window procedure received, or null.
const Received* last(unsigned message) {
    for (auto it = received().rbegin(); it != received().rend(); ++it) {
        if (it->message == message) return &*it;
    }
    return nullptr;
}

class Win32Window : public ::testing::Test {
  protected:
    void SetUp() override {
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = logging_proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "QuorbelApiTest";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        received().clear();
    }
    void TearDown() override {
        if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
    }
    HWND create(std::uint32_t style, std::uint32_t ex_style = 0) {
        window_ = CreateWindowExA(ex_style, "QuorbelApiTest", "Quorbel", style, 0, 0, 400, 300,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(window_, nullptr);
        return window_;
    }
    // Delivers what is queued for the window.
    void pump() {
        MSG msg;
        while (PeekMessageA(&msg, window_, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

    HWND window_ = nullptr;
};

TEST_F(Win32Window, SizeReportsCarryTheClientSizeInTheLowAndHighWords) {
    HWND w = create(WS_OVERLAPPEDWINDOW);
    ASSERT_NE(w, nullptr);
    const struct { int width, height; } sizes[] = {{640, 480}, {1024, 768}, {300, 900}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        received().clear();
        ASSERT_TRUE(MoveWindow(w, 0, 0, s.width, s.height, TRUE));
        pump();
        const Received* size = last(WM_SIZE);
        ASSERT_NE(size, nullptr) << "Win32's size report has winsys.h's number";
        RECT client{};
        ASSERT_TRUE(GetClientRect(w, &client));
        EXPECT_EQ(lo_word(static_cast<std::uintptr_t>(size->lparam)),
                  static_cast<unsigned>(client.right));
        EXPECT_EQ(hi_word(static_cast<std::uintptr_t>(size->lparam)),
                  static_cast<unsigned>(client.bottom));
        EXPECT_GT(client.right, 0);
        EXPECT_LT(client.right, s.width) << "WS_OVERLAPPEDWINDOW has a frame";
    }
}

TEST_F(Win32Window, MousePositionsAndCommandsSurviveTheQueue) {
    HWND w = create(WS_OVERLAPPEDWINDOW);
    ASSERT_NE(w, nullptr);
    // Left of and above the client area while captured, the far corner of a
    // large one, and the origin.
    const struct {
        int x, y;
        WParam flags;
    } clicks[] = {{-3, -20, MK_LBUTTON | MK_CONTROL},
                  {1023, 767, MK_RBUTTON | MK_SHIFT},
                  {0, 0, MK_LBUTTON},
                  {-32768, 32767, MK_CONTROL}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        received().clear();
        ASSERT_TRUE(PostMessageA(w, WM_LBUTTONDOWN, c.flags, make_lparam(c.x, c.y)));
        pump();
        const Received* down = last(WM_LBUTTONDOWN);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(get_x_lparam(down->lparam), c.x);
        EXPECT_EQ(get_y_lparam(down->lparam), c.y);
        EXPECT_EQ(down->wparam, c.flags);
    }
    received().clear();
    SendMessageA(w, WM_COMMAND, make_wparam(1103, CBN_SELCHANGE), 0);
    const Received* command = last(WM_COMMAND);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(lo_word(command->wparam), 1103u);
    EXPECT_EQ(hi_word(command->wparam), CBN_SELCHANGE);
}

TEST_F(Win32Window, ShowHideAndCloseAsWinsysNamesThem) {
    HWND w = create(WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(GetWindowLongA(w, GWL_STYLE)) & (WS_POPUP | WS_BORDER),
              WS_POPUP | WS_BORDER);
    EXPECT_NE(static_cast<std::uint32_t>(GetWindowLongA(w, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW, 0u);
    EXPECT_FALSE(IsWindowVisible(w));
    ShowWindow(w, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(w));
    ShowWindow(w, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(w));
    // The default procedure destroys a window on WM_CLOSE, which then gets
    // WM_DESTROY.
    received().clear();
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_NE(last(WM_DESTROY), nullptr);
}

} // namespace
} // namespace quorbel
