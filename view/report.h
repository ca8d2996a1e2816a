// County report and Info panel: a picked county's lottery district is
// highlighted on the map, and the county's, district's and state's totals
// under the current selection, with their shares of the state total, are
// appended to the Info panel, a short running log that scrolls to its
// newest lines.
//
// Owns `info_panel` (the panel's window: start_up creates it from
// INFO_PANEL_TEMPLATE, Quit clears it) and the panel's text, which only
// info_panel_append writes. The district highlight of a pick is set through
// highlight_district (survey/geography.h), which quorbel-cli render --pick
// uses as well. shell/program_state.h lists all process-wide state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "survey/limits.h" // INFO_PANEL_MAX_LINES, REPORT_TEXT_SIZE
#include "winsys/winsys.h"

namespace quorbel {

inline constexpr std::uint16_t INFO_PANEL_ID = 106;
inline constexpr int INFO_EDIT_ID = 1035;

// Dialog 106: caption "Info Panel", 192 x 66 dialog units at 15, 15; one
// read-only multi-line edit control 1035 at 7, 7, 178 x 52, with a border
// and a vertical scroll bar and no horizontal scrolling (it wraps). Hidden
// at first, docked under the drawing area.
extern const DialogTemplate INFO_PANEL_TEMPLATE;

extern Window info_panel;

// The report of county `row` (1 to 254) from the current counters:
// "\r\nTotal subjects in NAME county: N, P%\r\nTotal subjects in NAME
// district: N, P%\r\nTotal subjects in state: N".
std::string county_report_text(unsigned row);

// Highlights every county of `row`'s district (highlight_district; none
// when no row is given), rebuilds the scene, and appends the report of `row` to the Info
// panel.
void report_county(std::optional<unsigned> row);

// Adds `text` and a line break at the end of the panel's text, removes the
// oldest lines while more than INFO_PANEL_MAX_LINES lines are displayed,
// scrolls the newest lines into view and shows the panel.
void info_panel_append(const char* text);

// Lays the text out for a panel of width x height client pixels: its
// margins kept, as large as the panel lets it be and at least its size in
// the template.
void fit_info_text(Window dialog, int width, int height);

// The panel's dialog procedure: Esc and the close box only hide it; a new
// size (WM_SIZE) lets the text grow with the panel (fit_info_text).
bool info_panel_proc(Window dialog, unsigned message, WParam wparam, LParam lparam);

} // namespace quorbel
