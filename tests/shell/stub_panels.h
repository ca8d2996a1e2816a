// Stand-ins for the viewer's three panels, for the shell tests: each a copy
// of the real panel's template (id, caption, rectangle, font, placement)
// without its controls, with a dialog procedure and refresh hook of the
// test's own, so that the shell's part (creating, showing, refreshing,
// destroying) can be watched without the panels' code.
//
// Owns no state; a StubPanels object holds the templates its PanelSet
// points at and must outlive the run started with it.
#pragma once

#include <cstdint>

#include "shell/main_window.h"
#include "winsys/winsys.h"

namespace quorbel::test {

// `real` without controls, shown when created only when `style` has
// WS_VISIBLE.
inline DialogTemplate stub_of(const DialogTemplate& real, std::uint32_t style) {
    return {real.id,        real.caption,     real.rect,      style, real.ex_style,
            real.font_face, real.font_points, real.placement, {}};
}

struct StubPanels {
    DialogTemplate demographics;
    DialogTemplate question;
    DialogTemplate about;

    // The docked panels get `docked_style` (WS_CHILD, and WS_VISIBLE for
    // panels shown when created); the About box stays a hidden pop-up.
    explicit StubPanels(std::uint32_t docked_style)
        : demographics(stub_of(*VIEWER_PANELS.demographics.dialog_template, docked_style)),
          question(stub_of(*VIEWER_PANELS.question.dialog_template, docked_style)),
          about(stub_of(*VIEWER_PANELS.about.dialog_template, WS_POPUP)) {}

    // The set for start_up: every stub with `proc`; the two docked panels
    // refreshed by `refresh`, the About box by nothing, as in the viewer.
    PanelSet set(DialogProc proc, void (*refresh)(Window panel)) const {
        return {
            {&demographics, proc, refresh}, {&question, proc, refresh}, {&about, proc, nullptr}};
    }
};

} // namespace quorbel::test
