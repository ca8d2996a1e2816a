// The viewer's test trace on the headless window system with the viewer's
// own panels: what start-up, a load through the chooser, a pick, the
// Display combo, a camera move and Save Location write, in the order an
// end-to-end script waits for them, with the facts it checks (the
// selection, the path, the box's text, the camera).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/question_panel.h"
#include "shell/main_window.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "survey/geography.h"
#include "tests/support/headless.h"
#include "tests/support/program.h"
#include "winsys/core.h"

namespace quorbel {
namespace {

// SetUp turns the trace on before a test body starts the program, so the lines start-up writes are
// caught as well. The tests then work in steps: act, take the new lines with news(), compare them
// with in_order().
class ViewerTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        path = folder.path("trace.log");
        ASSERT_TRUE(core::set_trace_file(path));
    }
    void TearDown() override { core::set_trace_file(""); }

    // The lines written since the last call.
    std::vector<std::string> news() {
        const std::vector<std::string> all = test::split_lines(test::read_file(path));
        // The whole file was read again, so the lines handed out before are skipped by their
        // number. The file must only grow during a test: with fewer lines than `seen` this range
        // would start past its end.
        std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return out;
    }
    // Whether `wanted` are among `lines`, in that order (others between).
    static bool in_order(const std::vector<std::string>& lines,
                         const std::vector<std::string>& wanted) {
        // `next` counts the wanted lines met so far. With lines a, x, b and wanted a, b it goes 1,
        // 1, 2 and the answer is true; with wanted b, a it ends at 1 and the answer is false.
        std::size_t next = 0;
        for (const std::string& l : lines) {
            // The bound is tested first, because after the last match `next` equals the size and
            // wanted[next] would lie outside.
            if (next < wanted.size() && l == wanted[next]) ++next;
        }
        return next == wanted.size();
    }
    static std::string joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines) out += "  " + l + "\n";
        return out;
    }

    test::TempDir folder;
    std::string path;
    std::size_t seen = 0;
};

TEST_F(ViewerTrace, StartUpAndALoadAreTracedInTheOrderTheyHappen) {
    test::start_program(VIEWER_PANELS);
    const std::string empty =
        "\"Q1 = Yes; no demographic criteria | 0 respondents, 0 in unknown counties (state total "
        "only), 0 did not answer | Heights: count\"";
    std::vector<std::string> lines = news();
    EXPECT_TRUE(in_order(lines, {"scene 0 " + empty, "shown dialog 101", "shown dialog 103"}))
        << "start-up: the first scene, then the panels shown from their templates:\n"
        << joined(lines);
    // Checked apart from the list above, so that the place of this line among the scene and panel
    // lines is left open. The size is the window's outer one; the frames below measure 1008x709,
    // the client area left after 16 columns and 59 rows of frame and menu bar.
    EXPECT_TRUE(in_order(lines, {"laid-out 1024x768 at 0,0"})) << joined(lines);

    const std::string file = folder.path("three.lto");
    test::write_record_file(file,
                            {test::record_in(1, 1), test::record_in(1, 2), test::record_in(2, 1)});
    // The choice must be scripted before the command runs: the chooser takes its answer from the
    // script at once, and an empty script counts as a cancel.
    headless::script_file_choice(file);
    headless::menu_command(CMD_LOAD_DATA);
    lines = news();
    EXPECT_TRUE(in_order(
        lines,
        {
            "chooser-shown open",
            "chooser-closed " + ws_trace_text(file),
            "status 1 \"Q1 = Yes; no demographic criteria | 3 respondents, 0 in unknown "
            "counties (state total only), 0 did not answer | Heights: count\"",
            "scene 2 \"Q1 = Yes; no demographic criteria | 3 respondents, 0 in unknown counties "
            "(state total only), 0 did not answer | Heights: count\"",
            "view zoom=2500 pitch=0 yaw=0 target=941,694,0",
            "frame 1008x709",
            "box-shown \"Info\" " + ws_trace_text("Load complete\n" + file + ": 3 records read"),
            "box-closed \"Info\" ok",
        }))
        << "the chooser's answer, the rebuild (its read-out and matches, then the frame that "
           "shows it with the start view's camera), then the box:\n"
        << joined(lines);
}

TEST_F(ViewerTrace, APickTheDisplayAndTheCameraAreTraced) {
    test::start_program(VIEWER_PANELS);
    // Drops the start-up lines, so that a panel shown or a frame drawn then cannot satisfy the
    // checks below.
    news();
    const CountyEntry& c = county_table[1];
    const test::Point p = test::screen_position(c.map_x, c.map_y);
    headless::mouse(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, p.x, p.y);
    // The release carries no MK_LBUTTON, since the flags tell which buttons are still down after
    // the event; Ctrl is still held.
    headless::mouse(WM_LBUTTONUP, MK_CONTROL, p.x, p.y);
    std::vector<std::string> lines = news();
    EXPECT_TRUE(in_order(lines, {"shown dialog 106", "report 1"}))
        << "a Ctrl + left click: the Info panel shown and the county's report appended:\n"
        << joined(lines);

    headless::choose_combo_item(question_panel, IDC_DISPLAY, 1);
    lines = news();
    EXPECT_TRUE(in_order(lines, {"chart 1 drawn", "frame 1008x709"})) << joined(lines);
    headless::choose_combo_item(question_panel, IDC_DISPLAY, 0);
    // This call also uses up the combo's lines, which leaves just the menu command's own for the
    // next check.
    EXPECT_TRUE(in_order(news(), {"chart 0 none", "frame 1008x709"}));

    headless::menu_command(CMD_WHOLE_STATE);
    lines = news();
    // Guards the index below: with fewer than two lines, size() - 2 would wrap round to a huge
    // number.
    ASSERT_GE(lines.size(), 2u);
    // The text is the camera line that the load test expects for the start view. Whole State has
    // to move the camera, so the line before its frame must differ from it.
    EXPECT_NE(lines[lines.size() - 2], "view zoom=2500 pitch=0 yaw=0 target=941,694,0")
        << "Whole State's frame drawn with the start view's camera:\n"
        << joined(lines);
    EXPECT_EQ(lines.back(), "frame 1008x709") << "the camera's line comes before its frame";
}

TEST_F(ViewerTrace, SaveLocationTracesTheSettingsFileWritten) {
    test::start_program(VIEWER_PANELS);
    news();
    headless::menu_command(CMD_SAVE_LOCATION);
    const std::vector<std::string> lines = news();
    ASSERT_FALSE(lines.empty());
    // Index 0 is strict, unlike in_order(): the command may trace nothing ahead of the settings
    // line.
    EXPECT_EQ(lines[0], "settings-written " + ws_trace_text(settings_path())) << joined(lines);
}

} // namespace
} // namespace quorbel
