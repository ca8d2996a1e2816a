// The menu bar and every command: its effect and its redraw.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scene/view_state.h"
#include "shell/main_window.h"
#include "shell/menu.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/tally.h"
#include "tests/shell/stub_panels.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"
#include "view/report.h"

namespace quorbel {
namespace {

// Reads the menu back from the running program as one flat list and compares it row by row with a
// table written out here. A second pass over the separators then checks the grouping, which the
// flat list does not show.
TEST(ShellMenu, BarHasTheSixPopUpsWithTheirItemsInOrder) {
    test::start_program();
    EXPECT_EQ(
        headless::menu_popups(),
        (std::vector<std::string>{"File", "Map", "Location", "Question", "Demographics", "Panel"}));
    // Alt and these letters open the pop-ups.
    EXPECT_EQ(headless::menu_popup_mnemonics(), "FMLQDP");
    // The ids are written as numbers, not as the CMD_ constants, so a constant that is renumbered
    // fails here. Id 0 marks a pop-up inside another one, and its own items follow it under its
    // name. A mnemonic of 0 and an empty shortcut mean the item has none.
    struct Item {
        const char* popup;
        unsigned id;
        const char* text; // as shown
        char mnemonic;    // underlined in the text
        const char* shortcut;
    };
    // The specified items in their order and texts; the desktop's in
    // groups of their own after them.
    const Item expected[] = {
        {"File", 1, "Load Data..", 'L', "Ctrl+O"},
        {"File", 4, "Export CSV..", 'E', "Ctrl+E"},
        {"File", 9, "Export Table..", 'T', ""}, // added: Quit stays last
        {"File", 14, "Export Chart Data..", 'C', ""},
        {"File", 7, "Export for PSPP/SPSS..", 'F', ""},
        {"File", 3, "Import CSV..", 'I', "Ctrl+I"},
        {"File", 5, "Save Data..", 'S', "Ctrl+S"},
        {"File", 8, "Save Picture..", 'P', ""},
        {"File", 0, "Recent Files", 'R', ""}, // a pop-up within File, with its items
        {"Recent Files", 71, "No recent files", 0, ""},
        {"File", 6, "About..", 'A', ""},
        {"File", 10, "Quit", 'Q', "Ctrl+Q"},
        {"Map", 51, "Lottery District", 'L', ""},
        {"Map", 52, "Column Height: Count", 'C', ""},
        {"Map", 53, "Column Height: Share of Base", 'B', ""},
        {"Map", 54, "Shade Counties: Districts", 'D', ""},
        {"Map", 55, "Shade Counties: Share of Base", 'S', ""},
        {"Map", 56, "Shade Counties: Count", 'O', ""},
        {"Map", 59, "Compare", 'P', ""},
        {"Location", 21, "Default Location", 'D', ""},
        {"Location", 22, "Saved Location", 'S', ""},
        {"Location", 23, "Whole State", 'W', "Home"},
        {"Location", 24, "Save Location", 'V', ""},
        {"Location", 25, "Zoom In", 'Z', "+"},
        {"Location", 26, "Zoom Out", 'O', "-"},
        {"Question", 41, "Default Question", 'D', ""},
        {"Question", 42, "Saved Question", 'S', ""},
        {"Question", 43, "Save Question", 'V', ""},
        {"Question", 44, "Previous Question", 'P', "PgUp"},
        {"Question", 45, "Next Question", 'N', "PgDn"},
        {"Question", 46, "Find Question..", 'F', "Ctrl+F"},
        {"Demographics", 31, "Default Demographics", 'D', ""},
        {"Demographics", 32, "Saved Demographics", 'S', ""},
        {"Demographics", 33, "Save Demographics", 'V', ""},
        {"Panel", 11, "Show Demographics Panel", 'D', ""},
        {"Panel", 12, "Show Question Panel", 'Q', ""},
        {"Panel", 13, "Show Info Panel", 'I', ""},
    };
    const auto items = headless::menu_items();
    // This has to stop the test: the loop below runs to items.size() and indexes expected with it,
    // so a longer menu would read past the end of the table.
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].popup, expected[i].popup) << i;
        EXPECT_EQ(items[i].id, expected[i].id) << i;
        EXPECT_EQ(items[i].text, expected[i].text) << i;
        EXPECT_EQ(items[i].mnemonic, expected[i].mnemonic) << i;
        EXPECT_EQ(items[i].shortcut, expected[i].shortcut) << i;
        // The Panel items carry check marks, and the Map's choices of the
        // columns' heights, the counties' shading and Compare.
        const bool choice =
            (expected[i].id >= 52 && expected[i].id <= 56) || expected[i].id == CMD_COMPARE;
        // Only whether an item can carry a mark is compared, not whether it is ticked. Id 51 lies
        // just below the range 52 to 56 and so must have no mark, though it stands in the same
        // pop-up.
        EXPECT_EQ(items[i].checked.has_value(), std::string(items[i].popup) == "Panel" || choice)
            << i;
        // Only the stand-in of an empty list of recent files is greyed.
        EXPECT_EQ(items[i].enabled, items[i].id != CMD_RECENT_FILE_1) << i;
    }
    // The separators keep the specified items together and set each
    // added group apart.
    using Groups = std::vector<std::vector<unsigned>>;
    // Each inner list holds the ids between two separators. The 0 is the Recent Files pop-up,
    // alone in its group; its item 71 is missing here because it belongs to the nested pop-up.
    // Read without the inner braces, the ids follow the order of the table above: 1, 4, 9, 14, 7,
    // 3, 5, 8, 0, 6, 10.
    EXPECT_EQ(headless::menu_groups("File"), (Groups{{1, 4, 9, 14, 7}, {3, 5, 8}, {0}, {6, 10}}));
    EXPECT_EQ(headless::menu_groups("Location"), (Groups{{21, 22}, {23, 24}, {25, 26}}));
    EXPECT_EQ(headless::menu_groups("Question"), (Groups{{41, 42}, {43}, {44, 45, 46}}));
    EXPECT_EQ(headless::menu_groups("Demographics"), (Groups{{31, 32}, {33}}));
    EXPECT_EQ(headless::menu_groups("Map"), (Groups{{51, 52, 53}, {54, 55, 56}, {59}}));
    EXPECT_EQ(headless::menu_groups("Panel"), (Groups{{11, 12, 13}}));
}

