// The Win32 backend against real windows: winsys.h's calls seen from the
// window system's side (texts, combos, pictures, destruction), the
// system's own notifications reaching the program's procedures, the
// in-memory dialog templates as the dialog manager reads them, and the
// message loop's dialog keyboard handling.
#include "winsys/win32/windows_api.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "winsys/core.h"
#include "winsys/win32/dialog_template.h"
#include "winsys/win32/wide_text.h"
#include "winsys/win32/win32_backend.h"

namespace quorbel {
namespace {

struct Delivered {
    std::string to; // "main" or a dialog's template id
    unsigned message;
    WParam wparam;
    LParam lparam = 0;
};

std::vector<Delivered>& delivered() {
    static std::vector<Delivered> log;
    return log;
}

// The program's window procedure as the shell writes it: whatever it does,
// it returns the default window procedure's result.
LResult main_proc(Window window, unsigned message, WParam wparam, LParam lparam) {
    if (message == WM_DESTROY || message == WM_SIZE || message == 0x0001 /* WM_CREATE */ ||
        message == WM_COMMAND || message == WM_KEYDOWN || message == WM_CHAR ||
        message == WM_MOUSEWHEEL || message == WM_MOUSELEAVE || message == WM_INITMENUPOPUP ||
        message == 0x0112 /* WM_SYSCOMMAND */)
        delivered().push_back({"main", message, wparam, lparam});
    return ws_def_window_proc(window, message, wparam, lparam);
}

bool dialog_proc(Window dialog, unsigned message, WParam wparam, LParam lparam) {
    delivered().push_back({std::to_string(dialog->tmpl->id), message, wparam, lparam});
    return true;
}

constexpr int ID_LABEL = 1001;
constexpr int ID_BUTTON = 1002;
constexpr int ID_COMBO = 1003;
constexpr int ID_EDIT = 1004;
constexpr int ID_PICTURE = 1005;
constexpr int ID_GROUP = 1006;
constexpr int ID_QUESTION = 1007;

// clang-format off
constexpr ControlTemplate CONTROLS[] = {
    {ControlKind::static_text, ID_LABEL,   "Zählung",  {5, 5, 60, 8},    SS_CENTER},
    {ControlKind::push_button, ID_BUTTON,  "OK",       {70, 5, 40, 14},  BS_DEFPUSHBUTTON | WS_TABSTOP},
    {ControlKind::combo_box,   ID_COMBO,   "",         {5, 25, 80, 60},  CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {ControlKind::edit,        ID_EDIT,    "",         {5, 45, 40, 30},  ES_MULTILINE | ES_READONLY | WS_VSCROLL},
    {ControlKind::picture,     ID_PICTURE, "",         {90, 25, 40, 30}, SS_CENTERIMAGE | SS_SUNKEN},
    {ControlKind::group_box,   ID_GROUP,   "Gruppe",   {2, 2, 140, 80},  0},
    {ControlKind::static_text, ID_QUESTION, "",        {5, 80, 140, 18}, SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN},
};
// clang-format on

const DialogTemplate PANEL{
    201,
    "Über die Zählung",
    {5, 5, 150, 100},
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE,
    "MS Sans Serif",
    8,
    DialogPlacement::dock_top,
    CONTROLS,
};

const DialogTemplate POPUP{
    202,
    "Pop-up",
    {0, 0, 80, 40},
    WS_POPUP | WS_CAPTION | DS_SETFONT,
    0,
    "MS Sans Serif",
    8,
    DialogPlacement::popup_centred,
    {},
};

// A finder's controls: a one-line text box and a list box.
constexpr int ID_TEXT_BOX = 1101;
constexpr int ID_LIST = 1102;
// clang-format off
constexpr ControlTemplate FORM_CONTROLS[] = {
    {ControlKind::edit,        ID_TEXT_BOX, "",   {5, 5, 100, 12},  ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {ControlKind::list_box,    ID_LIST,     "",   {5, 20, 100, 50}, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
    {ControlKind::push_button, IDOK,        "Go", {60, 75, 45, 14}, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
// clang-format on
const DialogTemplate FORM{
    203,
    "Finden",
    {0, 0, 110, 95},
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    "MS Sans Serif",
    8,
    DialogPlacement::popup_centred,
    FORM_CONTROLS,
};

HWND hwnd_of(Window w) {
    return static_cast<HWND>(w->native);
}

// The messages `message` that reached `to`, in order.
std::vector<Delivered> received(const std::string& to, unsigned message) {
    std::vector<Delivered> out;
    for (const Delivered& d : delivered()) {
        if (d.to == to && d.message == message) out.push_back(d);
    }
    return out;
}

std::wstring window_text(HWND hwnd) {
    std::array<wchar_t, 256> text{};
    GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    return text.data();
}

// Whether `done` comes true within five seconds, the thread's messages
// handled meanwhile.
template <typename Condition> bool wait_until(Condition done) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 5000) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_QUIT) DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// Runs the message loop over what is queued now, then ends it.
void run_loop_once() {
    PostQuitMessage(0);
    ws_run_message_loop();
}

class Win32Backend : public ::testing::Test {
  protected:
    void SetUp() override {
        core::reset();
        delivered().clear();
        // A class name of the run's own: the system keeps classes until the
        // program ends, and the core's registry starts empty in every test.
        static int run = 0;
        class_name_ = "quorbel_test_" + std::to_string(++run);
        ASSERT_TRUE(ws_register_class({class_name_.c_str(), main_proc, 0x23}));
        main_ = ws_create_main_window(class_name_.c_str(), "Quorbel ä", 0x06CF0000, 640, 480);
        ASSERT_NE(main_, nullptr);
    }
    void TearDown() override {
        if (ws_main_window() != nullptr) ws_destroy_window(ws_main_window());
        pump();
        core::reset();
    }
    static void pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            DispatchMessageW(&msg);
        }
    }
    Window panel() {
        Window d = ws_create_dialog(PANEL, main_, dialog_proc, 77);
        EXPECT_NE(d, nullptr);
        return d;
    }
    std::string class_name_;
    Window main_ = nullptr;
};

// ---------------------------------------------------------------------------
// The main window

TEST_F(Win32Backend, TheMainWindowIsARealWindowOfTheProgramsClass) {
    HWND hwnd = hwnd_of(main_);
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(window_text(hwnd), L"Quorbel ä") << "the UTF-8 title reached the system whole";
    std::array<wchar_t, 64> cls{};
    GetClassNameW(hwnd, cls.data(), static_cast<int>(cls.size()));
    EXPECT_EQ(win32::narrow(cls.data()), class_name_);
    EXPECT_EQ(GetClassLongW(hwnd, GCL_STYLE), 0x23u) << "the class styles the program gave";
    EXPECT_EQ(static_cast<std::uint32_t>(GetWindowLongW(hwnd, GWL_STYLE)) & 0x06CF0000u,
              0x06CF0000u);
    RECT outer{};
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(outer.right - outer.left, 640);
    EXPECT_EQ(outer.bottom - outer.top, 480);
    EXPECT_FALSE(ws_is_window_visible(main_)) << "shown only by ws_show_window";
    // The system's messages of creation reached the program's procedure.
    ASSERT_FALSE(delivered().empty());
    EXPECT_EQ(delivered().front().message, 0x0001u) << "WM_CREATE, mapped from WM_NCCREATE on";
    EXPECT_NE(wglGetCurrentContext(), nullptr) << "the context is current before the first show";
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

// A frame drawn with OpenGL reaches the main window's client area with its
// colours as drawn: red, green and blue each in their own place.
TEST_F(Win32Backend, APresentedFrameShowsItsColoursInTheClientArea) {
    ws_show_window(main_, SW_SHOW);
    pump();
    RECT client{};
    GetClientRect(hwnd_of(main_), &client);
    ASSERT_GT(client.right, 40);
    ASSERT_GT(client.bottom, 40);
    glViewport(0, 0, client.right, client.bottom);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.8f, 0.4f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The left half another colour, so a frame read with its rows or
    // halves swapped shows.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, client.right / 2, client.bottom);
    glClearColor(0.0f, 0.2f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ws_swap_buffers();
    HDC dc = GetDC(hwnd_of(main_));
    const COLORREF right = GetPixel(dc, client.right * 3 / 4, client.bottom / 2);
    const COLORREF left = GetPixel(dc, client.right / 4, client.bottom / 2);
    ReleaseDC(hwnd_of(main_), dc);
    const auto near = [](int value, int expected) { return std::abs(value - expected) <= 2; };
    EXPECT_TRUE(near(GetRValue(right), 204) && near(GetGValue(right), 102) &&
                near(GetBValue(right), 51))
        << std::hex << right;
    EXPECT_TRUE(near(GetRValue(left), 0) && near(GetGValue(left), 51) && near(GetBValue(left), 255))
        << std::hex << left;
}

TEST_F(Win32Backend, TheDefaultWindowProcedureGivesTheSystemsResult) {
    HWND hwnd = hwnd_of(main_);
    // Answers only DefWindowProcW gives: the title's length, a hit test.
    EXPECT_EQ(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), 9);
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT middle{client.right / 2, client.bottom / 2};
    ClientToScreen(hwnd, &middle);
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(middle.x, middle.y)), HTCLIENT);
    // Through winsys.h alike.
    EXPECT_EQ(ws_send_message(main_, WM_GETTEXTLENGTH, 0, 0), 9);
}

TEST_F(Win32Backend, ClosingDestroysEveryWindowOnceInTheSystemsOrder) {
    Window dialog = panel();
    Window popup = ws_create_dialog(POPUP, main_, dialog_proc, 0);
    ASSERT_NE(popup, nullptr);
    HWND hwnds[] = {hwnd_of(main_), hwnd_of(dialog), hwnd_of(popup)};
    delivered().clear();
    // The close box: WM_CLOSE from the system, its default destroys.
    SendMessageW(hwnds[0], WM_CLOSE, 0, 0);
    for (HWND h : hwnds) EXPECT_FALSE(IsWindow(h));
    std::vector<std::string> destroyed;
    for (const Delivered& d : delivered()) {
        if (d.message == WM_DESTROY) destroyed.push_back(d.to);
    }
    // The owned pop-up first, then the window and its child; the system's
    // own WM_DESTROY messages found the records destroyed.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"202", "main", "201"}));
    EXPECT_EQ(ws_main_window(), nullptr);
    EXPECT_EQ(win32::main_hwnd(), nullptr);
}

TEST_F(Win32Backend, ShowingAndFocusAreTheSystems) {
    ws_show_window(main_, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(hwnd_of(main_)));
    Window dialog = panel();
    EXPECT_TRUE(IsWindowVisible(hwnd_of(dialog))) << "WS_VISIBLE in the template";
    ws_show_window(dialog, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(hwnd_of(dialog)));
    ws_show_window(dialog, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(hwnd_of(dialog)));
    Window combo = ws_get_dlg_item(dialog, ID_COMBO);
    ws_set_focus(combo);
    EXPECT_EQ(GetFocus(), hwnd_of(combo));
    // The user moves the focus: the system's answer.
    SetFocus(hwnd_of(main_));
    EXPECT_EQ(ws_get_focus(), main_);
    ws_set_capture(main_);
    EXPECT_EQ(GetCapture(), hwnd_of(main_));
    ws_release_capture();
    EXPECT_EQ(GetCapture(), nullptr);
    // Another window takes the capture away: the core forgets it.
    Window popup = ws_create_dialog(POPUP, main_, dialog_proc, 0);
    ws_set_capture(main_);
    SetCapture(hwnd_of(popup));
    EXPECT_EQ(ws_get_capture(), nullptr);
    ReleaseCapture();
}

// ---------------------------------------------------------------------------
// Dialogs and controls

TEST_F(Win32Backend, ADialogIsMadeFromItsTemplateAsTheSystemsDialog) {
    delivered().clear();
    Window dialog = panel();
    HWND hwnd = hwnd_of(dialog);
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GetParent(hwnd), hwnd_of(main_)) << "WS_CHILD: a child of the main window";
    EXPECT_EQ(window_text(hwnd), L"Über die Zählung");
    EXPECT_EQ(static_cast<std::uint32_t>(GetWindowLongW(hwnd, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW,
              WS_EX_TOOLWINDOW);
    ASSERT_FALSE(delivered().empty());
    EXPECT_EQ(delivered().front().message, WM_INITDIALOG) << "once, from the core, first";
    int inits = 0;
    for (const Delivered& d : delivered()) inits += d.message == WM_INITDIALOG;
    EXPECT_EQ(inits, 1);
    // Each control of its kind's class, with the template's text.
    struct Expected {
        int id;
        const wchar_t* cls;
        const wchar_t* text;
    };
    const Expected controls[] = {
        {ID_LABEL, L"Static", L"Zählung"}, {ID_BUTTON, L"Button", L"OK"},
        {ID_COMBO, L"ComboBox", L""},      {ID_EDIT, L"Edit", L""},
        {ID_PICTURE, L"Static", L""},      {ID_GROUP, L"Button", L"Gruppe"},
    };
    for (const Expected& e : controls) {
        Window c = ws_get_dlg_item(dialog, e.id);
        ASSERT_NE(c, nullptr) << e.id;
        EXPECT_EQ(hwnd_of(c), GetDlgItem(hwnd, e.id));
        std::array<wchar_t, 32> cls{};
        GetClassNameW(hwnd_of(c), cls.data(), static_cast<int>(cls.size()));
        EXPECT_EQ(std::wstring(cls.data()), std::wstring(e.cls)) << e.id;
        EXPECT_EQ(window_text(hwnd_of(c)), e.text) << e.id;
    }
    const auto group_style = GetWindowLongW(hwnd_of(ws_get_dlg_item(dialog, ID_GROUP)), GWL_STYLE);
    EXPECT_EQ(group_style & 0xF, BS_GROUPBOX) << "a group box is a BS_GROUPBOX button";
}

// The text of the tooltip shown for a label, "" for none: the tooltip
// window that has the label as a tool (the status bar has one of its own).
struct TipSearch {
    HWND label;
    std::string text = "no tooltip";
};

BOOL CALLBACK read_tip(HWND w, LPARAM search) {
    auto* s = reinterpret_cast<TipSearch*>(search);
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    if (std::wstring(cls) != TOOLTIPS_CLASSW) return TRUE;
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = GetParent(s->label);
    tool.uId = reinterpret_cast<UINT_PTR>(s->label);
    if (!SendMessageW(w, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) return TRUE;
    std::array<wchar_t, 1024> text{};
    tool.lpszText = text.data();
    SendMessageW(w, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
    s->text = win32::narrow(text.data());
    return FALSE;
}

std::string label_tip(HWND label) {
    TipSearch search{label};
    EnumThreadWindows(GetCurrentThreadId(), read_tip, reinterpret_cast<LPARAM>(&search));
    return search.text;
}

TEST_F(Win32Backend, TextsAndCombosAreWrittenIntoTheControls) {
    Window dialog = panel();
    ASSERT_TRUE(ws_set_dlg_item_text(dialog, ID_LABEL, "Straße"));
    EXPECT_EQ(window_text(GetDlgItem(hwnd_of(dialog), ID_LABEL)), L"Straße");
    // A vertically centred label is one line: one of two lines is drawn from
    // the top instead, and centred again when it is one line once more.
    HWND question = GetDlgItem(hwnd_of(dialog), ID_QUESTION);
    const auto centred = [question] {
        return (static_cast<std::uint32_t>(GetWindowLongW(question, GWL_STYLE)) & SS_CENTERIMAGE) !=
               0;
    };
    EXPECT_TRUE(centred());
    ws_set_dlg_item_text(dialog, ID_QUESTION, "Have you played\nany game?");
    EXPECT_FALSE(centred());
    EXPECT_EQ(window_text(question), L"Have you played\nany game?");
    ws_set_dlg_item_text(dialog, ID_QUESTION, "Have you played?");
    EXPECT_TRUE(centred());
    // A text too long for its line ends in "..." and shows whole in a
    // tooltip; one that fits has no tip.
    constexpr std::uint32_t END_ELLIPSIS = 0x4000;
    EXPECT_NE(static_cast<std::uint32_t>(GetWindowLongW(question, GWL_STYLE)) & END_ELLIPSIS, 0u);
    const std::string long_text =
        "Q2: Which of the Brenmoor Lottery games have you played in the past year, counting "
        "every scratch ticket, draw and weekly game you bought yourself or were given?";
    ws_set_dlg_item_text(dialog, ID_QUESTION, long_text.c_str());
    EXPECT_EQ(label_tip(question), long_text);
    ws_set_dlg_item_text(dialog, ID_QUESTION, "Have you played?");
    EXPECT_EQ(label_tip(question), "");
    HWND combo = GetDlgItem(hwnd_of(dialog), ID_COMBO);
    for (const char* item : {"Zebra", "Ähre", "Apfel"}) ws_combo_add(dialog, ID_COMBO, item);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
    std::array<wchar_t, 16> item{};
    SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item.data()));
    EXPECT_EQ(std::wstring(item.data()), L"Ähre") << "items keep the program's order";
    ws_combo_set_selection(dialog, ID_COMBO, 2);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    ws_combo_set_selection(dialog, ID_COMBO, -1);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    ws_combo_reset(dialog, ID_COMBO);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
    // Multi-line edit: the rows the real control shows.
    ws_set_dlg_item_text(dialog, ID_EDIT, "one\r\ntwo\r\n");
    EXPECT_EQ(ws_edit_line_count(dialog, ID_EDIT), 3);
    EXPECT_EQ(ws_edit_line_count(dialog, ID_EDIT),
              SendMessageW(GetDlgItem(hwnd_of(dialog), ID_EDIT), EM_GETLINECOUNT, 0, 0));
}

TEST_F(Win32Backend, TheControlsNotificationsReachTheDialogProcedure) {
    Window dialog = panel();
    HWND hwnd = hwnd_of(dialog);
    for (const char* item : {"a", "b", "c"}) ws_combo_add(dialog, ID_COMBO, item);
    delivered().clear();
    // A pick in the list, as the combo box reports it.
    HWND combo = GetDlgItem(hwnd, ID_COMBO);
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_COMBO, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(ws_combo_get_selection(dialog, ID_COMBO), 2) << "the record took the pick first";
    // A click on the button; the close box (WM_CLOSE, which the dialog
    // manager turns into IDCANCEL).
    SendMessageW(GetDlgItem(hwnd, ID_BUTTON), BM_CLICK, 0, 0);
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    pump();
    std::vector<WParam> commands;
    for (const Delivered& d : delivered()) {
        if (d.message == WM_COMMAND) commands.push_back(d.wparam);
    }
    EXPECT_EQ(commands, (std::vector<WParam>{make_wparam(ID_COMBO, CBN_SELCHANGE),
                                             make_wparam(ID_BUTTON, BN_CLICKED), IDCANCEL}));
}

TEST_F(Win32Backend, AListBoxAndATextBoxAreTheSystemsAndReportTheUsersChanges) {
    Window form = ws_create_dialog(FORM, main_, dialog_proc, 0);
    ASSERT_NE(form, nullptr);
    HWND list = GetDlgItem(hwnd_of(form), ID_LIST);
    HWND text = GetDlgItem(hwnd_of(form), ID_TEXT_BOX);
    std::array<wchar_t, 16> class_name{};
    GetClassNameW(list, class_name.data(), static_cast<int>(class_name.size()));
    EXPECT_EQ(std::wstring(class_name.data()), L"ListBox");
    for (const char* item : {"Q3: Kelvo", "Q10: Näht", "Q17: Dasko"})
        ws_list_add(form, ID_LIST, item);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
    std::array<wchar_t, 16> item{};
    SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(item.data()));
    EXPECT_EQ(std::wstring(item.data()), L"Q10: Näht") << "unsorted, in the program's order";
    ws_list_set_selection(form, ID_LIST, 2);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);

