// A dialog template of winsys.h as the in-memory DLGTEMPLATE that
// CreateDialogIndirectParamW takes: the header with the template's styles,
// rectangle, caption and font, then one DLGITEMTEMPLATE per control, with
// the system's class of its kind and the template's own Win32 styles.
#pragma once

#include <cstdint>
#include <vector>

#include "winsys/winsys.h"

namespace quorbel::win32 {

// Added to every control: a dialog's controls are visible children.
inline constexpr std::uint32_t CONTROL_BASE_STYLE = WS_CHILD | WS_VISIBLE;

// Added to a one-line label (SS_CENTERIMAGE): a text too long for it ends
// in "..." where it is cut, rather than being cut at both ends when it is
// centred (SS_ENDELLIPSIS), and the label sees the mouse, so a tooltip can
// show the whole text (SS_NOTIFY).
inline constexpr std::uint32_t ONE_LINE_LABEL_STYLE = 0x4000 | 0x0100;

// The system's predefined class atoms of the control kinds.
inline constexpr std::uint16_t BUTTON_CLASS_ATOM = 0x0080;
inline constexpr std::uint16_t EDIT_CLASS_ATOM = 0x0081;
inline constexpr std::uint16_t STATIC_CLASS_ATOM = 0x0082;
inline constexpr std::uint16_t LIST_BOX_CLASS_ATOM = 0x0083;
inline constexpr std::uint16_t COMBO_BOX_CLASS_ATOM = 0x0085;

std::uint16_t class_atom(ControlKind kind);

// The style a control is created with: the template's, the base style, and
// the kind's own type where the template leaves it out (a group box is a
// BS_GROUPBOX button, a picture an SS_BITMAP static); a one-line label also
// gets ONE_LINE_LABEL_STYLE.
std::uint32_t control_style(const ControlTemplate& control);

// The words of the DLGTEMPLATE (each item starts on a four-byte boundary
// of the vector's data, which is aligned at least that far). The dialog
// itself is created hidden (WS_VISIBLE taken out): it is shown once its
// procedure has set it up.
std::vector<std::uint16_t> build_dialog_template(const DialogTemplate& tmpl);

} // namespace quorbel::win32
