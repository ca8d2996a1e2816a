// The viewer's entry: wxWidgets is started without its own main loop so
// that the program's start-up sequence runs first and then its message loop
// (ws_run_message_loop) runs until the quit message.
#include <wx/wx.h>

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
    wxApp::SetInstance(new QuorbelApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    const int code = quorbel::win_main();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}
