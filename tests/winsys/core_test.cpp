// The window-system core on a recording backend of its own: every hook the
// core calls and every message it gives a procedure is written to one log,
// so each test reads what the core did, in order, without a toolkit.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "winsys/core.h"

namespace quorbel {
namespace {

// The core reaches these through core::backend() at the end of this file, which returns a
// reference. A test that assigns one member in mid-test therefore changes what the next
// core::backend() call hands out, with no registration step.
core::Backend hooks;                              // what the test's backend does, set by each test
std::vector<std::string> log_;                    // hook calls and procedure messages, in order
// Both procedures call this after they log the message and before they answer it. Tests give it
// lambdas that hold references to their own locals, so it has to be emptied between tests.
std::function<void(Window, unsigned)> on_message; // a test's own reaction to a message

// Dialogs are named by their template's id and controls by their own id, so expected log lines can
// be written as literals, such as "dialog 101" or "control 1002". Null gives "none" because the
// focus hook takes a pointer that may be null.
std::string name_of(const WsWindow* w) {
    if (w == nullptr) return "none";
    switch (w->kind) {
    case WsWindow::Kind::main:
        return "main";
    case WsWindow::Kind::dialog:
        return "dialog " + std::to_string(w->tmpl->id);
    case WsWindow::Kind::control:
        return "control " + std::to_string(w->id);
    }
    // Reached if kind holds none of the three enumerators; without it the function would run off
    // its end without a value.
    return "?";
}

void note(const std::string& event) {
    log_.push_back(event);
}

// A message without a case here is logged as its decimal number and so lacks the "WM_" prefix.
// Tests that filter the log with logged("WM_") miss such a message, and the mouse-leave test has
// to build its expected line with std::to_string.
std::string message_name(unsigned message) {
    switch (message) {
    case WM_DESTROY:
        return "WM_DESTROY";
    case WM_INITDIALOG:
        return "WM_INITDIALOG";
    case WM_COMMAND:
        return "WM_COMMAND";
    case WM_CLOSE:
        return "WM_CLOSE";
    case WM_CHAR:
        return "WM_CHAR";
    default:
        return std::to_string(message);
    }
}

// The 7 added to the default procedure's result marks an answer as having come through this
// procedure: a default result of 0 arrives as 7, and one of 35 as 42. The message is logged before
// the default procedure runs, so "WM_CLOSE main" stands ahead of the WM_DESTROY lines that closing
// sets off.
LResult main_proc(Window window, unsigned message, WParam wparam, LParam lparam) {
    note(message_name(message) + " main");
    if (on_message) on_message(window, message);
    return ws_def_window_proc(window, message, wparam, lparam) + 7;
}

// The result says whether the dialog handled the message; ws_send_message passes it on as 1 or 0.
// Every dialog in these tests shares this procedure, so the log tells them apart by the name added
// to the message.
bool dialog_proc(Window dialog, unsigned message, WParam, LParam) {
    note(message_name(message) + " " + name_of(dialog));
    if (on_message) on_message(dialog, message);
    return message != WM_CLOSE; // WM_CLOSE is left unhandled
}

// A backend that writes down every hook the core calls.
core::Backend recording_backend() {
    // Hooks not assigned below, such as register_class, def_window_proc, line_count and
    // choose_file, keep what a default Backend holds. The tests that need them assign them to
    // `hooks`, and the next SetUp puts this plain backend back.
    core::Backend b;
    // True reports that the window was made. The size goes into the line as "640x480", so a test
    // can see that the title and both numbers reached the backend unchanged.
    b.create_main = [](WsWindow&, const char* title, int w, int h) {
        note(std::string("create_main ") + title + " " + std::to_string(w) + "x" +
             std::to_string(h));
        return true;
    };
    b.build_dialog = [](WsWindow& d) {
        note("build " + name_of(&d));
        return true;
    };
    b.place_dialog = [](WsWindow& d) { note("place " + name_of(&d)); };
    // The line is written from the record, not from an argument, so "on" or "off" is right only if
    // the core changes `visible` before it calls the hook. The show and hide tests depend on that
    // order.
    b.show = [](WsWindow& w) { note("show " + name_of(&w) + (w.visible ? " on" : " off")); };
    b.destroy = [](WsWindow& w) { note("destroy " + name_of(&w)); };
    b.text_changed = [](WsWindow& c) { note("text " + name_of(&c) + " " + c.text); };
    b.combo_reset = [](WsWindow& c) { note("reset " + name_of(&c)); };
    // Reads the last item of the record, so the core has to append the text before it calls this
    // hook; back() on an empty list would be undefined. List boxes come through the same hook.
    b.combo_added = [](WsWindow& c) { note("add " + name_of(&c) + " " + c.items.back()); };
    // A selection of -1 stands for none and is logged like an index, as in "select control 1002
    // -1".
    b.combo_selected = [](WsWindow& c) {
        note("select " + name_of(&c) + " " + std::to_string(c.selection));
    };
    b.edit_scrolled = [](WsWindow& c, int lines) {
        note("scroll " + name_of(&c) + " " + std::to_string(lines));
    };
    // The pixels are left out of the line, so the log proves that a picture of this size was
    // passed on but not what it showed.
    b.picture_set = [](WsWindow& c, int w, int h, std::span<const std::uint8_t>) {
        note("picture " + name_of(&c) + " " + std::to_string(w) + "x" + std::to_string(h));
    };
    b.focus_set = [](WsWindow* w) { note("focus " + name_of(w)); };
    b.capture_changed = [](WsWindow& w, bool on) {
        note("capture " + name_of(&w) + (on ? " on" : " off"));
    };
    b.menu_set = [](WsWindow& w, bool had) {
        note("menu " + name_of(&w) + (had ? " replaced" : " first"));
    };
    // Indexes the record with the field number, so the core must have checked the number and
    // stored the text before calling. An emptied field leaves a line that ends in a space, which
    // the expected strings have to match.
    b.status_changed = [](WsWindow& w, int field) {
        note("status " + name_of(&w) + " " + std::to_string(field) + " " +
             w.status[static_cast<std::size_t>(field)]);
    };
    // Logs how many entries the menu has after the change, not which menu it was. Tests have to
    // choose menus whose counts differ if they want to tell them apart.
    b.menu_changed = [](WsMenu& m) {
        note("menu changed " + std::to_string(m.entries.size()) + " entries");
    };
    b.quit_posted = [](int code) { note("quit " + std::to_string(code)); };
    return b;
}

constexpr int STATIC_ID = 1001;
constexpr int COMBO_ID = 1002;
constexpr int EDIT_ID = 1003;
constexpr int PICTURE_ID = 1004;
constexpr int BUTTON_ID = 1005;

// CHILD_A alone carries these controls; CHILD_B and POPUP have none, so a lookup by id in those
// two finds nothing. The list box is missing here and comes with FORM further down.
constexpr std::array<ControlTemplate, 5> CONTROLS{{
    {ControlKind::static_text, STATIC_ID, "Label", {4, 4, 40, 8}, SS_LEFT},
    {ControlKind::combo_box, COMBO_ID, "", {4, 14, 60, 80}, CBS_DROPDOWNLIST | WS_TABSTOP},
    {ControlKind::edit, EDIT_ID, "", {4, 30, 80, 40}, ES_MULTILINE | ES_READONLY},
    {ControlKind::picture, PICTURE_ID, "", {4, 72, 20, 20}, SS_BITMAP},
    {ControlKind::push_button, BUTTON_ID, "OK", {40, 72, 30, 12}, BS_DEFPUSHBUTTON},
}};

// Two panels that are child windows of the main window (one shown from its
// template) and a pop-up it owns.
const DialogTemplate CHILD_A{101,
                             "A",
                             {0, 0, 100, 100},
                             WS_CHILD | WS_VISIBLE,
                             0,
                             "Tahoma",
                             8,
                             DialogPlacement::dock_left,
                             CONTROLS};
// Without WS_VISIBLE, creating this panel builds and places it but logs no "show" line. Tests that
// need it on screen call ws_show_window themselves.
const DialogTemplate CHILD_B{103,      "B", {0, 0, 100, 40},           WS_CHILD, 0,
                             "Tahoma", 8,   DialogPlacement::dock_top, {}};
// WS_POPUP makes this a window owned by its parent rather than a child of it, which is what puts
// its WM_DESTROY ahead of the main window's. It too starts hidden.
const DialogTemplate POPUP{
    108, "P", {0, 0, 80, 60}, WS_POPUP, 0, "Tahoma", 8, DialogPlacement::popup_centred, {}};

// Gives each test a core with no windows or classes and a fresh recording backend. State lives in
// the globals above and in the core, not in the fixture object, so a test that loops over cases
// can call SetUp() again to start a case from nothing.
class WinsysCore : public ::testing::Test {
  protected:
    // Assigning the whole backend undoes any hook the test or case before replaced, for example a
    // build_dialog that fails. The log is cleared after the reset, so nothing noted up to then
    // counts in the new test.
    void SetUp() override {
        core::reset();
        hooks = recording_backend();
        log_.clear();
        on_message = nullptr;
    }
    // By now the locals of the test body are gone, so a reaction that captured them by reference
    // must not stay behind for a later message.
    void TearDown() override {
        core::reset();
        on_message = nullptr;
    }

