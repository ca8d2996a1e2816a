#include "shell/panel_hooks.h"

namespace quorbel {

namespace {
// Zero-initialised before any registrar runs, whatever the order of static
// initialisation.
PanelEntry panel_table[PANEL_SLOTS]{};
} // namespace

void register_panel(PanelSlot slot, const PanelEntry& entry) {
    panel_table[static_cast<std::size_t>(slot)] = entry;
}

const PanelEntry& registered_panel(PanelSlot slot) {
    return panel_table[static_cast<std::size_t>(slot)];
}

} // namespace quorbel