// The key names a row of the menu table may use, and the accelerator each
// becomes; a text that names no key, or a key that would take a typed
// letter from every text box, gives none (the table is checked with this
// as it compiles).
TEST(ShellMenu, KeyNamesBecomeTheirAccelerators) {
    // An empty key means that parse_key must refuse the text.
    struct Case {
        const char* text;
        std::optional<Accelerator> key;
    };
    // With FVIRTKEY the key is a virtual-key code; without it, it is a character code. So "+"
    // matches the character whichever key types it, while "Num+" is the keypad's key alone.
    // "Alt+Ctrl+1" shows that the modifiers need no fixed order. The 7 in each accelerator is the
    // command handed to parse_key in the loop below.
    const Case cases[] = {
        {"Ctrl+O", Accelerator{FVIRTKEY | FCONTROL, 'O', 7}},
        {"Ctrl+Shift+F", Accelerator{FVIRTKEY | FCONTROL | FSHIFT, 'F', 7}},
        {"Alt+Ctrl+1", Accelerator{FVIRTKEY | FCONTROL | FALT, '1', 7}},
        {"PgDn", Accelerator{FVIRTKEY, VK_NEXT, 7}},
        {"Shift+Home", Accelerator{FVIRTKEY | FSHIFT, VK_HOME, 7}},
        {"Num+", Accelerator{FVIRTKEY, VK_ADD, 7}},
        {"+", Accelerator{0, '+', 7}},
        {"=", Accelerator{0, '=', 7}},
        {"", std::nullopt},
        {"Ctrl+", std::nullopt},       // a modifier without its key
        {"Ctrl++", std::nullopt},      // a character has no key of its own
        {"Ctrl+o", std::nullopt},      // keys are named by their capitals
        {"Ctrl+Ctrl+O", std::nullopt}, // a modifier held twice
        {"O", std::nullopt},           // a plain letter would be lost to typing
        {"o", std::nullopt},
        {" ", std::nullopt},
        {"PageDown", std::nullopt}, // not a name of the table
        {"Ctrl+O ", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Accelerator> key = parse_key(c.text, 7);
        // Stops the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(key.has_value(), c.key.has_value()) << "'" << c.text << "'";
        // Both sides are empty here, since the check above has just found them alike, so a refused
        // text has nothing more to compare.
        if (!key) continue;
        EXPECT_EQ(key->flags, c.key->flags) << c.text;
        EXPECT_EQ(key->key, c.key->key) << c.text;
        EXPECT_EQ(key->command, 7) << c.text;
    }
}

// Stand-in panels, so the commands that act on them can be seen to.
int refresh_calls = 0;
// The panel last handed to stub_refresh, which tells a refresh of the right panel from one of
// another.
Window refreshed = nullptr;
// Follows the dialog procedure convention: true for WM_INITDIALOG accepts the default focus, and
// false leaves the message to the default handling.
bool stub_proc(Window, unsigned message, WParam, LParam) {
    return message == WM_INITDIALOG;
}
// Records the call and draws nothing. The case of command 41 relies on this: its drawing is left
// to the panel, so with this stub it counts 0 frames.
void stub_refresh(Window panel) {
    ++refresh_calls;
    refreshed = panel;
}
// The style has no WS_VISIBLE, the flag that asks for a window to be shown from its creation; the
// cases that show a panel need one that starts out hidden.
const test::StubPanels STUBS(WS_CHILD);

// The counters are cleared after the start, not before it, so that a refresh made while the
// program starts is not taken for one made by the command under test.
void start_with_stub_panels() {
    test::start_program(STUBS.set(stub_proc, stub_refresh));
    refresh_calls = 0;
    refreshed = nullptr;
}

// One row per command: the frames it draws (its rebuild's, or else the
// dispatcher's redraw: one frame a change), and a check of its effect after
// a set-up that makes the effect visible.
struct CommandCase {
    // Names the case in the failure messages.
    const char* what;
    // The whole WM_COMMAND parameter, with the command id in the low word and the notification
    // code in the high word, so a case can also vary the code.
    WParam wparam;
    // Frames counted from after the set-up until the window procedure returns.
    int frames;
    // May be null, when the state after a start already lets the effect be seen.
    std::function<void()> before;
    std::function<void()> check;
};

// Every case gets a freshly started program, so none depends on what an earlier one left. The
// command goes straight to the window procedure, and its effect and frames are read as soon as
// that returns.
TEST(ShellMenu, EveryCommandHasItsEffectAndItsRedraw) {
    // Moves the view away from its start, so that both a command that resets it and one that
    // leaves it alone can be told. The target's x, for example, becomes 100, where the home point
    // has 941.
    const auto moved_view = [] {
        view_state.view_target = {100.0f, 200.0f, 3.0f};
        view_state.zoom_distance = 900.0f;
        view_state.pitch = 12.0f;
        view_state.yaw = -30.0f;
    };
    // Samples two of the values moved_view sets. A command that wrongly took the target home would
    // give x = 941 and fail here.
    const auto view_unchanged = [] {
        EXPECT_EQ(view_state.view_target.x, 100.0f);
        EXPECT_EQ(view_state.zoom_distance, 900.0f);
    };
    // Writes the filter and the question directly, without going through a panel, so that the
    // single refresh the cases expect can only come from the command.
    const auto demographics_set = [] {
        store_field(selection_filter, Field::GEND, 2);
        store_field(selection_filter, Field::Q74, 5);
        current_question = 7;
    };
    const CommandCase cases[] = {
        {"2 recounts: a loaded record counts only after it", make_wparam(CMD_REBUILD_SCENE, 0), 1,
         [] {
             record_store.records[0] = test::record_in(1, 1);
             record_store.record_count = 1;
         },
         [] { EXPECT_EQ(state_total, 1u); }},
        {"6 shows the About box", make_wparam(CMD_ABOUT, 0), 1, nullptr,
         [] { EXPECT_TRUE(ws_is_window_visible(about_box)); }},
        {"11 shows the Demographics panel", make_wparam(CMD_SHOW_DEMOGRAPHICS_PANEL, 0), 1, nullptr,
         [] { EXPECT_TRUE(ws_is_window_visible(demographics_panel)); }},
        {"12 shows the Question panel", make_wparam(CMD_SHOW_QUESTION_PANEL, 0), 1, nullptr,
         [] { EXPECT_TRUE(ws_is_window_visible(question_panel)); }},
        {"13 shows the Info panel", make_wparam(CMD_SHOW_INFO_PANEL, 0), 1, nullptr,
         [] { EXPECT_TRUE(ws_is_window_visible(info_panel)); }},
        {"21 takes the target home and keeps zoom and angles", make_wparam(CMD_DEFAULT_LOCATION, 0),
         1, moved_view,
         [] {
             // All three coordinates were moved, from 941, 694, 0 to 100, 200, 3, so each of them
             // shows that the target came home. The zoom and the angles must still have the values
             // of moved_view.
             EXPECT_EQ(view_state.view_target.x, 941.0f);
             EXPECT_EQ(view_state.view_target.y, 694.0f);
             EXPECT_EQ(view_state.view_target.z, 0.0f);
             EXPECT_EQ(view_state.zoom_distance, 900.0f);
             EXPECT_EQ(view_state.pitch, 12.0f);
             EXPECT_EQ(view_state.yaw, -30.0f);
         }},
        {"21 ignores the notification code", make_wparam(CMD_DEFAULT_LOCATION, 7), 1, moved_view,
         [] { EXPECT_EQ(view_state.view_target.x, 941.0f); }},
        {"22 changes nothing", make_wparam(CMD_SAVED_LOCATION, 0), 1, moved_view, view_unchanged},
        {"32 changes nothing", make_wparam(CMD_SAVED_DEMOGRAPHICS, 0), 1, moved_view,
         view_unchanged},
        {"42 changes nothing", make_wparam(CMD_SAVED_QUESTION, 0), 1, moved_view, view_unchanged},
        {"51 changes nothing", make_wparam(CMD_LOTTERY_DISTRICT_MAP, 0), 1, moved_view,
         view_unchanged},
        {"an unknown id only redraws", make_wparam(99, 0), 1, moved_view, view_unchanged},
        {"31 clears every demographic criterion, keeps the question, refreshes the panel",
         make_wparam(CMD_DEFAULT_DEMOGRAPHICS, 0), 1, demographics_set,
         [] {
             // Goes through the whole list of demographic fields, not only the GEND and Q74 that
             // the set-up filled, so a command that wrote something into another one is found too.
             for (Field f : DEMOGRAPHIC_FIELDS) EXPECT_EQ(read_field(selection_filter, f), 0u);
             // The start leaves Q1 = 1 in the filter, and the set-up changed only
             // current_question. If the command cleared the whole filter instead of its
             // demographic part, this would read 0.
             EXPECT_EQ(read_field(selection_filter, Field::Q1), 1u);
             EXPECT_EQ(refresh_calls, 1);
             EXPECT_EQ(refreshed, demographics_panel);
         }},
        {"41 goes to question 1 through the panel, which does the drawing",
         make_wparam(CMD_DEFAULT_QUESTION, 0), 0, demographics_set,
         [] {
             // The index counts from 0, so question 1 is 0; the set-up had put it at 7.
             EXPECT_EQ(current_question, 0);
             EXPECT_EQ(refresh_calls, 1);
             EXPECT_EQ(refreshed, question_panel);
         }},
    };
    for (const CommandCase& c : cases) {
        start_with_stub_panels();
        if (c.before) c.before();
        // Taken after the set-up, so frames drawn by the start or by the set-up do not count for
        // the command.
        const int base = headless::frames_presented();
        main_window_proc(ws_main_window(), WM_COMMAND, c.wparam, 0);
        EXPECT_EQ(headless::frames_presented() - base, c.frames) << c.what;
        if (c.check) c.check();
        // The checks inside the lambdas do not say which case they belong to, so this names it.
        // HasFailure looks at the whole test: once a case has failed, the later ones are named as
        // well, and the first name is the one to look at.
        if (::testing::Test::HasFailure()) ADD_FAILURE() << "in case: " << c.what;
    }
}

// The text put into the panel beforehand is the witness: it would be lost if the command made the
// panel anew or filled it again instead of just showing it.
TEST(ShellMenu, ShowingAVisiblePanelOnlyRedraws) {
    start_with_stub_panels();
    ws_show_window(info_panel, SW_SHOW);
    ws_set_dlg_item_text(info_panel, INFO_EDIT_ID, "kept");
    const int before = headless::frames_presented();
    headless::menu_command(CMD_SHOW_INFO_PANEL);
    EXPECT_TRUE(ws_is_window_visible(info_panel));
    EXPECT_EQ(ws_get_dlg_item_text(info_panel, INFO_EDIT_ID), "kept");
    EXPECT_EQ(headless::frames_presented(), before + 1);
}

// CMD_DEFAULT_QUESTION draws one frame here but none in the table above. With no question panel to
// do the drawing, the redraw falls back to the dispatcher.
TEST(ShellMenu, PanelCommandsWithoutTheirPanelsOnlyRedraw) {
    test::start_program(); // a panel set without panels
    for (unsigned id :
         {CMD_ABOUT, CMD_SHOW_DEMOGRAPHICS_PANEL, CMD_SHOW_QUESTION_PANEL, CMD_DEFAULT_QUESTION}) {
        const int before = headless::frames_presented();
        headless::menu_command(id);
        EXPECT_EQ(headless::frames_presented(), before + 1) << id;
    }
    EXPECT_EQ(current_question, 0);
}

// The order is the point of this test: the panels go before the main window that holds them, the
// GL context is released after that, and the quit message comes last.
TEST(ShellMenu, QuitReleasesTheGlObjectsAndDestroysPanelsThenTheWindow) {
    start_with_stub_panels();
    // Kept from before the command, so that the window can still be asked about once it is
    // destroyed.
    Window main = ws_main_window();
    // Drops the calls logged by the start, leaving only those that Quit makes.
    headless::clear_calls();
    const int before = headless::frames_presented();
    headless::menu_command(CMD_QUIT);
    std::vector<std::string> destroys;
    for (const std::string& c : headless::calls()) {
        // rfind with position 0 can match only at the start of the text, so this is a prefix test.
        // Other logged calls are left out, and those kept stay in the order they were made.
        if (c.rfind("destroy", 0) == 0 || c.rfind("release", 0) == 0 || c.rfind("post", 0) == 0)
            destroys.push_back(c);
    }
    EXPECT_EQ(destroys,
              (std::vector<std::string>{"destroy_dialog 101", "destroy_dialog 103",
                                        "destroy_dialog 106", "destroy_dialog 108", "destroy_main",
                                        "release_gl_context", "post_quit 0"}));
    EXPECT_EQ(headless::frames_presented(), before) << "nothing is drawn after Quit";
    EXPECT_TRUE(headless::is_destroyed(main));
    // An ASSERT, because the next line dereferences the code, which is absent until a quit has
    // been posted.
    ASSERT_TRUE(headless::quit_code());
    EXPECT_EQ(*headless::quit_code(), 0);
}

} // namespace
} // namespace quorbel