    // The main window of a registered class, then the log cleared.
    Window make_main() {
        // The result is not checked here; registration has a test of its own. A second
        // registration of the same name is refused, so a loop that calls this again relies on
        // SetUp() having cleared the first.
        ws_register_class({"mainw", main_proc, 0});
        Window main = ws_create_main_window("mainw", "Title", 0, 640, 480);
        log_.clear();
        return main;
    }
    // Unlike make_main this leaves the log as it is, with the build, WM_INITDIALOG and place lines
    // in it, because one test reads exactly those. Other tests clear the log after it. It returns
    // null when the core makes no dialog.
    Window make_dialog(const DialogTemplate& t, Window parent) {
        return ws_create_dialog(t, parent, dialog_proc, 0);
    }
    // Only the entries of the log that start with `prefix`.
    static std::vector<std::string> logged(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& e : log_) {
            // rfind with position 0 can match only at the start of the string, which makes it a
            // prefix test that does not search the rest. Case counts: "destroy " picks out the
            // hook's lines and leaves "WM_DESTROY" alone.
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        }
        return out;
    }
};

// ---------------------------------------------------------------------------
// The destroy cascade

// A menu text's mnemonic mark: the letter after the first lone "&", shown
// without the mark; "&&" is an "&" of the text.
TEST(WinsysMenuText, MnemonicsAreMarkedWithAnAmpersand) {
    // A mnemonic of 0 means the text has none. In "Q&&A &Now" the doubled sign is passed over and
    // shown as one "&", then the lone sign marks N, which gives 'N' and "Q&A Now".
    const struct {
        const char* text;
        char mnemonic;
        const char* shown;
    } cases[] = {
        {"&File", 'F', "File"},
        {"Save &Picture..", 'P', "Save Picture.."},
        {"Sa&ve", 'V', "Save"}, // upper-case whatever the letter's case
        {"Plain", 0, "Plain"},
        {"Q&&A", 0, "Q&A"}, // a doubled sign is no mark
        {"Q&&A &Now", 'N', "Q&A Now"},
        {"End&", 0, "End&"}, // a mark with no letter after it
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menu_mnemonic(c.text), c.mnemonic) << c.text;
        EXPECT_EQ(menu_text_shown(c.text), c.shown) << c.text;
    }
}

TEST_F(WinsysCore, DestroyingTheMainWindowTakesEveryDialogInTheSystemsOrder) {
    // Owned pop-ups go before their owner, child windows get WM_DESTROY
    // after their parent; a dialog destroyed before gets no second one.
    struct Case {
        const char* what;
        // May hold CHILD_A or POPUP and nothing else: the loop below takes whatever is not CHILD_A
        // for the pop-up, so listing CHILD_B here would destroy the wrong window.
        std::vector<const DialogTemplate*> destroyed_first;
        std::vector<std::string> destroys;
    };
    const Case cases[] = {
        {"every dialog alive",
         {},
         {"WM_DESTROY dialog 108", "WM_DESTROY main", "WM_DESTROY dialog 101",
          "WM_DESTROY dialog 103"}},
        {"a child destroyed before",
         {&CHILD_A},
         {"WM_DESTROY dialog 108", "WM_DESTROY main", "WM_DESTROY dialog 103"}},
        {"the pop-up destroyed before",
         {&POPUP},
         {"WM_DESTROY main", "WM_DESTROY dialog 101", "WM_DESTROY dialog 103"}},
    };
    for (const Case& c : cases) {
        // The test framework runs SetUp once per test, not per case. Calling it here gives the
        // case a new core, so no window, class or log line of the case before is left.
        SetUp();
        Window main = make_main();
        // Made out of order on purpose: the order comes from the kind.
        Window a = make_dialog(CHILD_A, main);
        Window p = make_dialog(POPUP, main);
        Window b = make_dialog(CHILD_B, main);
        for (const DialogTemplate* t : c.destroyed_first) {
            ws_destroy_window(t == &CHILD_A ? a : p);
        }
        // Drops the creation lines and the WM_DESTROY of a dialog destroyed ahead of time;
        // otherwise that dialog would seem to be told again during the cascade.
        log_.clear();
        ws_destroy_window(main);
        EXPECT_EQ(logged("WM_DESTROY"), c.destroys) << c.what;
        EXPECT_EQ(logged("destroy "), std::vector<std::string>{"destroy main"})
            << c.what << ": the backend ends the main window alone; its widgets go with it";
        // Handles are still asked about after their windows went, so core::alive has to be able to
        // answer for a destroyed window. The pop-up and the panels must be dead although the
        // backend was told of the main window alone.
        for (Window w : {main, a, p, b}) EXPECT_FALSE(core::alive(w)) << c.what;
        EXPECT_EQ(ws_main_window(), nullptr) << c.what;
    }
}

TEST_F(WinsysCore, WhileTheMainWindowHandlesWmDestroyItsChildrenStillExist) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    Window p = make_dialog(POPUP, main);
    // Both flags start at the value that fails the test. If the main window never got WM_DESTROY,
    // the lambda would not set them and the two expectations would catch it.
    bool child_found = false;
    bool popup_alive = true;
    on_message = [&](Window w, unsigned message) {
        // The same function also hears the dialogs' messages, the pop-up's WM_DESTROY among them.
        // Without this filter the flags would be set at the wrong moment of the cascade.
        if (w != main || message != WM_DESTROY) return;
        child_found = ws_get_dlg_item(a, STATIC_ID) != nullptr;
        popup_alive = core::alive(p);
    };
    ws_destroy_window(main);
    EXPECT_TRUE(child_found) << "a child panel went before its parent's WM_DESTROY";
    EXPECT_FALSE(popup_alive) << "an owned pop-up outlived its owner's WM_DESTROY";
}

