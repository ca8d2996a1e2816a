/*
 * Flattens a DialogTemplate into one vector of 16-bit words. The format holds no offsets, so a
 * reader finds each field by what precedes it, and the order of the appends is the format itself.
 * The helpers append to the same vector, while build_dialog_template writes the header once and
 * then one item per control, asking control_style and class_atom for what depends on the kind.
 */
#include "winsys/win32/dialog_template.h"

#include <string>

#include "winsys/win32/wide_text.h"

namespace quorbel::win32 {

namespace {

// Low word first, the little-endian order Windows reads: 0x50000001 goes out as 0x0001, 0x5000.
void put_dword(std::vector<std::uint16_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint16_t>(v & 0xFFFFu));
    out.push_back(static_cast<std::uint16_t>(v >> 16));
}

void put_rect(std::vector<std::uint16_t>& out, const DialogRect& r) {
    for (std::int16_t v : {r.x, r.y, r.cx, r.cy}) out.push_back(static_cast<std::uint16_t>(v));
}

// A text of the template: UTF-16 with its terminating zero.
void put_text(std::vector<std::uint16_t>& out, const char* utf8) {
    // A null text counts as empty, so its field is still there as a lone zero.
    for (wchar_t c : widen(utf8 != nullptr ? utf8 : ""))
        out.push_back(static_cast<std::uint16_t>(c));
    out.push_back(0);
}

void align_dword(std::vector<std::uint16_t>& out) {
    // Two words make four bytes: 13 words get one zero of padding, 14 get none.
    if (out.size() % 2 != 0) out.push_back(0);
}

} // namespace

std::uint16_t class_atom(ControlKind kind) {
    switch (kind) {
    case ControlKind::push_button:
    case ControlKind::group_box:
        return BUTTON_CLASS_ATOM;
    case ControlKind::combo_box:
        return COMBO_BOX_CLASS_ATOM;
    case ControlKind::edit:
        return EDIT_CLASS_ATOM;
    case ControlKind::list_box:
        return LIST_BOX_CLASS_ATOM;
    case ControlKind::static_text:
    case ControlKind::picture:
        return STATIC_CLASS_ATOM;
    }
    return STATIC_CLASS_ATOM;
}

std::uint32_t control_style(const ControlTemplate& control) {
    constexpr std::uint32_t BUTTON_TYPE_MASK = 0x000F;
    constexpr std::uint32_t STATIC_TYPE_MASK = 0x001F;
    std::uint32_t style = control.style | CONTROL_BASE_STYLE;
    // The button type is a number in the low four bits, not flags, so the old one is cleared
    // first: 9 | 7 would give 15.
    if (control.kind == ControlKind::group_box) style = (style & ~BUTTON_TYPE_MASK) | BS_GROUPBOX;
    if (control.kind == ControlKind::picture) style = (style & ~STATIC_TYPE_MASK) | SS_BITMAP;
    if (control.kind == ControlKind::static_text && (style & SS_CENTERIMAGE) != 0)
        style |= ONE_LINE_LABEL_STYLE;
    return style;
}

std::vector<std::uint16_t> build_dialog_template(const DialogTemplate& tmpl) {
    std::vector<std::uint16_t> out;
    // DLGTEMPLATE: style, extended style, item count, rectangle.
    std::uint32_t style = tmpl.style & ~WS_VISIBLE;
    // DS_SETFONT announces a point size and face after the caption; left set without them, the
    // first item's words would be read as the font.
    if (tmpl.font_face == nullptr) style &= ~DS_SETFONT;
    put_dword(out, style);
    put_dword(out, tmpl.ex_style);
    out.push_back(static_cast<std::uint16_t>(tmpl.controls.size()));
    put_rect(out, tmpl.rect);
    out.push_back(0); // no menu
    out.push_back(0); // the system's dialog class
    put_text(out, tmpl.caption);
    if ((style & DS_SETFONT) != 0) {
        out.push_back(tmpl.font_points);
        put_text(out, tmpl.font_face);
    }
    for (const ControlTemplate& c : tmpl.controls) {
        // DLGITEMTEMPLATE: style, extended style, rectangle, id.
        align_dword(out);
        put_dword(out, control_style(c));
        put_dword(out, 0);
        put_rect(out, c.rect);
        out.push_back(c.id);
        out.push_back(0xFFFF); // the class as an atom
        out.push_back(class_atom(c.kind));
        // A picture's text would name a bitmap resource: it has none, its
        // image comes at run time.
        put_text(out, c.kind == ControlKind::picture ? "" : c.text);
        out.push_back(0); // no creation data
    }
    return out;
}

} // namespace quorbel::win32
