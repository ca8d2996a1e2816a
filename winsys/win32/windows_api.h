// The Win32 backend's one way into <windows.h>.
//
// winsys/winsys.h names its messages, styles, notification codes and key
// codes as Win32 does, as constants of namespace quorbel with Win32's
// values; <windows.h> defines the same names as macros, which would turn
// those declarations into numbers. This header includes <windows.h> (and
// the common dialogs, the common controls and the shell's command-line
// split), keeps the value of each such macro, removes the macro, includes winsys.h and checks at
// compile time that every name has the same value in both. A backend file
// includes this header and no other Windows header, and uses winsys.h's
// constants with Win32's functions.
//
// A constant added to winsys.h that <windows.h> also defines stops this
// header compiling until it is named in QUORBEL_WIN32_SHARED_NAMES and
// among the #undef lines below.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX // std::min and std::max stay functions
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdint>

// Every name both headers define.
#define QUORBEL_WIN32_SHARED_NAMES(X)                                                              \
    X(WM_DESTROY)                                                                                  \
    X(WM_SIZE)                                                                                     \
    X(WM_PAINT)                                                                                    \
    X(WM_CLOSE)                                                                                    \
    X(WM_KEYDOWN)                                                                                  \
    X(WM_KEYUP)                                                                                    \
    X(WM_INITDIALOG)                                                                               \
    X(WM_COMMAND)                                                                                  \
    X(WM_MOUSEMOVE)                                                                                \
    X(WM_LBUTTONDOWN)                                                                              \
    X(WM_LBUTTONUP)                                                                                \
    X(WM_LBUTTONDBLCLK)                                                                            \
    X(WM_RBUTTONDOWN)                                                                              \
    X(WM_RBUTTONUP)                                                                                \
    X(WM_MOUSELEAVE)                                                                               \
    X(MK_LBUTTON)                                                                                  \
    X(MK_RBUTTON)                                                                                  \
    X(MK_SHIFT)                                                                                    \
    X(MK_CONTROL)                                                                                  \
    X(IDOK)                                                                                        \
    X(IDCANCEL)                                                                                    \
    X(BN_CLICKED)                                                                                  \
    X(CBN_SELCHANGE)                                                                               \
    X(VK_TAB)                                                                                      \
    X(VK_RETURN)                                                                                   \
    X(VK_ESCAPE)                                                                                   \
    X(SW_HIDE)                                                                                     \
    X(SW_SHOW)                                                                                     \
    X(WS_POPUP)                                                                                    \
    X(WS_CHILD)                                                                                    \
    X(WS_VISIBLE)                                                                                  \
    X(WS_CLIPSIBLINGS)                                                                             \
    X(WS_CLIPCHILDREN)                                                                             \
    X(WS_CAPTION)                                                                                  \
    X(WS_BORDER)                                                                                   \
    X(WS_VSCROLL)                                                                                  \
    X(WS_SYSMENU)                                                                                  \
    X(WS_GROUP)                                                                                    \
    X(WS_TABSTOP)                                                                                  \
    X(WS_OVERLAPPEDWINDOW)                                                                         \
    X(DS_SETFONT)                                                                                  \
    X(DS_MODALFRAME)                                                                               \
    X(DS_CENTER)                                                                                   \
    X(WS_EX_TOOLWINDOW)                                                                            \
    X(WS_EX_CLIENTEDGE)                                                                            \
    X(SS_LEFT)                                                                                     \
    X(SS_CENTER)                                                                                   \
    X(SS_RIGHT)                                                                                    \
    X(SS_BITMAP)                                                                                   \
    X(SS_CENTERIMAGE)                                                                              \
    X(SS_SUNKEN)                                                                                   \
    X(BS_PUSHBUTTON)                                                                               \
    X(BS_DEFPUSHBUTTON)                                                                            \
    X(BS_GROUPBOX)                                                                                 \
    X(BS_NOTIFY)                                                                                   \
    X(CBS_DROPDOWNLIST)                                                                            \
    X(CBS_SORT)                                                                                    \
    X(ES_MULTILINE)                                                                                \
    X(ES_AUTOVSCROLL)                                                                              \
    X(ES_READONLY)                                                                                 \
    X(WM_MOUSEWHEEL)                                                                               \
    X(WHEEL_DELTA)                                                                                 \
    X(WM_INITMENUPOPUP)                                                                            \
    X(VK_PRIOR)                                                                                    \
    X(VK_NEXT)                                                                                     \
    X(VK_HOME)                                                                                     \
    X(VK_UP)                                                                                       \
    X(VK_ADD)                                                                                      \
    X(VK_SUBTRACT)                                                                                 \
    X(FVIRTKEY)                                                                                    \
    X(FSHIFT)                                                                                      \
    X(FCONTROL)                                                                                    \
    X(FALT)                                                                                        \
    X(WM_CHAR)                                                                                     \
    X(LBN_SELCHANGE)                                                                               \
    X(LBN_DBLCLK)                                                                                  \
    X(EN_CHANGE)                                                                                   \
    X(ES_AUTOHSCROLL)                                                                              \
    X(LBS_NOTIFY)