TEST_F(WinsysCore, DestroyingADialogDestroysItAloneAndOnce) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    Window b = make_dialog(CHILD_B, main);
    // Fetched while the dialog lives, because a lookup afterwards would give null and could not
    // show that the control died with it.
    Window button = ws_get_dlg_item(a, BUTTON_ID);
    log_.clear();
    ws_destroy_window(a);
    // The second call is the point of the test: a handle already destroyed must bring neither
    // another WM_DESTROY nor another call of the hook. The log is compared whole, which also fixes
    // the message before the hook.
    ws_destroy_window(a);
    EXPECT_EQ(log_, (std::vector<std::string>{"WM_DESTROY dialog 101", "destroy dialog 101"}));
    EXPECT_FALSE(core::alive(button)) << "its controls go with it";
    EXPECT_TRUE(core::alive(b));
    EXPECT_EQ(ws_main_window(), main);
}

TEST_F(WinsysCore, TheCloseBoxDestroysTheMainWindowThroughTheDefaultProcedure) {
    Window main = make_main();
    make_dialog(CHILD_B, main);
    log_.clear();
    // The close goes through main_proc, which logs it and hands it to ws_def_window_proc; that
    // destroys the window and runs the cascade before it returns. CHILD_B is there to show that
    // this path takes the dialogs along as well.
    core::send_close();
    EXPECT_EQ(logged("WM_"), (std::vector<std::string>{"WM_CLOSE main", "WM_DESTROY main",
                                                       "WM_DESTROY dialog 103"}));
    EXPECT_EQ(ws_main_window(), nullptr);
}

// ---------------------------------------------------------------------------
// Controls of a destroyed dialog

TEST_F(WinsysCore, ControlLookupInADestroyedDialogFindsNothing) {
    // One row per call that looks a control up; each must find nothing, and
    // no hook may reach the widgets that went with the dialog.
    struct Case {
        const char* call;
        // Returns true when the call found something, that is, when it misbehaved. "Nothing"
        // differs by call: null, false, an empty text, -1 or 0. Calls that return no value are
        // judged by the log, which the loop clears before each case.
        std::function<bool(Window)> found_something;
    };
    const Case cases[] = {
        {"ws_get_dlg_item", [](Window d) { return ws_get_dlg_item(d, STATIC_ID) != nullptr; }},
        {"ws_set_dlg_item_text", [](Window d) { return ws_set_dlg_item_text(d, STATIC_ID, "x"); }},
        {"ws_get_dlg_item_text",
         [](Window d) { return !ws_get_dlg_item_text(d, STATIC_ID).empty(); }},
        {"ws_combo_add", [](Window d) { return ws_combo_add(d, COMBO_ID, "x") != -1; }},
        {"ws_combo_count", [](Window d) { return ws_combo_count(d, COMBO_ID) != 0; }},
        {"ws_combo_get_selection",
         [](Window d) { return ws_combo_get_selection(d, COMBO_ID) != -1; }},
        {"ws_edit_line_count", [](Window d) { return ws_edit_line_count(d, EDIT_ID) != 0; }},
        {"ws_combo_reset",
         [](Window d) {
             ws_combo_reset(d, COMBO_ID);
             return !log_.empty();
         }},
        {"ws_combo_set_selection",
         [](Window d) {
             ws_combo_set_selection(d, COMBO_ID, 0);
             return !log_.empty();
         }},
        {"ws_edit_line_scroll",
         [](Window d) {
             ws_edit_line_scroll(d, EDIT_ID, 0, 1);
             return !log_.empty();
         }},
        {"ws_set_picture",
         [](Window d) {
             // Three bytes are exactly one pixel of RGB, so the picture itself is acceptable and
             // the missing dialog is the one reason left to refuse it.
             const std::uint8_t rgb[3] = {1, 2, 3};
             ws_set_picture(d, PICTURE_ID, 1, 1, rgb);
             return !log_.empty();
         }},
        {"core::pick_combo_item",
         [](Window d) {
             // This one stands for the user's side: besides a hook, the WM_COMMAND it sends to a
             // dialog would show up in the log, and neither may happen here.
             core::pick_combo_item(d, COMBO_ID, 0);
             return !log_.empty();
         }},
    };
    // The dialog's record can go in two ways, by its own destruction or in the main window's
    // cascade, and the lookups have to fail alike after both.
    for (bool with_main : {false, true}) {
        SetUp();
        Window main = make_main();
        Window a = make_dialog(CHILD_A, main);
        // The combo gets an item and a selection before the dialog goes. With an empty combo, a
        // count of 0 or a selection of -1 would prove nothing about the lookup.
        ws_combo_add(a, COMBO_ID, "item");
        ws_combo_set_selection(a, COMBO_ID, 0);
        ws_destroy_window(with_main ? main : a);
        const char* how = with_main ? "destroyed with the main window" : "destroyed alone";
        for (const Case& c : cases) {
            log_.clear();
            EXPECT_FALSE(c.found_something(a)) << c.call << ", dialog " << how;
            EXPECT_TRUE(log_.empty()) << c.call << " reached a hook, dialog " << how;
        }
    }
}

// ---------------------------------------------------------------------------
// Showing and hiding

TEST_F(WinsysCore, ShowAndHideWorkOnEveryKindOfWindowTheMainOneIncluded) {
    Window main = make_main();
    ws_show_window(main, SW_SHOW);
    Window a = make_dialog(CHILD_A, main);
    Window p = make_dialog(POPUP, main);
    // The loop below begins by hiding and expects a line for it, so all four windows must be
    // visible at its start. The pop-up has no WS_VISIBLE and needs this call.
    ws_show_window(p, SW_SHOW);
    const Window windows[] = {main, a, p, ws_get_dlg_item(a, STATIC_ID)};
    for (Window w : windows) {
        const std::string name = name_of(w);
        log_.clear();
        // Hide, hide, show, show: the second of each pair asks for the state the window already
        // has. Two lines for four calls therefore show that the core compares with the record
        // before it calls the hook.
        ws_show_window(w, SW_HIDE);
        EXPECT_FALSE(ws_is_window_visible(w)) << name;
        ws_show_window(w, SW_HIDE);
        ws_show_window(w, SW_SHOW);
        EXPECT_TRUE(ws_is_window_visible(w)) << name;
        ws_show_window(w, SW_SHOW);
        EXPECT_EQ(log_, (std::vector<std::string>{"show " + name + " off", "show " + name + " on"}))
            << name << ": each change once, a window already in that state left alone";
    }
}

// ---------------------------------------------------------------------------
// Classes, main window and dialogs

TEST_F(WinsysCore, OneClassPerNameAndOneMainWindowPerRun) {
    EXPECT_TRUE(ws_register_class({"mainw", main_proc, 0}));
    EXPECT_FALSE(ws_register_class({"mainw", main_proc, 0})) << "a name taken twice";
    EXPECT_EQ(ws_create_main_window("other", "T", 0, 10, 10), nullptr) << "an unknown class";
    // The class name has to be looked up before the create_main hook runs, or the log would hold a
    // line for "other".
    EXPECT_TRUE(log_.empty()) << "the backend was asked for a window of no class";
    Window main = ws_create_main_window("mainw", "Title", 0, 640, 480);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(ws_main_window(), main);
    EXPECT_EQ(log_, std::vector<std::string>{"create_main Title 640x480"});
    EXPECT_EQ(ws_create_main_window("mainw", "Title", 0, 640, 480), nullptr) << "a second one";
    // The default procedure gives 0 for WM_COMMAND here and main_proc adds 7, so 7 shows that the
    // procedure's result comes back unaltered.
    EXPECT_EQ(ws_send_message(main, WM_COMMAND, 0, 0), 7) << "the procedure's own result";
}