    // The program's text sends the program nothing; the caret goes after it.
    delivered().clear();
    ws_set_dlg_item_text(form, ID_TEXT_BOX, "kel");
    DWORD from = 0, to = 0;
    SendMessageW(text, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 3u);
    EXPECT_EQ(to, 3u);
    // A character the user types there goes in after it, and is reported.
    SendMessageW(text, WM_CHAR, L'v', 0);
    EXPECT_EQ(ws_get_dlg_item_text(form, ID_TEXT_BOX), "kelv");
    // The user's pick and double click in the list.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SendMessageW(hwnd_of(form), WM_COMMAND, MAKEWPARAM(ID_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(ws_list_get_selection(form, ID_LIST), 0) << "the record took the pick";
    SendMessageW(hwnd_of(form), WM_COMMAND, MAKEWPARAM(ID_LIST, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(list));
    std::vector<WParam> commands;
    for (const Delivered& d : received("203", WM_COMMAND)) commands.push_back(d.wparam);
    EXPECT_EQ(commands, (std::vector<WParam>{make_wparam(ID_TEXT_BOX, EN_CHANGE),
                                             make_wparam(ID_LIST, LBN_SELCHANGE),
                                             make_wparam(ID_LIST, LBN_DBLCLK)}));
}

TEST_F(Win32Backend, ACharacterTypedOnAControlNotATextBoxGoesToTheDialogFirst) {
    Window dialog = panel();
    Window form = ws_create_dialog(FORM, main_, dialog_proc, 0);
    delivered().clear();
    PostMessageW(GetDlgItem(hwnd_of(dialog), ID_BUTTON), WM_CHAR, L'ö', 0);
    PostMessageW(GetDlgItem(hwnd_of(dialog), ID_COMBO), WM_CHAR, L'k', 0);
    PostMessageW(GetDlgItem(hwnd_of(form), ID_TEXT_BOX), WM_CHAR, L'x', 0);
    run_loop_once();
    std::vector<WParam> typed;
    for (const Delivered& d : delivered()) {
        if (d.message == WM_CHAR) typed.push_back(d.wparam);
    }
    EXPECT_EQ(typed, (std::vector<WParam>{L'ö', L'k'})) << "the text box keeps its own";
    EXPECT_EQ(ws_get_dlg_item_text(form, ID_TEXT_BOX), "x");
}

TEST_F(Win32Backend, APopUpWithinAPopUpChangesWhileItsBarIsAttached) {
    Menu bar = ws_create_menu();
    Menu file = ws_create_menu();
    Menu recent = ws_create_menu();
    ws_append_menu_item(recent, 71, "No recent files");
    ws_enable_menu_item(recent, 71, false);
    ws_append_menu_popup(file, recent, "Zuletzt");
    ws_append_menu_item(file, 10, "Quit");
    ws_append_menu_popup(bar, file, "Datei");
    ws_set_menu(main_, bar);
    HMENU shown_file = GetSubMenu(GetMenu(hwnd_of(main_)), 0);
    HMENU shown_recent = GetSubMenu(shown_file, 0);
    ASSERT_NE(shown_recent, nullptr) << "the pop-up within File";
    EXPECT_NE(GetMenuState(shown_recent, 71, MF_BYCOMMAND) & MF_GRAYED, 0u);

    ws_clear_menu(recent);
    ws_append_menu_item(recent, 71, "1 /a.lto");
    ws_append_menu_item(recent, 72, "2 /Übersicht.csv");
    ASSERT_EQ(GetMenuItemCount(shown_recent), 2);
    EXPECT_EQ(GetMenuState(shown_recent, 71, MF_BYCOMMAND) & MF_GRAYED, 0u) << "a new item";
    std::array<wchar_t, 64> text{};
    GetMenuStringW(shown_recent, 72, text.data(), static_cast<int>(text.size()), MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(text.data()), L"2 /Übersicht.csv");
    ws_enable_menu_item(bar, 72, false);
    EXPECT_NE(GetMenuState(shown_recent, 72, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuItemCount(shown_file), 2) << "File itself is as it was";
}

TEST_F(Win32Backend, APictureIsShownAsABitmapOfItsPixels) {
    Window dialog = panel();
    // 3 x 2, bottom row first: red green blue / white black grey.
    const std::vector<std::uint8_t> rgb = {255, 0,   0,   0, 255, 0, 0,   0,   255,
                                           255, 255, 255, 0, 0,   0, 128, 128, 128};
    ws_set_picture(dialog, ID_PICTURE, 3, 2, rgb);
    HWND picture = GetDlgItem(hwnd_of(dialog), ID_PICTURE);
    auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(bitmap, nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2; // bottom-up, as the pixels were given
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::array<std::uint8_t, 3 * 2 * 4> bgrx{};
    HDC dc = GetDC(nullptr);
    ASSERT_EQ(GetDIBits(dc, bitmap, 0, 2, bgrx.data(), &info, DIB_RGB_COLORS), 2);
    ReleaseDC(nullptr, dc);
    for (std::size_t p = 0; p < 6; ++p) {
        EXPECT_EQ(bgrx[p * 4 + 2], rgb[p * 3 + 0]) << "red of pixel " << p;
        EXPECT_EQ(bgrx[p * 4 + 1], rgb[p * 3 + 1]) << "green of pixel " << p;
        EXPECT_EQ(bgrx[p * 4 + 0], rgb[p * 3 + 2]) << "blue of pixel " << p;
    }
    // A second picture replaces the first.
    ws_set_picture(dialog, ID_PICTURE, 1, 1, std::vector<std::uint8_t>{1, 2, 3});
    auto second = reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP b{};
    ASSERT_NE(GetObjectW(second, sizeof b, &b), 0);
    EXPECT_EQ(b.bmWidth, 1);
    EXPECT_EQ(b.bmHeight, 1);
}

TEST_F(Win32Backend, TheMessageLoopOffersKeysToTheDialogsAndEndsWithTheQuitCode) {
    Window dialog = panel();
    Window popup = ws_create_dialog(POPUP, main_, dialog_proc, 0);
    ws_show_window(popup, SW_SHOW);
    delivered().clear();
    // Esc in a control of the docked panel is kept from the panel, which
    // its close box alone hides; Esc in the pop-up is the dialog manager's
    // IDCANCEL. (The loop ends once a run: both keys go in this one.)
    PostMessageW(GetDlgItem(hwnd_of(dialog), ID_COMBO), WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(hwnd_of(popup), WM_KEYDOWN, VK_ESCAPE, 0);
    ws_post_quit_message(3);
    EXPECT_EQ(ws_run_message_loop(), 3);
    bool panel_cancelled = false, popup_cancelled = false;
    for (const Delivered& d : delivered()) {
        if (d.message != WM_COMMAND || d.wparam != IDCANCEL) continue;
        panel_cancelled |= d.to == std::to_string(PANEL.id);
        popup_cancelled |= d.to == std::to_string(POPUP.id);
    }
    EXPECT_FALSE(panel_cancelled) << "Esc reached the docked panel as IDCANCEL";
    EXPECT_TRUE(popup_cancelled) << "Esc did not reach the pop-up's procedure as IDCANCEL";
}

// The wheel over a closed combo box never steps its selection.
TEST_F(Win32Backend, TheWheelOverAComboLeavesItsSelection) {
    Window dialog = panel();
    ws_combo_add(dialog, ID_COMBO, "one");
    ws_combo_add(dialog, ID_COMBO, "two");
    ws_combo_add(dialog, ID_COMBO, "three");
    ws_combo_set_selection(dialog, ID_COMBO, 1);
    HWND combo = GetDlgItem(hwnd_of(dialog), ID_COMBO);
    SetFocus(combo);
    for (const int delta : {-WHEEL_DELTA, WHEEL_DELTA, -WHEEL_DELTA})
        PostMessageW(combo, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
    ws_post_quit_message(0);
    EXPECT_EQ(ws_run_message_loop(), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(ws_combo_get_selection(dialog, ID_COMBO), 1);
}

// ---------------------------------------------------------------------------
// Status bar and the mouse leaving

TEST_F(Win32Backend, TheStatusBarHoldsTheFieldsAndIsNoPartOfTheDrawingArea) {
    ws_show_window(main_, SW_SHOW);
    ASSERT_TRUE(ws_set_status_text(0, "Zürich & Co"));
    ASSERT_TRUE(ws_set_status_text(1, "3,000 respondents"));
    EXPECT_FALSE(ws_set_status_text(2, "x"));
    HWND status = FindWindowExW(hwnd_of(main_), nullptr, STATUSCLASSNAMEW, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(SendMessageW(status, SB_GETPARTS, 0, 0), STATUS_FIELDS);
    std::array<wchar_t, 64> text{};
    SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
    EXPECT_EQ(std::wstring(text.data()), L"Zürich & Co");
    SendMessageW(status, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text.data()));
    EXPECT_EQ(std::wstring(text.data()), L"3,000 respondents");
    // A new size: the program's WM_SIZE reports the client area less the bar.
    delivered().clear();
    SetWindowPos(hwnd_of(main_), nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
    const std::vector<Delivered> sizes = received("main", WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    RECT client{}, bar{};
    GetClientRect(hwnd_of(main_), &client);
    GetWindowRect(status, &bar);
    EXPECT_EQ(lo_word(static_cast<std::uintptr_t>(sizes.back().lparam)), client.right);
    EXPECT_EQ(hi_word(static_cast<std::uintptr_t>(sizes.back().lparam)),
              client.bottom - (bar.bottom - bar.top));
    EXPECT_GT(bar.bottom - bar.top, 0);
}

TEST_F(Win32Backend, TheMouseLeavingTheWindowSendsWmMouseLeave) {
    ws_show_window(main_, SW_SHOW);
    RECT r{};
    GetWindowRect(hwnd_of(main_), &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(hwnd_of(main_), WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
    delivered().clear();
    SetCursorPos(r.right + 200, r.bottom + 200);
    for (int i = 0; i < 100 && received("main", WM_MOUSELEAVE).empty(); ++i) {
        pump();
        Sleep(20);
    }
    EXPECT_EQ(received("main", WM_MOUSELEAVE).size(), 1u);
}

// ---------------------------------------------------------------------------
// Menus, keys, wheel, geometry and message boxes

TEST_F(Win32Backend, MenusShowShortcutsSeparatorsAndCheckMarks) {
    Menu bar = ws_create_menu();
    Menu file = ws_create_menu();
    ws_append_menu_item(file, 10, "Öffnen..", "Ctrl+O");
    ws_append_menu_separator(file);
    ws_append_menu_item(file, 11, "Säulen");
    ws_check_menu_item(file, 11, true);
    ws_append_menu_popup(bar, file, "Datei");
    ws_set_menu(main_, bar);
    HMENU popup = GetSubMenu(GetMenu(hwnd_of(main_)), 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 3);
    std::array<wchar_t, 64> text{};
    GetMenuStringW(popup, 10, text.data(), static_cast<int>(text.size()), MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(text.data()), L"Öffnen..\tCtrl+O");
    EXPECT_NE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_NE(GetMenuState(popup, 11, MF_BYCOMMAND) & MF_CHECKED, 0u);
    ws_check_menu_item(file, 11, false);
    EXPECT_EQ(GetMenuState(popup, 11, MF_BYCOMMAND) & MF_CHECKED, 0u) << "the attached bar";
    EXPECT_FALSE(ws_is_menu_item_checked(file, 11));
    // The system's WM_INITMENUPOPUP names the HMENU; the program gets its
    // Menu handle and the pop-up's place in the bar.
    delivered().clear();
    SendMessageW(hwnd_of(main_), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    const std::vector<Delivered> opened = received("main", WM_INITMENUPOPUP);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].wparam, reinterpret_cast<WParam>(file));
    EXPECT_EQ(opened[0].lparam, 0);
    // A pop-up that is not the program's (the window menu) reaches it not.
    SendMessageW(hwnd_of(main_), WM_INITMENUPOPUP,
                 reinterpret_cast<WPARAM>(GetSystemMenu(hwnd_of(main_), FALSE)), MAKELPARAM(0, 1));
    EXPECT_EQ(received("main", WM_INITMENUPOPUP).size(), 1u);
}

TEST_F(Win32Backend, AnAcceleratorKeyBecomesTheMainWindowsCommand) {
    Window dialog = panel();
    const Accelerator table[] = {{FVIRTKEY | FCONTROL, 'O', 501}, {0, '+', 502}};
    ws_set_accelerators(main_, table);
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    delivered().clear();
    PostMessageW(hwnd_of(main_), WM_KEYDOWN, 'O', 0);
    // In a docked panel's control as well.
    PostMessageW(GetDlgItem(hwnd_of(dialog), ID_COMBO), WM_KEYDOWN, 'O', 0);
    run_loop_once();
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    PostMessageW(hwnd_of(main_), WM_CHAR, '+', 0);
    PostMessageW(hwnd_of(main_), WM_KEYDOWN, 'O', 0); // without Ctrl: a key
    run_loop_once();
    std::vector<WParam> commands;
    for (const Delivered& d : received("main", WM_COMMAND)) commands.push_back(d.wparam);
    EXPECT_EQ(commands, (std::vector<WParam>{make_wparam(501, COMMAND_FROM_ACCELERATOR),
                                             make_wparam(501, COMMAND_FROM_ACCELERATOR),
                                             make_wparam(502, COMMAND_FROM_ACCELERATOR)}));
    const std::vector<Delivered> keys_down = received("main", WM_KEYDOWN);
    ASSERT_EQ(keys_down.size(), 1u) << "a key matched reached the window as a key";
    // The O without Ctrl goes on as a key and types its letter; the + typed
    // was the accelerator's.
    for (const Delivered& d : received("main", WM_CHAR)) EXPECT_NE(d.wparam, WParam{'+'});
}

// What the menu loop shows once a key has started it, noted by a timer
// inside that loop (or in the test's loop, when the window was not the
// active one and no menu opened), which then ends both.
struct MenuLook {
    bool in_menu = false;
    HMENU opened = nullptr; // the pop-up shown, if one is
};
MenuLook menu_look;

void CALLBACK look_at_menu(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(0, &info);
    menu_look.in_menu = (info.flags & GUI_INMENUMODE) != 0;
    for (const Delivered& d : received("main", WM_INITMENUPOPUP))
        menu_look.opened = reinterpret_cast<HMENU>(d.wparam);
    EndMenu();
    PostQuitMessage(0);
}

// F10, Alt alone and Alt with a pop-up's letter reach the menu bar from a
// panel's control as from the drawing area: the main window gets the
// system's keyboard-menu command (SC_KEYMENU, with the letter), whose
// default handling opens the bar, or the letter's pop-up.
TEST_F(Win32Backend, MenuKeysReachTheMenuBarFromEveryControl) {
    Window dialog = panel();
    Menu bar = ws_create_menu();
    Menu file = ws_create_menu();
    ws_append_menu_item(file, 10, "&Öffnen..");
    ws_append_menu_popup(bar, file, "&Datei");
    Menu view = ws_create_menu();
    ws_append_menu_item(view, 20, "&Karte");
    ws_append_menu_popup(bar, view, "&Ansicht");
    ws_set_menu(main_, bar);
    ws_show_window(main_, SW_SHOW);
    pump();
    HWND combo = GetDlgItem(hwnd_of(dialog), ID_COMBO);
    constexpr LPARAM ALT_HELD = LPARAM{1} << 29;
    constexpr WPARAM SC_KEYMENU_ = 0xF100;
    struct Keys {
        const char* what;
        HWND to;
        std::vector<std::pair<UINT, WPARAM>> messages;
        LPARAM letter; // what SC_KEYMENU carries: 0 for the bar, or the pop-up's letter
    };
    const Keys cases[] = {
        {"F10 in a combo", combo, {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}}, 0},
        {"Alt alone in a combo", combo, {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYUP, VK_MENU}}, 0},
        // The character as TranslateMessage makes it of Alt+A.
        {"Alt+A in a combo", combo, {{WM_SYSCHAR, 'a'}}, 'a'},
        {"Alt+A in the drawing area", hwnd_of(main_), {{WM_SYSCHAR, 'a'}}, 'a'},
    };
    for (const Keys& c : cases) {
        SCOPED_TRACE(c.what);
        delivered().clear();
        menu_look = MenuLook{};
        SetForegroundWindow(hwnd_of(main_));
        for (const auto& [message, key] : c.messages)
            PostMessageW(c.to, message, key, message == WM_SYSCHAR ? ALT_HELD : 0);
        SetTimer(nullptr, 0, 300, look_at_menu);
        ws_run_message_loop();
        std::vector<LPARAM> letters;
        for (const Delivered& d : received("main", 0x0112))
            if ((d.wparam & 0xFFF0) == SC_KEYMENU_) letters.push_back(d.lparam);
        EXPECT_EQ(letters, std::vector<LPARAM>{c.letter});
        // Where the system opened the menu (the window was the active one;
        // another test's window can be that while tests run side by side),
        // the letter opened its own pop-up.
        if (menu_look.in_menu) {
            EXPECT_EQ(menu_look.opened, c.letter != 0 ? reinterpret_cast<HMENU>(view) : nullptr);
        }
    }
}

// F6 goes from the drawing area through the docked panels, top strip
// first, and back to the drawing area; Shift+F6 goes the other way. A panel
// gets the focus back on the control that had it.
TEST_F(Win32Backend, F6MovesTheFocusBetweenTheDrawingAreaAndThePanels) {
    Window top = panel();
    DialogTemplate left_template = PANEL;
    left_template.id = 203;
    left_template.placement = DialogPlacement::dock_left;
    Window left = ws_create_dialog(left_template, main_, dialog_proc, 0);
    ASSERT_NE(left, nullptr);
    ws_show_window(main_, SW_SHOW); // the focus goes only to a shown window
    pump();
    const auto press_f6 = [](bool shift) {
        BYTE keys[256]{};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_F6, 0);
        run_loop_once();
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
        return GetFocus();
    };
    HWND top_combo = GetDlgItem(hwnd_of(top), ID_COMBO);
    SetFocus(top_combo);
    EXPECT_EQ(press_f6(false), GetNextDlgTabItem(hwnd_of(left), nullptr, FALSE))
        << "the left panel's first control";
    EXPECT_EQ(press_f6(false), hwnd_of(main_)) << "the drawing area";
    EXPECT_EQ(press_f6(false), top_combo) << "the top panel, at the control it had";
    EXPECT_EQ(press_f6(true), hwnd_of(main_)) << "Shift+F6: back";
    EXPECT_TRUE(IsChild(hwnd_of(left), press_f6(true)));
    // A hidden panel is left out.
    ws_show_window(left, SW_HIDE);
    SetFocus(hwnd_of(main_));
    EXPECT_EQ(press_f6(false), top_combo);
    EXPECT_EQ(press_f6(false), hwnd_of(main_));
}

TEST_F(Win32Backend, TheWheelOverTheDrawingAreaIsTheMainWindows) {
    ws_show_window(main_, SW_SHOW);
    Window dialog = panel();
    HWND combo = GetDlgItem(hwnd_of(dialog), ID_COMBO);
    // The wheel goes where the window under its point is, and the tests
    // beside this one show their windows on the same screen, where they
    // start: the main window is put above them, and the wheel sent once the
    // system finds it, and the panel, under the two points.
    SetWindowPos(hwnd_of(main_), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RECT area{};
    GetClientRect(hwnd_of(main_), &area);
    POINT inside{area.right - 20, area.bottom / 2}; // right of the panel
    ClientToScreen(hwnd_of(main_), &inside);
    RECT panel_rect{};
    GetWindowRect(hwnd_of(dialog), &panel_rect);
    POINT over_panel{panel_rect.left + 10, panel_rect.top + 40};
    const auto panel_under = [&] {
        HWND w = WindowFromPoint(over_panel);
        return w == hwnd_of(dialog) || IsChild(hwnd_of(dialog), w);
    };
    ASSERT_TRUE(wait_until([&] { return WindowFromPoint(inside) == hwnd_of(main_); }))
        << "the main window never under the point in its drawing area";
    ASSERT_TRUE(wait_until(panel_under)) << "the panel never under the point over it";
    delivered().clear();
    // The system gives it to the focus, a panel's combo box.
    PostMessageW(combo, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, 120), MAKELPARAM(inside.x, inside.y));
    PostMessageW(combo, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(over_panel.x, over_panel.y));
    run_loop_once();
    const std::vector<Delivered> wheels = received("main", WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 1u) << "only the one over the drawing area";
    EXPECT_EQ(wheels[0].wparam, make_wparam(MK_SHIFT, 120));
}

TEST_F(Win32Backend, TheMainWindowKeepsItsMinimumAndPlacement) {
    ws_set_min_window_size(main_, 800, 600);
    RECT r{};
    GetWindowRect(hwnd_of(main_), &r);
    EXPECT_EQ(r.right - r.left, 800) << "a window smaller than the minimum grows to it";
    EXPECT_EQ(r.bottom - r.top, 600);
    MINMAXINFO limits{};
    SendMessageW(hwnd_of(main_), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 800);
    EXPECT_EQ(limits.ptMinTrackSize.y, 600);
    ws_show_window(main_, SW_SHOW);
    ws_set_window_placement(main_, {30, 40, 900, 650, false});
    WindowPlacement got{};
    ASSERT_TRUE(ws_get_window_placement(main_, got));
    EXPECT_EQ(got.x, 30);
    EXPECT_EQ(got.y, 40);
    EXPECT_EQ(got.width, 900);
    EXPECT_EQ(got.height, 650);
    EXPECT_FALSE(got.maximized);
    ws_set_window_placement(main_, {30, 40, 100, 100, false});
    ASSERT_TRUE(ws_get_window_placement(main_, got));
    EXPECT_EQ(got.width, 800) << "below the minimum";
    // Off every screen: onto the nearest one.
    ws_set_window_placement(main_, {20000, -20000, 900, 650, false});
    ASSERT_TRUE(ws_get_window_placement(main_, got));
    const RECT moved{got.x, got.y, got.x + got.width, got.y + got.height};
    EXPECT_NE(MonitorFromRect(&moved, MONITOR_DEFAULTTONULL), nullptr);
    ws_set_window_placement(main_, {30, 40, 900, 650, true});
    EXPECT_TRUE(IsZoomed(hwnd_of(main_)));
    ASSERT_TRUE(ws_get_window_placement(main_, got));
    EXPECT_TRUE(got.maximized);
    EXPECT_EQ(got.width, 900) << "the size it has when not maximised";
}

TEST_F(Win32Backend, ThePanelLayoutIsKeptAsTheirPlacesAndRestored) {
    Window dialog = panel();
    const std::string layout = ws_get_panel_layout(main_);
    EXPECT_EQ(layout.rfind("win32 201:", 0), 0u) << layout;
    EXPECT_TRUE(ws_set_panel_layout(main_, "win32 201:40,60"));
    RECT r{};
    GetWindowRect(hwnd_of(dialog), &r);
    MapWindowPoints(nullptr, hwnd_of(main_), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(ws_get_panel_layout(main_), "win32 201:40,60");
    // Another backend's text, a damaged one, an unknown panel: nothing moves.
    for (const char* bad : {"layout2|name=dialog101;dir=4", "win32 201:40", "win32 201:1,2x",
                            "win32 999:1,2", "win32 201:1,2 202:3,4", ""}) {
        EXPECT_FALSE(ws_set_panel_layout(main_, bad)) << bad;
        EXPECT_EQ(ws_get_panel_layout(main_), "win32 201:40,60") << bad;
    }
    EXPECT_TRUE(ws_is_window_visible(dialog)) << "visibility stays the program's";
}

TEST_F(Win32Backend, DialogUnitsAndMovedControlsAreTheSystems) {
    Window dialog = panel();
    const DialogRect mapped = ws_map_dialog_rect(dialog, {4, 8, 40, 16});
    RECT want{4, 8, 44, 24};
    MapDialogRect(hwnd_of(dialog), &want);
    EXPECT_EQ(mapped.x, want.left);
    EXPECT_EQ(mapped.cy, want.bottom - want.top);
    Window edit = ws_get_dlg_item(dialog, ID_EDIT);
    ws_move_window(edit, 3, 5, 70, 40);
    RECT r{};
    GetWindowRect(hwnd_of(edit), &r);
    MapWindowPoints(nullptr, hwnd_of(dialog), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right - r.left, 70);
    EXPECT_EQ(r.bottom - r.top, 40);
    // The dialog's first size came after its WM_INITDIALOG.
    RECT client{};
    GetClientRect(hwnd_of(dialog), &client);
    const std::vector<Delivered> sizes = received("201", WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.front().lparam, make_lparam(client.right, client.bottom));
}

bool inner_answered = false;

void CALLBACK open_inner_box(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    ws_message_box("inner", "Info");
    inner_answered = true;
}

void CALLBACK close_boxes(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    ws_close_message_boxes();
}

// What a box sees of the other windows while it is open, noted by a timer
// inside its loop: its owner, whether the main window still takes input,
// and whether the box stays above `clicked` once that comes to the front.
struct BoxView {
    HWND clicked = nullptr;
    HWND box = nullptr;
    HWND owner = nullptr;
    bool main_enabled = false;
    bool above_clicked = false;
};
BoxView box_view;

// Whether `upper` comes before `lower` in the z-order of top-level windows.
bool above(HWND upper, HWND lower) {
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == upper) return true;
        if (w == lower) return false;
    }
    return false;
}

// The box: the one top-level dialog window of this thread that is not the
// program's.
BOOL CALLBACK note_box(HWND w, LPARAM) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (std::wstring(cls) != L"#32770" || core::find_native(w) != nullptr) return TRUE;
    box_view.box = w;
    return FALSE;
}

void CALLBACK look_at_box(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    EnumThreadWindows(GetCurrentThreadId(), note_box, 0);
    box_view.owner = GetWindow(box_view.box, GW_OWNER);
    box_view.main_enabled = IsWindowEnabled(win32::main_hwnd()) != FALSE;
    // A click on the map or the pop-up brings that to the front.
    SetWindowPos(box_view.clicked, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    box_view.above_clicked = above(box_view.box, box_view.clicked);
    ws_close_message_boxes();
}

// A box leaves every window working, yet stays in front of the main window
// (and of the About box's kind of pop-up while one is shown) when the user
// clicks them. (About 6 s under Wine, which waits some 2 s for each window
// it shows when no window manager runs: the pop-up and two boxes.)
TEST_F(Win32Backend, AMessageBoxStaysInFrontOfTheProgramsWindows) {
    Window popup = ws_create_dialog(POPUP, main_, dialog_proc, 0);
    ASSERT_NE(popup, nullptr);
    pump();
    for (const bool with_popup : {false, true}) {
        SCOPED_TRACE(with_popup ? "pop-up shown" : "main window alone");
        ws_show_window(popup, with_popup ? SW_SHOW : SW_HIDE);
        box_view = BoxView{};
        box_view.clicked = with_popup ? hwnd_of(popup) : hwnd_of(main_);
        SetTimer(nullptr, 0, 100, look_at_box);
        ws_message_box("Load complete", "Info");
        ASSERT_NE(box_view.box, nullptr);
        EXPECT_EQ(box_view.owner, box_view.clicked);
        EXPECT_TRUE(box_view.main_enabled) << "no window is disabled while the box is open";
        EXPECT_TRUE(box_view.above_clicked);
    }
}

TEST_F(Win32Backend, OpenMessageBoxesAreClosedAtOnce) {
    // Inside the first box's own loop a timer opens a second box, and a
    // later one closes both.
    inner_answered = false;
    SetTimer(nullptr, 0, 100, open_inner_box);
    SetTimer(nullptr, 0, 600, close_boxes);
    const DWORD start = GetTickCount();
    EXPECT_FALSE(ws_ask_yes_no("Replace it?", "Confirm")) << "closed as No";
    EXPECT_TRUE(inner_answered);
    EXPECT_LT(GetTickCount() - start, 15000u) << "a box stayed open";
}

// ---------------------------------------------------------------------------
// The template's words

// ---------------------------------------------------------------------------
// The template's words

TEST(Win32DialogTemplate, HeaderAndItemsAreLaidOutAsDlgTemplate) {
    const std::vector<std::uint16_t> w = win32::build_dialog_template(PANEL);
    ASSERT_GT(w.size(), 13u);
    const std::uint32_t style = w[0] | (std::uint32_t{w[1]} << 16);
    EXPECT_EQ(style, PANEL.style & ~WS_VISIBLE) << "made hidden; shown once set up";
    EXPECT_EQ(w[2] | (std::uint32_t{w[3]} << 16), PANEL.ex_style);
    EXPECT_EQ(w[4], std::size(CONTROLS));
    EXPECT_EQ(static_cast<std::int16_t>(w[7]), PANEL.rect.cx);
    EXPECT_EQ(w[9], 0) << "no menu";
    EXPECT_EQ(w[10], 0) << "the system's dialog class";
    // The caption in UTF-16, then the font.
    std::size_t at = 11;
    const auto text_at = [&w](std::size_t& i) {
        std::wstring t;
        while (i < w.size() && w[i] != 0) t += static_cast<wchar_t>(w[i++]);
        ++i;
        return t;
    };
    EXPECT_EQ(text_at(at), L"Über die Zählung");
    EXPECT_EQ(w[at++], 8) << "the point size";
    EXPECT_EQ(text_at(at), L"MS Sans Serif");
    // Every item on a four-byte boundary: style, extended style, rectangle,
    // id, its class as the atom of its kind, its text, no creation data.
    for (const ControlTemplate& c : CONTROLS) {
        if (at % 2 != 0) {
            EXPECT_EQ(w[at++], 0) << "padding";
        }
        ASSERT_LT(at + 11, w.size());
        EXPECT_EQ(w[at] | (std::uint32_t{w[at + 1]} << 16), win32::control_style(c));
        EXPECT_EQ(static_cast<std::int16_t>(w[at + 4]), c.rect.x);
        EXPECT_EQ(w[at + 8], c.id);
        EXPECT_EQ(w[at + 9], 0xFFFF);
        EXPECT_EQ(w[at + 10], win32::class_atom(c.kind));
        at += 11;
        EXPECT_EQ(win32::narrow(text_at(at)), c.text);
        EXPECT_EQ(w[at++], 0) << "creation data";
    }
    EXPECT_EQ(at, w.size()) << "words after the last item";
    const ControlTemplate picture{ControlKind::picture, 1, "", {}, SS_CENTERIMAGE};
    EXPECT_EQ(win32::control_style(picture), SS_CENTERIMAGE | SS_BITMAP | WS_CHILD | WS_VISIBLE);
}

TEST(Win32DialogTemplate, WithoutAFontTheTemplateNamesNone) {
    DialogTemplate plain = POPUP;
    plain.font_face = nullptr;
    const std::vector<std::uint16_t> w = win32::build_dialog_template(plain);
    EXPECT_EQ((w[0] | (std::uint32_t{w[1]} << 16)) & DS_SETFONT, 0u);
    EXPECT_EQ(w.size(), 11u + std::string_view("Pop-up").size() + 1) << "header and caption only";
}

} // namespace
} // namespace quorbel