// <windows.h>'s values, kept under names of their own (WM_SIZE_ for WM_SIZE).
namespace quorbel::win32_values {
// The two uses of name expand differently. Beside ## the argument is pasted as spelled, while
// after the equals sign it is macro-expanded first, so WM_SIZE gives a constant WM_SIZE_ holding
// 0x0005. A trailing underscore makes a new identifier that the #undef lines don't touch. The
// 64-bit signed type holds both int values and unsigned 32-bit styles without changing their sign:
// WS_POPUP, 0x80000000, stays 2147483648, where a 32-bit int could not hold it. The semicolon
// belongs to the macro because the list puts nothing between its entries, and inline lets several
// source files include the header without duplicate definitions.
#define QUORBEL_KEEP_WIN32_VALUE(name) inline constexpr std::int64_t name##_ = name;
// This expansion has to stand after the Windows headers and before the first #undef, the one
// stretch where the names still have Win32's meaning. A macro's body is expanded where it is used,
// so the values must be turned into constants here; WS_OVERLAPPEDWINDOW, for one, is built from
// WS_CAPTION, WS_SYSMENU and other styles, and would lose its parts once those were removed. An
// entry that the Windows headers don't define stops the compile here as an undeclared identifier,
// and an entry listed twice stops it as a redefinition.
QUORBEL_WIN32_SHARED_NAMES(QUORBEL_KEEP_WIN32_VALUE)
#undef QUORBEL_KEEP_WIN32_VALUE
} // namespace quorbel::win32_values

#undef WM_DESTROY
#undef WM_SIZE
#undef WM_PAINT
#undef WM_CLOSE
#undef WM_KEYDOWN
#undef WM_KEYUP
#undef WM_INITDIALOG
#undef WM_COMMAND
#undef WM_MOUSEMOVE
#undef WM_LBUTTONDOWN
#undef WM_LBUTTONUP
#undef WM_LBUTTONDBLCLK
#undef WM_RBUTTONDOWN
#undef WM_RBUTTONUP
#undef WM_MOUSELEAVE
#undef MK_LBUTTON
#undef MK_RBUTTON
#undef MK_SHIFT
#undef MK_CONTROL
#undef IDOK
#undef IDCANCEL
#undef BN_CLICKED
#undef CBN_SELCHANGE
#undef VK_TAB
#undef VK_RETURN
#undef VK_ESCAPE
#undef SW_HIDE
#undef SW_SHOW
#undef WS_POPUP
#undef WS_CHILD
#undef WS_VISIBLE
#undef WS_CLIPSIBLINGS
#undef WS_CLIPCHILDREN
#undef WS_CAPTION
#undef WS_BORDER
#undef WS_VSCROLL
#undef WS_SYSMENU
#undef WS_GROUP
#undef WS_TABSTOP
#undef WS_OVERLAPPEDWINDOW
#undef DS_SETFONT
#undef DS_MODALFRAME
#undef DS_CENTER
#undef WS_EX_TOOLWINDOW
#undef WS_EX_CLIENTEDGE
#undef SS_LEFT
#undef SS_CENTER
#undef SS_RIGHT
#undef SS_BITMAP
#undef SS_CENTERIMAGE
#undef SS_SUNKEN
#undef BS_PUSHBUTTON
#undef BS_DEFPUSHBUTTON
#undef BS_GROUPBOX
#undef BS_NOTIFY
#undef CBS_DROPDOWNLIST
#undef CBS_SORT
#undef ES_MULTILINE
#undef ES_AUTOVSCROLL
#undef ES_READONLY
#undef WM_MOUSEWHEEL
#undef WHEEL_DELTA
#undef WM_INITMENUPOPUP
#undef VK_PRIOR
#undef VK_NEXT
#undef VK_HOME
#undef VK_UP
#undef VK_ADD
#undef VK_SUBTRACT
#undef FVIRTKEY
#undef FSHIFT
#undef FCONTROL
#undef FALT
#undef WM_CHAR
#undef LBN_SELCHANGE
#undef LBN_DBLCLK
#undef EN_CHANGE
#undef ES_AUTOHSCROLL
#undef LBS_NOTIFY

// Old 16-bit pointer qualifiers, defined empty; the headers above use only
// NEAR and FAR. Gone, the words are free for the program's own names.
#undef near
#undef far

#include "winsys/winsys.h"

// For WM_SIZE this becomes a comparison of quorbel::WM_SIZE with quorbel::win32_values::WM_SIZE_.
// It relies on the #undef lines above: were WM_SIZE still a macro, the first operand would turn
// into quorbel::0x0005 and not compile. The cast brings winsys.h's constant, whatever integer or
// enumeration type it has, to the type of the kept value, so the comparison mixes no signed and
// unsigned operands. Sign therefore counts: a WS_POPUP held as a negative 32-bit int would not
// equal 2147483648. The # operator keeps the spelling, and the adjacent literals join into a
// message such as "WM_SIZE differs from Win32's".
#define QUORBEL_CHECK_WIN32_VALUE(name)                                                            \
    static_assert(static_cast<std::int64_t>(quorbel::name) == quorbel::win32_values::name##_,      \
                  #name " differs from Win32's");
// The same list is expanded a second time, now that the macros are gone and winsys.h has declared
// its constants, so each entry is an ordinary name looked up in namespace quorbel. The checks cost
// nothing at run time. An entry whose constant has left winsys.h fails here, so it must leave the
// list as well. The list and the #undef lines have to name the same constants: an entry without
// its #undef doesn't compile, but an #undef without its entry does, and that constant is then
// never compared with Win32's value.
QUORBEL_WIN32_SHARED_NAMES(QUORBEL_CHECK_WIN32_VALUE)
#undef QUORBEL_CHECK_WIN32_VALUE