TEST_F(WinsysCore, AMainWindowTheBackendCannotMakeIsNone) {
    // The failure must leave nothing behind: since the core refuses a second main window, a record
    // kept from this attempt would block the next one.
    hooks.create_main = [](WsWindow&, const char*, int, int) { return false; };
    ws_register_class({"mainw", main_proc, 0});
    EXPECT_EQ(ws_create_main_window("mainw", "T", 0, 10, 10), nullptr);
    EXPECT_EQ(ws_main_window(), nullptr);
    // An absent hook does not count as a failure. With none set, the core makes the window's
    // record without asking.
    hooks.create_main = nullptr;
    EXPECT_NE(ws_create_main_window("mainw", "T", 0, 10, 10), nullptr) << "the run may try again";
}

TEST_F(WinsysCore, AClassTheWindowSystemRefusesIsNotTaken) {
    // Static, so that the hook's lambda can use it without a capture; for the same reason it
    // outlives the test and is cleared first.
    static std::vector<std::string> offered;
    offered.clear();
    hooks.register_class = [](const WindowClass& c) {
        offered.emplace_back(c.name);
        // Compared as a string_view because == on two char pointers would compare addresses, not
        // text.
        return std::string_view(c.name) != "refused";
    };
    EXPECT_FALSE(ws_register_class({"refused", main_proc, 0x23}));
    EXPECT_EQ(ws_create_main_window("refused", "T", 0, 10, 10), nullptr)
        << "the core kept a class the window system refused";
    EXPECT_TRUE(ws_register_class({"mainw", main_proc, 0x23}));
    EXPECT_FALSE(ws_register_class({"mainw", main_proc, 0x23})) << "a name taken twice";
    // "mainw" stands here once although it was registered twice: the core's own check for a taken
    // name comes before the hook. "refused" was offered too but not kept, as the failed window
    // creation shows.
    EXPECT_EQ(offered, (std::vector<std::string>{"refused", "mainw"}))
        << "a name the core already has reaches the window system again";
}

TEST_F(WinsysCore, TheMainWindowRecordKeepsItsClassStyleAndTitle) {
    ws_register_class({"mainw", main_proc, 0});
    // The two bytes after the space are one UTF-8 character, so the check below also shows that a
    // title outside ASCII is stored byte for byte.
    Window main = ws_create_main_window("mainw", "Quorbel \xc3\xa4", 0x06CF0000, 640, 480);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->class_name, "mainw");
    EXPECT_EQ(main->style, 0x06CF0000u);
    EXPECT_EQ(main->text, "Quorbel \xc3\xa4");
}

TEST_F(WinsysCore, TheDefaultWindowProcedureAnswersThroughTheBackend) {
    static std::vector<unsigned> asked;
    asked.clear();
    hooks.def_window_proc = [](WsWindow&, unsigned message, WParam wparam, LParam lparam) {
        asked.push_back(message);
        // The answer is made from both parameters, so a lost or altered one would show. For
        // WM_SIZE, 30 + 5 gives 35 and main_proc's 7 makes 42.
        return static_cast<LResult>(wparam + static_cast<WParam>(lparam));
    };
    Window main = make_main();
    // main_proc adds 7 to what ws_def_window_proc returns.
    EXPECT_EQ(ws_send_message(main, WM_SIZE, 30, 5), 42) << "the backend's answer, passed on";
    // With both parameters 0 the hook would answer 0 as well, so this 7 alone cannot tell who
    // handled WM_CLOSE. The list `asked` settles it below, as WM_CLOSE is not in it.
    EXPECT_EQ(ws_send_message(main, WM_CLOSE, 0, 0), 7) << "WM_CLOSE is the core's: 0";
    EXPECT_EQ(ws_main_window(), nullptr) << "WM_CLOSE destroys the window";
    // The window procedure passes the cascade's WM_DESTROY on as well, while
    // the window still exists; WM_CLOSE itself is the core's.
    EXPECT_EQ(asked, (std::vector<unsigned>{WM_SIZE, WM_DESTROY}));
}

TEST_F(WinsysCore, ADialogIsBuiltThenInitialisedThenPlacedThenShown) {
    Window main = make_main();
    std::string label_during_init;
    on_message = [&](Window w, unsigned message) {
        // Reads the label from inside WM_INITDIALOG, when a program's own dialog code would first
        // touch its controls. An empty string here would mean that the template texts were filled
        // in too late.
        if (message == WM_INITDIALOG) label_during_init = ws_get_dlg_item_text(w, STATIC_ID);
    };
    Window a = make_dialog(CHILD_A, main);
    // Initialising before placing and showing lets a dialog fill its controls while it is still
    // off screen. The whole log is compared, so an extra hook call would fail the test too.
    EXPECT_EQ(log_, (std::vector<std::string>{"build dialog 101", "WM_INITDIALOG dialog 101",
                                              "place dialog 101", "show dialog 101 on"}));
    EXPECT_EQ(label_during_init, "Label") << "controls carry their template texts from the start";
    log_.clear();
    Window b = make_dialog(CHILD_B, main);
    EXPECT_FALSE(ws_is_window_visible(b)) << "no WS_VISIBLE, not shown";
    EXPECT_TRUE(logged("show").empty());
    EXPECT_EQ(core::control_of(a, STATIC_ID)->parent, a);
}

