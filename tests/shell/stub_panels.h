// Stand-ins for the three panels built elsewhere, for the shell tests: each
// the real panel's id, caption, size and placement, with no controls, so
// that the shell's part (creating, showing, refreshing, destroying) can be
// watched without the panels themselves.
//
// Owns no state.
#pragma once

#include <cstdint>

#include "winsys/winsys.h"

namespace quorbel::test {

// A template without controls in the font the resources name.
constexpr DialogTemplate stub_template(std::uint16_t id, const char* caption, DialogRect rect,
                                       std::uint32_t style, DialogPlacement placement) {
    return {id, caption, rect, style, 0, "MS Sans Serif", 8, placement, {}};
}

// The panels docked in the main window, with `style` (WS_CHILD, and
// WS_VISIBLE for one shown when created).
constexpr DialogTemplate demographics_stub(std::uint32_t style) {
    return stub_template(101, "Demographics Panel", {10, 10, 162, 302}, style,
                         DialogPlacement::dock_left);
}
constexpr DialogTemplate question_stub(std::uint32_t style) {
    return stub_template(103, "Question Panel", {5, 5, 478, 43}, style, DialogPlacement::dock_top);
}
inline constexpr DialogTemplate ABOUT_STUB = stub_template(
    108, "About Quorbel 1.0", {0, 0, 229, 235}, WS_POPUP, DialogPlacement::popup_centred);

} // namespace quorbel::test
