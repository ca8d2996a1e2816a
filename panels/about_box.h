// The About box: a small modeless window, owned by the main window and
// centred on it when created, that names the program and its version, shows
// the banner picture, lists the contacts and gives a quick reference of the
// mouse controls. Created hidden; shown by the "About.." command; hidden by
// OK, Enter, Esc and its close box, never destroyed before the program ends.
//
// Owns ABOUT_BOX_TEMPLATE and the banner picture (read-only data) and no
// other state.
#pragma once

#include <cstdint>
#include <vector>

#include "winsys/winsys.h"

namespace quorbel {

inline constexpr int ABOUT_BOX_ID = 108;
inline constexpr int IDC_ABOUT_OK = 1036;
inline constexpr int IDC_ABOUT_BANNER = 1037; // bitmap 107, shown at its own size

// The banner picture: 322 x 115 pixels in eight greys, kept as run-length
// encoded data in the program (panels/banner/banner_data.inc, drawn by
// tools/banner/make_banner.py).
inline constexpr int BANNER_BITMAP_ID = 107;
int banner_width();
int banner_height();
// Its pixels as RGB, bottom row first (the window system's picture layout).
std::vector<std::uint8_t> banner_rgb();

extern const DialogTemplate ABOUT_BOX_TEMPLATE;

// Dialog procedure: WM_INITDIALOG puts the banner in its picture control and
// returns true (the focus goes to OK). Every WM_COMMAND returns true; OK
// (clicked or Enter), IDOK and IDCANCEL (Esc, close box) hide the box, which
// keeps its place for the next showing.
bool about_dialog_proc(Window box, unsigned message, WParam wparam, LParam lparam);

} // namespace quorbel