TEST_F(WinsysCore, ADialogWithoutAWindowMakesNoHandle) {
    // The cases where no dialog may come out, and no message may reach a
    // procedure.
    struct Case {
        const char* what;
        bool build_fails;
        bool parent_destroyed;
    };
    const Case cases[] = {
        {"the backend cannot build it", true, false},
        {"its parent is destroyed", false, true},
    };
    for (const Case& c : cases) {
        SetUp();
        // Has to come after SetUp(), which would otherwise put the recording hook back. It lasts
        // for this case; the next SetUp() removes it.
        if (c.build_fails) hooks.build_dialog = [](WsWindow&) { return false; };
        Window main = make_main();
        // The destroyed parent is a dialog rather than the main window, so a main window still
        // exists and the refusal can come from the dead parent alone.
        Window parent = c.parent_destroyed ? make_dialog(CHILD_B, main) : main;
        if (c.parent_destroyed) ws_destroy_window(parent);
        // The parent's own WM_INITDIALOG and WM_DESTROY are in the log by now and would be taken
        // for messages of the refused dialog.
        log_.clear();
        EXPECT_EQ(make_dialog(CHILD_A, parent), nullptr) << c.what;
        EXPECT_TRUE(logged("WM_").empty()) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Delivery and input

TEST_F(WinsysCore, MessagesReachLiveProceduresOnly) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    // The two results come from dialog_proc's bool: true for WM_COMMAND arrives as 1 and false for
    // WM_CLOSE as 0. The close does not destroy the dialog here, since the following lines still
    // use its control and destroy it themselves.
    EXPECT_EQ(ws_send_message(a, WM_COMMAND, 0, 0), 1) << "handled by the dialog";
    EXPECT_EQ(ws_send_message(a, WM_CLOSE, 0, 0), 0) << "left alone by the dialog";
    EXPECT_EQ(ws_send_message(ws_get_dlg_item(a, STATIC_ID), WM_COMMAND, 0, 0), 0)
        << "a control has no procedure of the program's";
    ws_destroy_window(a);
    log_.clear();
    EXPECT_EQ(ws_send_message(a, WM_COMMAND, 0, 0), 0);
    EXPECT_TRUE(log_.empty()) << "a destroyed dialog's procedure ran";
}

TEST_F(WinsysCore, MousePositionsArriveAsSigned16BitValuesHeldAtTheirLimits) {
    struct Case {
        int x, y;
        // What the procedure should read back. Positions outside the signed 16-bit range stop at
        // its ends: 40000 arrives as 32767, whereas keeping just the low 16 bits would give 40000
        // - 65536 = -25536, on the wrong side of the window.
        int got_x, got_y;
    };
    const Case cases[] = {
        {10, 20, 10, 20},     {-5, -7, -5, -7},       {32767, -32768, 32767, -32768},
        {40000, 3, 32767, 3}, {3, -40000, 3, -32768},
    };
    // Registers a procedure of its own instead of using make_main, because main_proc logs the
    // message's name but not its position.
    ws_register_class({"mainw",
                       [](Window, unsigned message, WParam, LParam l) -> LResult {
                           if (message == WM_MOUSEMOVE)
                               note(std::to_string(get_x_lparam(l)) + "," +
                                    std::to_string(get_y_lparam(l)));
                           return 0;
                       },
                       0});
    ws_create_main_window("mainw", "T", 0, 10, 10);
    for (const Case& c : cases) {
        log_.clear();
        core::send_mouse(WM_MOUSEMOVE, MK_LBUTTON, c.x, c.y);
        EXPECT_EQ(log_,
                  std::vector<std::string>{std::to_string(c.got_x) + "," + std::to_string(c.got_y)})
            << c.x << "," << c.y;
    }
}

// ---------------------------------------------------------------------------
// Texts and combos

TEST_F(WinsysCore, TextsAndCombosKeepWhatTheProgramSetAndPassItToTheBackend) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    log_.clear();
    EXPECT_TRUE(ws_set_dlg_item_text(a, STATIC_ID, "New"));
    EXPECT_EQ(ws_get_dlg_item_text(a, STATIC_ID), "New");
    // A lookup that fails returns false and leaves no line, as do the calls on the label further
    // down; the full log at the end of the test checks that.
    EXPECT_FALSE(ws_set_dlg_item_text(a, 9999, "x")) << "no such control";
    EXPECT_EQ(ws_combo_add(a, COMBO_ID, "one"), 0);
    EXPECT_EQ(ws_combo_add(a, COMBO_ID, "two"), 1);
    ws_combo_set_selection(a, COMBO_ID, 1);
    EXPECT_EQ(ws_combo_get_selection(a, COMBO_ID), 1);
    // The combo holds items 0 and 1, so 2 is the first index past the end. The request is not
    // ignored: the old selection 1 is dropped, and the backend is told of -1.
    ws_combo_set_selection(a, COMBO_ID, 2);
    EXPECT_EQ(ws_combo_get_selection(a, COMBO_ID), -1) << "past the last item selects none";
    ws_combo_set_selection(a, COMBO_ID, 0);
    // A selection is set just before, so that the reset has one to clear. The backend hears of the
    // reset alone, with no "select ... -1" line after it.
    ws_combo_reset(a, COMBO_ID);
    EXPECT_EQ(ws_combo_count(a, COMBO_ID), 0);
    EXPECT_EQ(ws_combo_get_selection(a, COMBO_ID), -1) << "a reset leaves no selection";
    EXPECT_EQ(ws_combo_add(a, STATIC_ID, "x"), -1) << "a label is no combo box";
    EXPECT_EQ(ws_combo_count(a, STATIC_ID), 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"text control 1001 New", "add control 1002 one",
                                              "add control 1002 two", "select control 1002 1",
                                              "select control 1002 -1", "select control 1002 0",
                                              "reset control 1002"}));
}

TEST_F(WinsysCore, AUsersPickIsInTheRecordBeforeTheDialogHearsOfIt) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    ws_combo_add(a, COMBO_ID, "one");
    ws_combo_add(a, COMBO_ID, "two");
    // -2 is neither an index nor the -1 of no selection, so it remains visible if no WM_COMMAND
    // arrives.
    int seen = -2;
    on_message = [&](Window w, unsigned message) {
        if (message == WM_COMMAND) seen = ws_combo_get_selection(w, COMBO_ID);
    };
    log_.clear();
    core::pick_combo_item(a, COMBO_ID, 1);
    EXPECT_EQ(seen, 1);
    // A pick differs from ws_combo_set_selection in who moved first: no "select control 1002 1"
    // line may follow, while the same change made by the program does log one.
    EXPECT_EQ(log_, std::vector<std::string>{"WM_COMMAND dialog 101"})
        << "the widget already shows the pick: nothing is written back to it";
}

// A list box and a one-line text box, as a finder has them.
constexpr int LIST_ID = 1101;
constexpr int TEXT_BOX_ID = 1102;
// The edit here lacks ES_READONLY, unlike the one in CONTROLS, which suits the tests of typed
// text. BUTTON_ID is used again; ids need to be unique within one dialog, not across dialogs.
constexpr std::array<ControlTemplate, 3> FORM_CONTROLS{{
    {ControlKind::edit, TEXT_BOX_ID, "", {4, 4, 80, 12}, ES_AUTOHSCROLL | WS_TABSTOP},
    {ControlKind::list_box, LIST_ID, "", {4, 20, 80, 60}, LBS_NOTIFY | WS_TABSTOP},
    {ControlKind::push_button, BUTTON_ID, "OK", {40, 82, 30, 12}, BS_DEFPUSHBUTTON},
}};
const DialogTemplate FORM{
    110,          "F", {0, 0, 90, 100}, WS_POPUP, 0, "Tahoma", 8, DialogPlacement::popup_centred,
    FORM_CONTROLS};

TEST_F(WinsysCore, ListBoxesKeepTheirItemsAsCombosDoAndReportTheUsersPicks) {
    Window main = make_main();
    Window f = make_dialog(FORM, main);
    log_.clear();
    EXPECT_EQ(ws_list_add(f, LIST_ID, "one"), 0);
    EXPECT_EQ(ws_list_add(f, LIST_ID, "two"), 1);
    ws_list_set_selection(f, LIST_ID, 1);
    EXPECT_EQ(ws_list_get_selection(f, LIST_ID), 1);
    // Index 5 with two items selects none, by the same rule as for combos, and the backend is told
    // -1.
    ws_list_set_selection(f, LIST_ID, 5);
    EXPECT_EQ(ws_list_get_selection(f, LIST_ID), -1) << "past the last item selects none";
    EXPECT_EQ(ws_list_count(f, LIST_ID), 2);
    EXPECT_EQ(ws_combo_add(f, LIST_ID, "x"), -1) << "a list box is no combo box";
    EXPECT_EQ(ws_list_add(f, TEXT_BOX_ID, "x"), -1) << "nor is a text box a list";
    EXPECT_EQ(log_, (std::vector<std::string>{"add control 1101 one", "add control 1101 two",
                                              "select control 1101 1", "select control 1101 -1"}))
        << "the program's own changes send no notification";

    // The user's pick is in the record before the dialog hears of it; a
    // double click comes as its own notification.
    std::vector<int> heard; // the selection each notification found
    on_message = [&](Window w, unsigned message) {
        if (message == WM_COMMAND) heard.push_back(ws_list_get_selection(w, LIST_ID));
    };
    // on_message does not see the parameters, so the notification code is read here from the high
    // word of WM_COMMAND's wparam. Together the two observers show which notification came and
    // what the record held when it did.
    hooks.delivering = [](Window, unsigned message, WParam wparam, LParam) {
        if (message == WM_COMMAND) note("code " + std::to_string(hi_word(wparam)));
    };
    log_.clear();
    core::pick_list_item(f, LIST_ID, 0, false);
    // A double click on another item moves the selection from 0 to 1 and sends one notification,
    // code 2, with no code 1 ahead of it. Two picks therefore give two entries in `heard`.
    core::pick_list_item(f, LIST_ID, 1, true);
    EXPECT_EQ(logged("code"), (std::vector<std::string>{"code 1", "code 2"}))
        << "LBN_SELCHANGE, then LBN_DBLCLK";
    EXPECT_EQ(heard, (std::vector<int>{0, 1}));
    ws_list_reset(f, LIST_ID);
    EXPECT_EQ(ws_list_count(f, LIST_ID), 0);
    EXPECT_EQ(ws_list_get_selection(f, LIST_ID), -1);
}

