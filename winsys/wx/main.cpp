// The viewer's entry: wxWidgets is started without its own main loop so
// that the program's start-up sequence runs first and then its message loop
// (ws_run_message_loop) runs until the quit message.
#include <wx/wx.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "winsys/core.h"
#include "winsys/winsys.h"
#include "winsys/wx/wx_start.h"

namespace {

class QuorbelApp : public wxApp {
  public:
    bool OnInit() override {
        // The program ends by its quit message, not when its last frame goes.
        SetExitOnFrameDelete(false);
        return true;
    }
};

// The program's arguments as the system gave them, without those the
// toolkit took for itself (GTK's own options). wx keeps each argument as a
// wxString converted from the locale's encoding, and drops (or empties) one
// that is not valid in it, such as a file name that is not UTF-8; so each
// argument is taken as its bytes from those given: the ones wx kept, in
// order, and the ones it could not convert, where they stood.
std::vector<std::string> program_arguments(const std::vector<std::string>& given) {
    std::vector<std::string> out;
    int kept = 1; // the program's name is no argument
    for (std::size_t i = 1; i < given.size(); ++i) {
        const wxString converted(given[i].c_str());
        if (kept < wxTheApp->argc && converted == wxTheApp->argv[kept]) {
            out.push_back(given[i]);
            ++kept;
        } else if (converted.empty() && !given[i].empty()) {
            out.push_back(given[i]); // lost by wx
        }
        // Otherwise one of GTK's, which it took out.
    }
    return out;
}

// What is missing, on standard error: the exit status is 1.
int cannot_start(const std::string& problem) {
    std::fprintf(stderr, "quorbel: %s\n", problem.c_str());
    return 1;
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(QuorbelApp);

int main(int argc, char** argv) {
    int code = 0;
    if (quorbel::win_early_exit(std::vector<std::string>(argv + 1, argv + argc), code)) {
        return code;
    }
    // A panel cut by a small window shows its scroll bars all the time,
    // not only while the mouse is over it (GTK's overlay scroll bars),
    // unless the user chose otherwise.
    setenv("GTK_OVERLAY_SCROLLING", "0", 0);
    if (const std::string problem = quorbel::wx::display_problem(); !problem.empty())
        return cannot_start(problem);
    const std::vector<std::string> given(argv, argv + argc);
    wxApp::SetInstance(new QuorbelApp());
    // A toolkit that cannot start would say so in a message box, which
    // cannot be shown either: the viewer's own line says it instead.
    wxLog::EnableLogging(false);
    const bool started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    wxLog::EnableLogging(true);
    if (!started) {
        wxEntryCleanup();
        return cannot_start("cannot open the display: the toolkit (GTK) could not start on it");
    }
    if (const std::string problem = quorbel::wx::gl_format_problem(); !problem.empty()) {
        wxEntryCleanup();
        return cannot_start(problem);
    }
    quorbel::core::set_command_line(program_arguments(given));
    code = quorbel::win_main();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}
