// The About box on the headless window system: its texts, its banner, and
// every way of hiding it, none of which destroys it or ends the program.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panels/about_box.h"
#include "shell/menu.h"
#include "tests/panels/panels_support.h"

namespace quorbel {
namespace {

using namespace test;

// The box must already exist after start-up, before any menu command, and stay hidden until asked
// for. Style and placement are read from the template it was created from, the texts from its live
// controls.
TEST(About, IsCreatedHiddenAsAPopUpWithTheQuickReference) {
    start_viewer(64, 48);
    ASSERT_NE(about_box, nullptr);
    EXPECT_FALSE(ws_is_window_visible(about_box));
    const DialogTemplate* t = headless::dialog_template(about_box);
    EXPECT_STREQ(t->caption, "About Quorbel 1.0");
    EXPECT_EQ(t->placement, DialogPlacement::popup_centred);
    // The leading 8 is the pop-up bit alone. A template that showed itself on creation would add
    // WS_VISIBLE, 0x10000000, and read 0x94C808C0.
    EXPECT_EQ(t->style, 0x84C808C0u) << "pop-up, caption, close box, centred, not visible";
    EXPECT_EQ(t->ex_style, WS_EX_CLIENTEDGE);
    struct Text {
        int id;
        const char* text;
    };
    const Text texts[] = {
        {1036, "OK"},
        {1038, "Contact information"},
        {1039, "Quick reference"},
        {1040, "Owner:"},
        {1043, "Business inquiries:"},
        {1046, "Technical support:"},
        {1049, "Pan view:"},
        {1050, "Right mouse"},
        {1051, "Zoom view:"},
        {1052, "Shift + Right mouse"},
        {1053, "Move view:"},
        {1054, "Ctrl + Right mouse"},
        {1055, "Make selection"},
        {1056, "Ctrl + Left mouse"},
    };
    for (const Text& x : texts) {
        const auto c = headless::control(about_box, x.id);
        // Stops the test on a missing control, because the next line reads through the result.
        ASSERT_TRUE(c) << x.id;
        EXPECT_EQ(c->text, x.text) << x.id;
    }
    // The six contact lines: something in each, addresses only under
    // example.com.
    for (int id : {1041, 1042, 1044, 1045, 1047, 1048}) {
        const std::string text = headless::control(about_box, id)->text;
        EXPECT_FALSE(text.empty()) << id;
        // A line without '@', such as a phone number, passes. With one, everything from '@' to the
        // end must match, so text after the domain fails too.
        const std::size_t at = text.find('@');
        if (at != std::string::npos) {
            EXPECT_EQ(text.substr(at), "@example.com") << id;
        }
    }
    EXPECT_NE(headless::control(about_box, 1036)->style & BS_DEFPUSHBUTTON, 0u)
        << "OK must be the default button, for Enter";
}

// Checks the control's size and the pixels separately: the size could be right while the picture
// is blank or coloured.
TEST(About, BannerIsShownAtItsOwnSizeInEightGreys) {
    start_viewer(64, 48);
    const auto picture = headless::control(about_box, IDC_ABOUT_BANNER);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->picture_width, 322);
    EXPECT_EQ(picture->picture_height, 115);
    const std::vector<std::uint8_t> rgb = banner_rgb();
    // Three bytes a pixel: 322 * 115 * 3 = 111090. The loop reads i + 1 and i + 2, so a wrong size
    // has to stop the test here.
    ASSERT_EQ(rgb.size(), std::size_t{322} * 115 * 3);
    std::set<std::uint8_t> greys;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        ASSERT_TRUE(rgb[i] == rgb[i + 1] && rgb[i] == rgb[i + 2]) << "pixel " << i / 3;
        // Equal red, green and blue make a grey, so one byte stands for the pixel. The set is
        // ordered, which lets its first and last elements serve as the darkest and lightest shade
        // below.
        greys.insert(rgb[i]);
    }
    EXPECT_LE(greys.size(), 8u);
    EXPECT_GE(greys.size(), 4u) << "a banner of one or two shades shows nothing";
    // Dark lettering on a light ground: both ends of the scale are used.
    EXPECT_LT(*greys.begin(), 0x40);
    EXPECT_GT(*greys.rbegin(), 0xC0);
}

TEST(About, EveryWayOfClosingHidesItAndNoneEndsTheProgram) {
    struct Case {
        const char* how;
        // The lambdas capture nothing, so they convert to this plain function pointer; each gets
        // the box as its argument.
        void (*close)(Window box);
    };
    const Case cases[] = {
        {"OK clicked", [](Window b) { headless::click_button(b, IDC_ABOUT_OK); }},
        {"Enter",
         [](Window b) {
             ws_set_focus(ws_get_dlg_item(b, IDC_ABOUT_OK));
             headless::key(VK_RETURN);
         }},
        {"Esc",
         [](Window b) {
             ws_set_focus(ws_get_dlg_item(b, IDC_ABOUT_OK));
             headless::key(VK_ESCAPE);
         }},
        {"close box", [](Window b) { headless::cancel_dialog(b); }},
        {"IDOK", [](Window b) { ws_send_message(b, WM_COMMAND, IDOK, 0); }},
    };
    for (const Case& c : cases) {
        // Each case starts the viewer again, so the box has not yet been opened and closed by the
        // case before.
        start_viewer(64, 48);
        headless::menu_command(CMD_ABOUT);
        // Without this, a box that never opened would pass the hidden check below.
        ASSERT_TRUE(ws_is_window_visible(about_box)) << c.how;
        c.close(about_box);
        EXPECT_FALSE(ws_is_window_visible(about_box)) << c.how;
        // A destroyed window is not visible either, so the visibility check alone could not tell
        // hiding from destroying.
        EXPECT_FALSE(headless::is_destroyed(about_box)) << c.how;
        EXPECT_NE(ws_main_window(), nullptr) << c.how;
        EXPECT_FALSE(headless::quit_code().has_value()) << c.how;
        headless::menu_command(CMD_ABOUT);
        EXPECT_TRUE(ws_is_window_visible(about_box)) << c.how << ": cannot be shown again";
    }
}

TEST(About, OtherCommandsAreTakenWithoutHidingIt) {
    start_viewer(64, 48);
    headless::menu_command(CMD_ABOUT);
    // Taken after the first showing, so only a frame drawn by the second command can raise it.
    const int frames = headless::frames_presented();
    headless::menu_command(CMD_ABOUT); // already shown: stays, frame redrawn
    EXPECT_TRUE(ws_is_window_visible(about_box));
    EXPECT_GT(headless::frames_presented(), frames);
    struct Case {
        WParam wparam;
        const char* catches;
    };
    const Case cases[] = {
        {make_wparam(IDC_ABOUT_BANNER, 0), "a click on the banner hides the box"},
        {make_wparam(IDC_ABOUT_OK, 6), "OK taking the focus hides the box"},
        {make_wparam(1040, 0), "a label's command hides the box"},
    };
    for (const Case& c : cases) {
        // The low word of wparam is the control's id and the high word its notification. The
        // result 1 means the command was taken, even though the box stays open.
        EXPECT_EQ(ws_send_message(about_box, WM_COMMAND, c.wparam, 0), 1) << c.catches;
        EXPECT_TRUE(ws_is_window_visible(about_box)) << c.catches;
    }
    // A result of 0 leaves the message to default handling; 1 for WM_INITDIALOG lets the system
    // set the initial focus.
    EXPECT_EQ(ws_send_message(about_box, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(ws_send_message(about_box, WM_INITDIALOG, 0, 0), 1);
}

} // namespace
} // namespace quorbel