TEST_F(WinsysCore, ATextBoxReportsOnlyTheUsersChangesOfItsText) {
    Window main = make_main();
    Window f = make_dialog(FORM, main);
    hooks.delivering = [](Window, unsigned message, WParam wparam, LParam) {
        if (message == WM_COMMAND)
            note("command " + std::to_string(lo_word(wparam)) + " " +
                 std::to_string(hi_word(wparam)));
    };
    log_.clear();
    // Stores "kel" as the program's text and sends no command. The first report below repeats that
    // text, so comparing with the record is what keeps it quiet; "kelv" differs and is reported.
    ws_set_dlg_item_text(f, TEXT_BOX_ID, "kel");
    core::edit_changed(f, TEXT_BOX_ID, "kel"); // a toolkit reporting the program's own text
    core::edit_changed(f, TEXT_BOX_ID, "kelv");
    core::edit_changed(f, LIST_ID, "nope"); // a list is no text box
    EXPECT_EQ(ws_get_dlg_item_text(f, TEXT_BOX_ID), "kelv");
    // The low word is the control's id and the high word the code, 768 for EN_CHANGE. A single
    // entry shows that the program's text, its echo and the report for the list box stayed silent.
    EXPECT_EQ(logged("command"), std::vector<std::string>{"command 1102 768"})
        << "one EN_CHANGE, for the text the user typed";
}

TEST_F(WinsysCore, ACharacterTypedGoesToTheDialogsProcedure) {
    Window main = make_main();
    Window f = make_dialog(FORM, main);
    hooks.delivering = [](Window, unsigned message, WParam wparam, LParam) {
        if (message == WM_CHAR) note("char " + std::to_string(wparam));
    };
    log_.clear();
    // The character travels as one code point: U+00E9 arrives as 233 in one message, not as its
    // two UTF-8 bytes.
    EXPECT_TRUE(core::send_char(f, U'\u00e9')) << "the test's procedure handles it";
    EXPECT_FALSE(core::send_char(main, U'a')) << "the main window is no dialog";
    ws_destroy_window(f);
    EXPECT_FALSE(core::send_char(f, U'a')) << "a destroyed dialog takes nothing";
    EXPECT_EQ(logged("char"), std::vector<std::string>{"char 233"});
    // The four characters take two, three, four and one byte in UTF-8. For U+00E9, 233 = 3 * 64 +
    // 41, so the bytes are 0xC0 + 3 = 0xC3 and 0x80 + 41 = 0xA9.
    EXPECT_EQ(utf8_of(U'\u00e9'), "\xc3\xa9");
    EXPECT_EQ(utf8_of(U'\u20ac'), "\xe2\x82\xac");
    EXPECT_EQ(utf8_of(U'\U0001F600'), "\xf0\x9f\x98\x80");
    EXPECT_EQ(utf8_of(U'K'), "K");
}

// ---------------------------------------------------------------------------
// Edit controls and pictures

TEST_F(WinsysCore, WrapCountFollowsTheMeasureItIsGiven) {
    // A proportional measure: "W" is three columns wide, "M" eight, every
    // other character one; rows are 6 columns.
    const auto fits = [](std::string_view row) {
        int width = 0;
        for (char c : row) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and add no width, so a
            // two-byte letter counts as one column.
            if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue; // inside a character
            width += c == 'W' ? 3 : c == 'M' ? 8 : 1;
        }
        return width <= 6;
    };
    struct Case {
        const char* what;
        const char* text;
        int rows;
    };
    // With 6 columns, "WWa" needs 3 + 3 + 1 = 7 and so two rows; "WWWWW" splits 2, 2 and 1 into
    // three. In "aMa" the M is 8 wide and fits nowhere, yet it must still take a row, or the count
    // would make no progress. Seven two-byte letters are 7 columns, so two rows.
    const Case cases[] = {
        {"narrow letters fill the row", "abcdef", 1},
        {"wide letters take more of it", "WWa", 2},
        {"breaks after the space that fits", "WW abc", 2},
        {"a wide word breaks inside", "WWWWW", 3},
        {"a character wider than a row takes a row of its own", "aMa", 3},
        {"multi-byte characters are never split",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2},
        {"each line on its own", "WW\r\nWW", 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows_measured;
        // The callback keeps a copy of each row it is asked to measure, so the test can check the
        // places where the core tried to break and not just the final count.
        const int rows = core::wrapped_row_count(c.text, [&](std::string_view row) {
            rows_measured.emplace_back(row);
            return fits(row);
        });
        EXPECT_EQ(rows, c.rows) << c.what;
        for (const std::string& r : rows_measured) {
            // A byte of the form 110xxxxx begins a two-byte character, so a row that ends in one
            // was cut in the middle. Longer characters would need further masks, but the cases use
            // two-byte ones. The check for an empty row guards back().
            EXPECT_FALSE(!r.empty() && (static_cast<unsigned char>(r.back()) & 0xE0) == 0xC0)
                << c.what << ": measured a row ending inside a character";
        }
    }
}

TEST_F(WinsysCore, LineCountUsesTheBackendsMeasureOrItsAnswer) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    ws_set_dlg_item_text(a, EDIT_ID, "aaaa bbbb\r\ncc");
    EXPECT_EQ(ws_edit_line_count(a, EDIT_ID), 2) << "no measure: lines never wrap";
    // With both measures set and one column per byte, "aaaa " fills 5 columns, "bbbb" goes to the
    // next row and "cc" is a line of its own: 3 rows.
    hooks.row_width = [](const WsWindow&) { return 5; };
    hooks.text_width = [](const WsWindow&, std::string_view t) {
        return static_cast<int>(t.size());
    };
    EXPECT_EQ(ws_edit_line_count(a, EDIT_ID), 3) << "five columns a row";
    // 11 cannot come out of this text by wrapping, so it has to be the hook's answer. The hook
    // would give 11 for the label as well; the 0 below shows that the control's kind is checked
    // first.
    hooks.line_count = [](const WsWindow&) { return 11; };
    EXPECT_EQ(ws_edit_line_count(a, EDIT_ID), 11)
        << "the backend's own count replaces the wrap count";
    EXPECT_EQ(ws_edit_line_count(a, STATIC_ID), 0) << "a label is no edit control";
}

TEST_F(WinsysCore, ScrollingKeepsTheTopLineInsideTheText) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    ws_set_dlg_item_text(a, EDIT_ID, "1\r\n2\r\n3\r\n4");
    const struct {
        int lines;
        int top;
    } steps[] = {{2, 2}, {5, 3}, {-1, 2}, {-9, 0}};
    for (const auto& s : steps) {
        ws_edit_line_scroll(a, EDIT_ID, 0, s.lines);
        EXPECT_EQ(core::control_of(a, EDIT_ID)->top_line, s.top) << "after scrolling " << s.lines;
    }
}

