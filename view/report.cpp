/*
 * Reports a picked county in a running log. report_county sets the district highlight, has the
 * scene built and passes the text of county_report_text to info_panel_append, which reads the log
 * back from the edit control, extends it and trims it. Earlier reports are plain text there, so a
 * later count does not revise them. While info_panel is null the window calls find no control, and
 * nothing is logged.
 */
#include "view/report.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "scene/scene.h"
#include "survey/geography.h"
#include "tally/tally.h"

namespace quorbel {

namespace {

// fit_info_text takes the margins and the smallest size from the first entry, so the edit control
// has to stay at index 0.
constexpr std::array<ControlTemplate, 1> INFO_PANEL_CONTROLS{{
    {ControlKind::edit,
     INFO_EDIT_ID,
     "",
     {7, 7, 178, 52},
     ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_BORDER | WS_VSCROLL},
}};

// Two characters long; info_panel_append relies on that when it erases a line together with its
// break.
constexpr const char* LINE_BREAK = "\r\n";

} // namespace

// WS_CHILD makes the panel go with its parent's children when that is destroyed, not with the
// owned pop-ups. Without WS_VISIBLE it stays hidden until info_panel_append shows it.
const DialogTemplate INFO_PANEL_TEMPLATE{
    INFO_PANEL_ID,
    "Info Panel",
    {15, 15, 192, 66},
    WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE,
    "MS Sans Serif",
    8,
    DialogPlacement::dock_bottom,
    INFO_PANEL_CONTROLS,
};

Window info_panel = nullptr;

// The row is not checked here: it indexes county_table directly, so a caller has to pass a valid
// one, as report_county does.
std::string county_report_text(unsigned row) {
    const CountyEntry& county = county_table[row];
    const DistrictEntry& district = district_table[county.district];
    std::array<char, REPORT_TEXT_SIZE> text{};
    // Names are at most 15 and 13 characters and the numbers at most 10
    // digits, so the whole report stays far inside the buffer.
    std::snprintf(text.data(), text.size(),
                  "\r\nTotal subjects in %s county: %hu, %.2f%%"
                  "\r\nTotal subjects in %s district: %hu, %.2f%%"
                  "\r\nTotal subjects in state: %u",
                  county.name, county.count,
                  static_cast<double>(share_of_state(county.count, state_total)), district.name,
                  district.count, static_cast<double>(share_of_state(district.count, state_total)),
                  static_cast<unsigned>(state_total));
    return text.data();
}

void report_county(std::optional<unsigned> row) {
    // The highlight is set before the scene is built so that the new scene can show it. Both steps
    // run without a row too, which takes an earlier highlight off the map.
    highlight_district(row);
    build_scene();
    if (!row || *row < FIRST_COUNTY || *row > LAST_COUNTY) return;
    info_panel_append(county_report_text(*row).c_str());
    if (ws_tracing()) ws_trace("report " + std::to_string(*row));
}

void info_panel_append(const char* text) {
    std::string buffer = ws_get_dlg_item_text(info_panel, INFO_EDIT_ID);
    buffer += text;
    buffer += LINE_BREAK;
    ws_set_dlg_item_text(info_panel, INFO_EDIT_ID, buffer.c_str());
    int lines = ws_edit_line_count(info_panel, INFO_EDIT_ID);
    // The limit is on displayed rows, but the oldest text goes by whole lines. One long line may
    // wrap over several rows, so the rows are counted again after each removal.
    while (lines > INFO_PANEL_MAX_LINES) {
        const std::size_t end = buffer.find(LINE_BREAK);
        if (end == std::string::npos) break; // one line wider than the whole panel
        buffer.erase(0, end + 2);
        ws_set_dlg_item_text(info_panel, INFO_EDIT_ID, buffer.c_str());
        lines = ws_edit_line_count(info_panel, INFO_EDIT_ID);
    }
    // The amount is the full row count, more than can be scrolled; ws_edit_line_scroll limits its
    // own position to the last row.
    ws_edit_line_scroll(info_panel, INFO_EDIT_ID, 0, lines);
    ws_show_window(info_panel, SW_SHOW);
}

void fit_info_text(Window dialog, int width, int height) {
    // The text keeps its margins and grows with the panel, never below the
    // size it was made at: a smaller panel scrolls instead.
    const DialogRect made = ws_map_dialog_rect(dialog, INFO_PANEL_CONTROLS[0].rect);
    // The margin is taken off both sides. With 2 pixels to a unit the control is made at x 14 and
    // 356 wide: a panel 400 wide gives 400 - 28 = 372, one 300 wide keeps 356.
    ws_move_window(ws_get_dlg_item(dialog, INFO_EDIT_ID), made.x, made.y,
                   std::max<int>(made.cx, width - 2 * made.x),
                   std::max<int>(made.cy, height - 2 * made.y));
}

bool info_panel_proc(Window dialog, unsigned message, WParam wparam, LParam lparam) {
    if (message == WM_INITDIALOG) return true;
    if (message == WM_SIZE) {
        fit_info_text(dialog, get_x_lparam(lparam), get_y_lparam(lparam));
        return true;
    }
    if (message == WM_COMMAND) {
        // Hiding keeps the window and its text, so the next report continues the same log. Other
        // commands count as handled and do nothing.
        if (wparam == IDCANCEL) ws_show_window(dialog, SW_HIDE);
        return true;
    }
    return false;
}

} // namespace quorbel
