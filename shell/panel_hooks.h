// Panel hooks: how the panels that live outside the shell (the Demographics
// panel, the Question panel and the About box) take part in start-up and in
// the menu commands without the shell naming their code.
//
// Owns the table of registered panels. A panel registers itself, usually
// with a PanelRegistrar at namespace scope in the file of its dialog
// procedure; the viewer links the panel library whole so those registrars
// run. The start-up sequence creates each registered panel in its slot's
// order and the menu commands call its refresh hook. A slot with nothing
// registered is skipped: its panel does not exist and its commands only
// redraw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "winsys/winsys.h"

namespace quorbel {

// In the order the start-up sequence creates them; the Info panel, which the
// shell creates itself, comes between question and about.
enum class PanelSlot : std::uint8_t { demographics, question, about };
inline constexpr std::size_t PANEL_SLOTS = 3;

struct PanelEntry {
    const DialogTemplate* dialog_template; // null: nothing registered
    DialogProc proc;
    // Brings the panel in line with the selection after a menu command
    // changed it: show_demographic_filter for the Demographics panel
    // ("Default Demographics"), show_question for the Question panel
    // ("Default Question"); null for the About box.
    void (*refresh)(Window panel);
};

// Replaces whatever the slot held.
void register_panel(PanelSlot slot, const PanelEntry& entry);
const PanelEntry& registered_panel(PanelSlot slot);

struct PanelRegistrar {
    PanelRegistrar(PanelSlot slot, const PanelEntry& entry) { register_panel(slot, entry); }
};

} // namespace quorbel