TEST_F(WinsysCore, APictureThePixelsDoNotFillIsRefusedAndTheOldOneStays) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    // 2 pixels wide, 3 high and 3 bytes a pixel make 18 bytes. The bad cases offer 17 bytes for
    // that size, or the 18 for 2 x 4, which would need 24.
    const std::vector<std::uint8_t> rgb(2 * 3 * 3, 0x80);
    ws_set_picture(a, PICTURE_ID, 2, 3, rgb);
    struct Case {
        const char* what;
        int width, height;
        std::size_t bytes;
    };
    const Case bad[] = {
        {"zero width", 0, 3, rgb.size()},
        {"negative height", 2, -3, rgb.size()},
        {"one byte short", 2, 3, rgb.size() - 1},
        {"more rows than pixels", 2, 4, rgb.size()},
    };
    for (const Case& c : bad) {
        log_.clear();
        ws_set_picture(a, PICTURE_ID, c.width, c.height, std::span(rgb.data(), c.bytes));
        // The size in the record must still be that of the good picture set before the loop, so a
        // refusal has to come before the record is touched as well as before the hook.
        const WsWindow* picture = core::control_of(a, PICTURE_ID);
        EXPECT_EQ(picture->picture_width, 2) << c.what;
        EXPECT_EQ(picture->picture_height, 3) << c.what;
        EXPECT_TRUE(log_.empty()) << c.what;
    }
    log_.clear();
    ws_set_picture(a, STATIC_ID, 2, 3, rgb);
    EXPECT_TRUE(log_.empty()) << "a label takes no picture";
}

// ---------------------------------------------------------------------------
// Focus and capture

TEST_F(WinsysCore, CaptureStaysBalanced) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    ws_set_capture(main);
    // The first holder keeps the capture; the request is dropped without a hook call, so the log
    // has no line for the dialog.
    ws_set_capture(a);
    EXPECT_EQ(ws_get_capture(), main) << "a second capture while captured does nothing";
    ws_release_capture();
    ws_release_capture();
    EXPECT_EQ(ws_get_capture(), nullptr);
    ws_set_capture(main);
    // The toolkit has already ended the capture here, so the core clears its record without
    // calling the hook. The release that follows then finds nothing held, which is why the log
    // ends on "capture main on".
    core::capture_lost();
    EXPECT_EQ(ws_get_capture(), nullptr);
    ws_release_capture();
    EXPECT_EQ(logged("capture"),
              (std::vector<std::string>{"capture main on", "capture main off", "capture main on"}))
        << "a capture the toolkit took away is not released again";
}

TEST_F(WinsysCore, DestroyingAWindowReleasesItsCaptureAndFocus) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    Window button = ws_get_dlg_item(a, BUTTON_ID);
    // Focus sits on a control and capture on the dialog itself, so destroying the dialog has to
    // clear a focus held further down as well as its own capture.
    ws_set_focus(button);
    ws_set_capture(a);
    log_.clear();
    ws_destroy_window(a);
    EXPECT_EQ(ws_get_capture(), nullptr);
    EXPECT_EQ(ws_get_focus(), nullptr);
    EXPECT_EQ(logged("capture"), std::vector<std::string>{"capture dialog 101 off"});
    ws_set_focus(button);
    EXPECT_EQ(ws_get_focus(), nullptr) << "a destroyed control took the focus";
    ws_set_focus(main);
    EXPECT_EQ(ws_get_focus(), main);
    // The cast gives the lambda the return type WsWindow* instead of std::nullptr_t. The core
    // still has the main window as its focus, so null can come from the hook alone.
    hooks.focused = [] { return static_cast<WsWindow*>(nullptr); };
    EXPECT_EQ(ws_get_focus(), nullptr) << "the backend's answer replaces the core's";
}

// ---------------------------------------------------------------------------
// Menus, choosers, current directory, quit

TEST_F(WinsysCore, TheMenuBarGoesToTheMainWindowOnly) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    Menu bar = ws_create_menu();
    Menu file = ws_create_menu();
    ws_append_menu_item(file, 10, "Quit");
    ws_append_menu_popup(bar, file, "File");
    ws_append_menu_popup(bar, nullptr, "Nothing");
    log_.clear();
    // The dialog is tried first and must leave no trace: the main window's first bar is still
    // logged as "first". Setting the same bar again is passed on and logged as "replaced".
    ws_set_menu(a, bar);
    ws_set_menu(main, bar);
    ws_set_menu(main, bar);
    EXPECT_EQ(log_, (std::vector<std::string>{"menu main first", "menu main replaced"}));
    ASSERT_EQ(bar->entries.size(), 1u) << "a pop-up of no menu was added";
    EXPECT_EQ(bar->entries[0].popup->entries[0].text, "Quit");
    EXPECT_EQ(main->menu, bar);
}

TEST_F(WinsysCore, APopUpOfTheAttachedBarShowsItsChangesAtOnce) {
    Window main = make_main();
    Menu bar = ws_create_menu();
    Menu file = ws_create_menu();
    Menu recent = ws_create_menu();
    ws_append_menu_item(recent, 71, "1 a.lto");
    ws_append_menu_popup(file, recent, "Recent Files");
    ws_append_menu_item(file, 10, "Quit");
    ws_append_menu_popup(bar, file, "File");
    Menu loose = ws_create_menu();
    log_.clear();
    // Changes the pop-up while its bar is still unattached, so it holds two entries before the
    // clear below.
    ws_append_menu_item(recent, 72, "2 b.csv");
    EXPECT_TRUE(logged("menu changed").empty()) << "nothing to show before the bar is attached";
    ws_set_menu(main, bar);
    log_.clear();

    // The count of 0 after this must be the pop-up's own, since the bar holds one entry and File
    // two. The hook is thus given the menu that changed, found two levels below the bar.
    ws_clear_menu(recent);
    ws_append_menu_item(recent, 71, "No recent files");
    ws_enable_menu_item(bar, 71, false); // found from the bar, within the pop-up
    ws_enable_menu_item(bar, 71, false); // no change
    ws_append_menu_item(loose, 5, "not in the bar");
    EXPECT_EQ(logged("menu changed"),
              (std::vector<std::string>{"menu changed 0 entries", "menu changed 1 entries",
                                        "menu changed 1 entries"}));
    EXPECT_FALSE(ws_is_menu_item_enabled(bar, 71));
    EXPECT_TRUE(ws_is_menu_item_enabled(bar, 10));
    EXPECT_FALSE(ws_is_menu_item_enabled(bar, 99)) << "no such item";

    // A greyed item sends no command; the others, and ids of no item, do.
    log_.clear();
    core::send_menu_command(71);
    core::send_menu_command(10);
    // Id 2 belongs to no item and is still sent. A test by ws_is_menu_item_enabled alone would
    // hold it back, since that answers false for unknown ids too, as 99 showed.
    core::send_menu_command(2);
    EXPECT_EQ(logged("WM_COMMAND"),
              (std::vector<std::string>{"WM_COMMAND main", "WM_COMMAND main"}));
}

// ---------------------------------------------------------------------------
// Status bar

TEST_F(WinsysCore, StatusFieldsBelongToTheMainWindowAndReachTheBackend) {
    EXPECT_FALSE(ws_set_status_text(0, "early")) << "a status text before the main window";
    EXPECT_EQ(ws_get_status_text(0), "");
    Window main = make_main();
    EXPECT_EQ(ws_get_status_text(0), "") << "fields start empty";
    EXPECT_EQ(ws_get_status_text(1), "");
    struct Case {
        int field;
        const char* text;
        bool taken;
        const char* why;
    };
    // The order of the rows matters: the two that empty a field rely on the texts set by the first
    // two. On a field already empty they would be no change, the backend would hear nothing and
    // the log check would fail.
    const Case cases[] = {
        {0, "Harris county", true, "the first field"},
        {1, "Counting Q1 = Yes", true, "the last field"},
        {0, "", true, "a field emptied again"},
        {1, nullptr, true, "no text empties the field"},
        {-1, "before", false, "a field before the first"},
        {STATUS_FIELDS, "after", false, "a field after the last"},
    };
    for (const Case& c : cases) {
        log_.clear();
        const std::string before = ws_get_status_text(c.field);
        EXPECT_EQ(ws_set_status_text(c.field, c.text), c.taken) << c.why;
        if (c.taken) {
            // A null text is stored as an empty one, so the expected text is formed the same way
            // before it is compared.
            const std::string text = c.text != nullptr ? c.text : "";
            EXPECT_EQ(ws_get_status_text(c.field), text) << c.why;
            EXPECT_EQ(log_, std::vector<std::string>{"status main " + std::to_string(c.field) +
                                                     " " + text})
                << c.why;
        } else {
            EXPECT_EQ(ws_get_status_text(c.field), "") << c.why;
            EXPECT_TRUE(log_.empty()) << c.why;
        }
    }
    ws_set_status_text(0, "kept apart");
    EXPECT_EQ(ws_get_status_text(1), "") << "one field's text reached the other";
    log_.clear();
    // True means that the field exists and holds the text, not that something changed: the
    // repeated text is accepted but not passed on.
    EXPECT_TRUE(ws_set_status_text(0, "kept apart"));
    EXPECT_TRUE(log_.empty()) << "the same text again went to the backend";
    ws_destroy_window(main);
    EXPECT_FALSE(ws_set_status_text(0, "late")) << "a status text after the main window went";
    EXPECT_EQ(ws_get_status_text(0), "");
}

