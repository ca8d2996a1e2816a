// The read-out in the main window's status bar. Field 0 names the county
// under the mouse, found by the same pick as a Ctrl + left click, with its
// district, its count under the selection, the count's share of those who
// answered (tally/figures.h) with its 95 % range, and of the state's
// matches; whether the base is small, or too small for a share; and
// whether the county stands out from the rest of the state once every
// county tested is allowed for. Nothing when no county is in reach. Field
// 1 says what the map counts: the question and answer, each demographic
// criterion set, how many respondents the count went over, how many of
// them are in unknown counties and how many did not answer, and what a
// column's height stands for.
//
// Owns no state of its own: it writes the status fields and the scene's
// `hovered_county` (the county ringed as under the mouse). Hovering never
// rebuilds the scene; when the county under the mouse changes, one frame is
// drawn again for its ring.
#pragma once

#include <cstdint>
#include <string>

#include "winsys/winsys.h"

namespace quorbel {

inline constexpr int STATUS_COUNTY_FIELD = 0;
inline constexpr int STATUS_SELECTION_FIELD = 1;

// Field 0 for county `row` (1 to 254) from the figures of the last count:
// "Galveston, Houston district: 21 matching, 60.0 % of 35 answered, 95 %
// range 43.6–74.4 %", then "; small base: read with care" for a small base
// and "; above the rest of the state, after allowing for 254 counties
// tested" for a county that stands out. A base too small for a share says
// so instead of the share and its range.
std::string county_readout(unsigned row);

// Field 1 from the filter, its groups and the last count (a group by its
// label: "Q3 = At least monthly (weekly or monthly)"): "Q1 = Yes; Gender =
// Female | 3000 respondents, 14 in unknown counties (state total only), 12
// did not answer | Heights: count". The unknown counties' respondents count
// in the state total but in no county's column.
std::string selection_readout();

// WM_MOUSEMOVE: the county under (x, y) in field 0 and in the hover ring.
// When it changes while no button is held, one frame is drawn again; a drag
// draws its own frames.
void hover_at(WParam flags, std::int16_t x, std::int16_t y);
// WM_MOUSELEAVE: no county is under the mouse.
void hover_leave();

// After every rebuild: both fields from the new counts, field 0 for the
// county still under the mouse.
void refresh_readout();

} // namespace quorbel
