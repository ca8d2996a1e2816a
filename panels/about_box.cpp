/*
 * Expands a run-length encoded grey picture into RGB for a dialog's picture control and answers
 * that dialog's messages. The runs are compiled in, and a compile-time sum shows that they fill
 * the picture exactly, which lets the decoder write without bounds checks. Decoding happens when
 * the dialog procedure gets WM_INITDIALOG; after that the procedure only hides the window. The ids
 * it tests are the ones the control table gives to the OK button and the picture.
 */
#include "panels/about_box.h"

#include <cstddef>

namespace quorbel {

namespace {

#include "panels/banner/banner_data.inc"

// Each byte packs one run: the upper five bits hold the length minus one, the lower three an index
// into the greys. A run is therefore 1 to 32 pixels long; the byte 0x0A, for example, adds (10 >>
// 3) + 1 = 2 pixels.
constexpr std::size_t banner_run_pixels() {
    std::size_t n = 0;
    for (std::uint8_t run : BANNER_RUNS) n += (run >> 3) + 1u;
    return n;
}
// banner_rgb relies on this equality: one pixel too many would write outside its buffer, one too
// few would leave the end of the picture black.
static_assert(banner_run_pixels() == std::size_t{BANNER_WIDTH} * BANNER_HEIGHT,
              "the banner runs cover the picture exactly");

// Pop-up with caption and close box, centred, modal-style frame; not visible
// when created.
constexpr std::uint32_t ABOUT_STYLE =
    WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT;

// clang-format off
constexpr ControlTemplate ABOUT_CONTROLS[] = {
    {ControlKind::push_button, IDC_ABOUT_OK,     "OK",                    {89, 216, 50, 14},
     BS_DEFPUSHBUTTON | WS_TABSTOP},
    {ControlKind::picture,     IDC_ABOUT_BANNER, "",                      {6, 5, 217, 73},
     SS_BITMAP | SS_CENTERIMAGE | SS_SUNKEN},
    {ControlKind::group_box,   1038,             "Contact information",   {27, 81, 81, 129},  BS_GROUPBOX},
    {ControlKind::group_box,   1039,             "Quick reference",       {125, 81, 77, 129}, BS_GROUPBOX},
    {ControlKind::static_text, 1040,             "Owner:",                {34, 93, 66, 8},    SS_CENTER},
    {ControlKind::static_text, 1041,             "Quorbel Project",       {34, 103, 66, 8},   SS_CENTER},
    {ControlKind::static_text, 1042,             "team@example.com",      {34, 113, 66, 8},   SS_CENTER},
    {ControlKind::static_text, 1043,             "Business inquiries:",   {33, 134, 66, 8},   SS_CENTER},
    {ControlKind::static_text, 1044,             "Sales office",          {34, 144, 66, 8},   SS_CENTER},
    {ControlKind::static_text, 1045,             "sales@example.com",     {32, 154, 71, 8},   SS_CENTER},
    {ControlKind::static_text, 1046,             "Technical support:",    {34, 175, 66, 8},   SS_CENTER},
    {ControlKind::static_text, 1047,             "Help desk",             {34, 185, 66, 8},   SS_CENTER},
    {ControlKind::static_text, 1048,             "help@example.com",      {34, 195, 66, 8},   SS_CENTER},
    {ControlKind::static_text, 1049,             "Pan view:",             {130, 96, 66, 8},   SS_CENTER},
    {ControlKind::static_text, 1050,             "Right mouse",           {130, 106, 66, 8},  SS_CENTER},
    {ControlKind::static_text, 1051,             "Zoom view:",            {130, 124, 66, 8},  SS_CENTER},
    {ControlKind::static_text, 1052,             "Shift + Right mouse",   {130, 134, 66, 8},  SS_CENTER},
    {ControlKind::static_text, 1053,             "Move view:",            {130, 152, 66, 8},  SS_CENTER},
    {ControlKind::static_text, 1054,             "Ctrl + Right mouse",    {130, 162, 66, 8},  SS_CENTER},
    {ControlKind::static_text, 1055,             "Make selection",        {130, 180, 66, 8},  SS_CENTER},
    {ControlKind::static_text, 1056,             "Ctrl + Left mouse",     {130, 190, 66, 8},  SS_CENTER},
};
// clang-format on

} // namespace

const DialogTemplate ABOUT_BOX_TEMPLATE{
    ABOUT_BOX_ID,
    "About Quorbel 1.0",
    {0, 0, 229, 235},
    ABOUT_STYLE,
    WS_EX_CLIENTEDGE,
    "MS Sans Serif",
    8,
    DialogPlacement::popup_centred,
    ABOUT_CONTROLS,
};

int banner_width() {
    return BANNER_WIDTH;
}
int banner_height() {
    return BANNER_HEIGHT;
}

std::vector<std::uint8_t> banner_rgb() {
    // Rows are packed without padding: 322 pixels take 966 bytes, which is not rounded up to a
    // multiple of four.
    const std::size_t row_bytes = std::size_t{BANNER_WIDTH} * 3;
    std::vector<std::uint8_t> rgb(row_bytes * BANNER_HEIGHT);
    std::size_t pixel = 0; // counted from the top row, as the runs are
    for (std::uint8_t run : BANNER_RUNS) {
        const std::uint8_t grey = BANNER_GREYS[run & 7u];
        // The bound is inclusive because the stored length is one less than the real one. `pixel`
        // runs on across runs, so a run may cross the end of a row.
        for (unsigned k = 0; k <= (run >> 3u); ++k, ++pixel) {
            const std::size_t row = pixel / BANNER_WIDTH;
            const std::size_t col = pixel % BANNER_WIDTH;
            // Flips the picture vertically: the first decoded row goes to the end of the buffer.
            // With 115 rows of 966 bytes, row 0 starts at 114 * 966 = 110124 and row 114 at 0.
            std::uint8_t* p = &rgb[(BANNER_HEIGHT - 1 - row) * row_bytes + col * 3];
            p[0] = p[1] = p[2] = grey;
        }
    }
    return rgb;
}

bool about_dialog_proc(Window box, unsigned message, WParam wparam, LParam) {
    if (message == WM_INITDIALOG) {
        const std::vector<std::uint8_t> rgb = banner_rgb();
        ws_set_picture(box, IDC_ABOUT_BANNER, BANNER_WIDTH, BANNER_HEIGHT, rgb);
        return true;
    }
    // False marks a message this procedure does not handle.
    if (message != WM_COMMAND) return false;
    // Enter clicks the default button, OK; IDOK is taken as well for a
    // window system that sends it for Enter instead.
    if (wparam == IDCANCEL || wparam == IDC_ABOUT_OK || wparam == IDOK) {
        ws_show_window(box, SW_HIDE);
    }
    return true;
}

} // namespace quorbel