// What the core writes to the test trace: each panel shown or hidden and
// each status text changed, once per change, as a script waits for them.
TEST_F(WinsysCore, TheTraceTellsEachPanelShownOrHiddenAndEachStatusTextChanged) {
    test::TempDir dir;
    const std::string path = dir.path("trace.log");
    ASSERT_TRUE(core::set_trace_file(path));
    Window main = make_main();
    ws_show_window(main, SW_SHOW);
    Window a = make_dialog(CHILD_A, main); // shown from its template
    Window b = make_dialog(CHILD_B, main);
    // CHILD_B has no WS_VISIBLE, so this first call is what shows it and writes "shown dialog
    // 103". CHILD_A was shown on creation and has its line already.
    ws_show_window(b, SW_SHOW);
    ws_show_window(b, SW_SHOW);
    ws_show_window(a, SW_HIDE);
    ws_show_window(ws_get_dlg_item(b, STATIC_ID), SW_HIDE); // B has no such control
    ws_show_window(ws_get_dlg_item(a, STATIC_ID), SW_HIDE); // a control is no panel
    ws_set_status_text(0, "Harris county, \"Houston\" district");
    ws_set_status_text(0, "Harris county, \"Houston\" district");
    // The field is empty from the start, so setting it empty is no change and leaves no line;
    // field 1 first appears with "Q1 = Yes".
    ws_set_status_text(1, "");
    ws_set_status_text(1, "Q1 = Yes");
    core::set_trace_file("");
    EXPECT_EQ(test::split_lines(test::read_file(path)),
              (std::vector<std::string>{
                  "shown dialog 101",
                  "shown dialog 103",
                  "hidden dialog 101",
                  R"(status 0 "Harris county, \"Houston\" district")",
                  R"(status 1 "Q1 = Yes")",
              }))
        << "a change left out, or a line for no change (the same text or state again, the "
           "main window, a control)";
}

TEST_F(WinsysCore, TheMouseLeavingTheDrawingAreaReachesTheMainWindow) {
    Window main = make_main();
    Window a = make_dialog(CHILD_A, main);
    log_.clear();
    core::send_mouse_leave();
    EXPECT_EQ(log_, std::vector<std::string>{std::to_string(WM_MOUSELEAVE) + " main"});
    ws_destroy_window(a);
    ws_destroy_window(main);
    log_.clear();
    // With no main window left, the call has to return 0 by itself. main_proc would have added its
    // 7.
    EXPECT_EQ(core::send_mouse_leave(), 0);
    EXPECT_TRUE(log_.empty()) << "a destroyed main window heard the mouse leave";
}

TEST_F(WinsysCore, AChooserGivesAPathOnlyWhenOneWasChosen) {
    struct Case {
        const char* what;
        bool has_hook;
        bool answer;
        const char* chosen;
        bool result;
    };
    const Case cases[] = {
        {"no chooser at all: cancelled", false, false, "", false},
        {"cancelled", true, false, "/x/ignored", false},
        {"OK with no name", true, true, "", false},
        {"a file chosen", true, true, "/x/survey.lto", true},
    };
    // Static, so that the hook's lambda can use them without a capture. They outlive a case and
    // are set anew for each one.
    static bool answer;
    static const char* chosen;
    static std::vector<bool> saves;
    for (const Case& c : cases) {
        answer = c.answer;
        chosen = c.chosen;
        saves.clear();
        // This loop does not call SetUp(), so a hook from an earlier case would stay unless it is
        // cleared here.
        hooks.choose_file = nullptr;
        if (c.has_hook) {
            hooks.choose_file = [](bool save, const FileDialogRequest&, std::string& path) {
                saves.push_back(save);
                // Writes the path even when the answer is false. "/x/ignored" thus checks that a
                // cancelled chooser's path does not reach the caller, whose string must stay
                // "kept".
                path = chosen;
                return answer;
            };
        }
        std::string open_path = "kept", save_path = "kept";
        EXPECT_EQ(ws_get_open_file_name({}, open_path), c.result) << c.what;
        EXPECT_EQ(ws_get_save_file_name({}, save_path), c.result) << c.what;
        const std::string expected = c.result ? c.chosen : "kept";
        EXPECT_EQ(open_path, expected) << c.what;
        EXPECT_EQ(save_path, expected) << c.what;
        const std::vector<bool> asked =
            c.has_hook ? std::vector<bool>{false, true} : std::vector<bool>{};
        EXPECT_EQ(saves, asked) << c.what << ": the open chooser, then the save chooser";
    }
}

// The last name of a UTF-8 path, in UTF-8.
std::string last_name(const std::string& utf8) {
    // Tests compare this last part and not the full path, so they do not depend on how the system
    // spells the folders above it.
    return test::utf8_path(test::path_of_utf8(utf8).filename());
}

TEST_F(WinsysCore, TheCurrentDirectoryChangesOnlyToAFolderThatExists) {
    const std::string start = ws_get_current_directory();
    ASSERT_FALSE(start.empty());
    test::TempDir folder;
    const std::string named = folder.path("caf\xc3\xa9");
    // Built from a u8string so that the bytes are read as UTF-8; a plain char string would be read
    // in the platform's own narrow encoding.
    std::filesystem::create_directory(
        std::filesystem::path(std::u8string(named.begin(), named.end())));
    EXPECT_TRUE(ws_set_current_directory(named));
    EXPECT_EQ(last_name(ws_get_current_directory()), "caf\xc3\xa9");
    EXPECT_FALSE(ws_set_current_directory(folder.path("missing")));
    EXPECT_EQ(last_name(ws_get_current_directory()), "caf\xc3\xa9")
        << "a failed change moved the working directory";
    // The working directory belongs to the whole process, so it is put back for later tests. The
    // checks since the change are EXPECTs, which do not end the test, so a failure among them
    // still reaches this line.
    EXPECT_TRUE(ws_set_current_directory(start));
}

TEST_F(WinsysCore, TheFirstQuitCodeStands) {
    EXPECT_FALSE(core::quit_code());
    ws_post_quit_message(3);
    ws_post_quit_message(0);
    // An ASSERT, because the next line dereferences the optional and must not run when it is
    // empty.
    ASSERT_TRUE(core::quit_code());
    EXPECT_EQ(*core::quit_code(), 3);
    EXPECT_EQ(log_, std::vector<std::string>{"quit 3"}) << "the backend hears of the first only";
}

} // namespace

// Defined outside the unnamed namespace so that the core links to it; a program can have one
// definition, so no other backend may define this function in the same test binary. Returning a
// reference rather than a copy is what lets tests swap single hooks while a window exists.
const core::Backend& core::backend() {
    return hooks;
}

} // namespace quorbel
