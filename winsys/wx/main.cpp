// The viewer's entry: wxWidgets is started without its own main loop so
// that the program's start-up sequence runs first and then its message loop
// (ws_run_message_loop) runs until the quit message.
#include <wx/wx.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "winsys/core.h"
#include "winsys/winsys.h"

namespace {

class QuorbelApp : public wxApp {
  public:
    bool OnInit() override {
        // The program ends by its quit message, not when its last frame goes.
        SetExitOnFrameDelete(false);
        return true;
    }
};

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
    wxApp::SetInstance(new QuorbelApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    // The program's arguments, as GTK leaves them once it took its own.
    std::vector<std::string> arguments;
    for (int i = 1; i < wxTheApp->argc; ++i) {
        arguments.push_back(wxTheApp->argv[i].utf8_string());
    }
    quorbel::core::set_command_line(std::move(arguments));
    code = quorbel::win_main();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}
