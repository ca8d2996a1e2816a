// The wxWidgets window system: the core's windows (winsys/core.h) shown as
// a wxFrame with a menu bar, a wxGLCanvas filling the centre and wxAUI panes
// for the docked panels. Every wx event the program uses becomes the
// message its procedures expect through the core's input calls; the
// handlers only translate, and pass on what they do not consume. The
// core's hooks write each change the program makes into the widgets.
//
// Owns every wx window, the one GLX context (made current on first
// show, for the whole run), the AUI manager and the message loop, and the
// backend's lines of the test trace (winsys.h).
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <wx/aui/aui.h>
#include <wx/evtloop.h>
#include <wx/glcanvas.h>
#include <wx/wx.h>

#include <wx/artprov.h>
#include <wx/display.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "winsys/core.h"
#include "winsys/wx/wx_start.h"

namespace quorbel {
namespace {

class MainFrame;
class Canvas;
class StatusBar;

struct Toolkit {
    MainFrame* frame = nullptr;
    Canvas* canvas = nullptr;
    StatusBar* status = nullptr;
    // The one rendering context, for the drawing area's visual. Until
    // start-up's layout is final it is current on a 1 x 1 pbuffer of its
    // own, where the GL objects are made and nothing is shown; bound to the
    // drawing area's window only then, it is first drawn through at that
    // window's final size (Mesa's software renderer keeps the size a window
    // has when it is first bound until a frame is presented).
    GLXContext context = nullptr;
    GLXPbuffer startup_surface = 0;
    bool on_window = false;
    bool gl_ready = false; // the context is current and the first size went out
    wxSize reported;       // the drawing area's size in its last size report
    // While start-up waits for the final layout (ws_finish_layout): what to
    // call once the drawing area has its final size; and, once a paint has
    // called it, that the rest of the toolkit's drawing pass is covered by
    // the frame it drew.
    void (*on_laid_out)() = nullptr;
    bool pass_covered = false;
    wxGUIEventLoop* loop = nullptr;
    // The wx menus of the attached bar and the core's records they show.
    std::vector<std::pair<wxMenu*, WsMenu*>> menus;
    // The message boxes open now, innermost last.
    std::vector<struct OpenBox*> boxes;
    // The frame's outer rectangle the last time it was neither maximised
    // nor minimised.
    wxRect normal_rect;
    // Docked panels that were shown once: a floating pane is placed over the
    // drawing area the first time only.
    std::vector<const WsWindow*> shown_once;
    // The window the program last gave the focus during start-up, and
    // whether the frame has been active and the message loop has begun:
    // until start-up is over the toolkit may hand the focus to a widget of
    // its own choice as the frame is mapped, activated and its panes laid
    // out, so the program's choice is given again once the loop runs and
    // the frame has the keyboard.
    WsWindow* startup_focus = nullptr;
    bool activated = false;
    bool loop_started = false;
    // Where the program placed the frame before it was first shown: a
    // window manager may place a new window where it likes when it maps
    // it, so the frame is moved there again once it is shown.
    std::optional<wxPoint> placed_before_show;

    // The test trace. The frame's outer size and place as the program last
    // asked for them, and as the window system last reported them once
    // the frame was shown (size and move events); the size and place the
    // last laid-out line gave (none yet: 0 x 0); whether the drawing area was
    // painted since the reported size last changed, which is when the
    // panes' layout at that size is done.
    wxSize wanted_size;
    std::optional<wxPoint> wanted_at;
    wxSize reported_size;
    wxPoint reported_at;
    wxSize traced_size;
    wxPoint traced_at;
    bool painted_at_size = false;
    // The parts whose paint was noted and whose line is still to come, and
    // whether a layout check is to come.
    std::vector<std::string> paints_due;
    bool layout_check_due = false;
};

Toolkit& toolkit() {
    static Toolkit t;
    return t;
}

// ---------------------------------------------------------------------------
// The test trace: what this backend adds to the core's lines (winsys.h).
// GTK draws a change (a text, a panel, the status bar) at its next paint
// of the window, and the drawing reaches the X server after that: each
// part's paint is noted, and once the paint is over (CallAfter runs after
// the toolkit's pending events) the server is caught up (XSync) and the
// line written. A script may then take a screenshot of what it shows.

std::string size_text(wxSize s) {
    return std::to_string(s.x) + "x" + std::to_string(s.y);
}

// Every request sent so far, the toolkit's drawing and swapped frames
// included, is done by the X server.
void sync_with_x_server() {
    if (Display* d = wxGetX11Display()) XSync(d, False);
}

// Writes laid-out when the frame has a new size, laid out (below).
void check_laid_out();

void schedule_layout_check() {
    Toolkit& t = toolkit();
    if (!ws_tracing() || t.layout_check_due) return;
    t.layout_check_due = true;
    wxTheApp->CallAfter([] {
        toolkit().layout_check_due = false;
        check_laid_out();
    });
}

// A paint of `part` (status, dialog ID, box "CAPTION") began: its line
// follows once the paint is done.
void note_paint(const std::string& part) {
    if (!ws_tracing()) return;
    auto& due = toolkit().paints_due;
    if (std::find(due.begin(), due.end(), part) != due.end()) return;
    due.push_back(part);
    wxTheApp->CallAfter([part] {
        auto& due = toolkit().paints_due;
        due.erase(std::remove(due.begin(), due.end(), part), due.end());
        sync_with_x_server();
        ws_trace("painted " + part);
    });
}

void trace_paints(wxWindow* w, const std::string& part) {
    w->Bind(wxEVT_PAINT, [part](wxPaintEvent& e) {
        note_paint(part);
        e.Skip();
    });
}

// A top-level window got the keyboard or lost it: `active NAME` once the
// toolkit's own focus handling of the activation is done and the window
// still has it, so a key sent then goes where the program wants it;
// `inactive NAME` at once.
void trace_activation(wxTopLevelWindow* w, const wxActivateEvent& e, const std::string& name) {
    if (!ws_tracing()) return;
    if (!e.GetActive()) {
        ws_trace("inactive " + name);
        return;
    }
    w->CallAfter([w, name] {
        if (w->IsActive()) ws_trace("active " + name);
    });
}

void bind_activation(wxTopLevelWindow* w, const std::string& name) {
    w->Bind(wxEVT_ACTIVATE, [w, name](wxActivateEvent& e) {
        trace_activation(w, e, name);
        e.Skip();
    });
}

void give_focus(WsWindow* window);

// The focus the program asked for during start-up, given again once
// start-up is over and the frame has the keyboard (see
// Toolkit::startup_focus): giving a widget of the frame the focus
// activates the frame, which would take the keyboard from a message box
// that start-up showed ("Load complete" of a file named on the command
// line). It waits for the frame's activation after the box then.
void restore_startup_focus(wxTopLevelWindow* frame) {
    WsWindow* w = toolkit().startup_focus;
    if (w == nullptr || !frame->IsActive()) return;
    toolkit().startup_focus = nullptr;
    if (core::alive(w)) give_focus(w);
}

wxWindow* widget(const WsWindow& w) {
    return static_cast<wxWindow*>(w.native);
}

// The program's texts are UTF-8, but a path holds what the file system
// gives, which need not be: each byte that starts no valid UTF-8 sequence
// is shown as U+FFFD, so the rest of the text still shows (wx would show
// nothing of a text with one such byte).
std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        std::size_t len = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
        if (ok && len > 1) {
            // No overlong forms, surrogates or code points past U+10FFFF.
            std::uint32_t cp = c & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
            static constexpr std::uint32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= LEAST[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (ok) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

wxString from_utf8(const char* text) {
    return wxString::FromUTF8Unchecked(valid_utf8(text != nullptr ? text : ""));
}

// ---------------------------------------------------------------------------
// Keys

// The Win32 virtual-key code of a key event's key, or 0 for keys the
// program has no use for.
unsigned virtual_key(const wxKeyEvent& e) {
    const int k = e.GetKeyCode();
    switch (k) {
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        return VK_PRIOR;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        return VK_NEXT;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        return VK_HOME;
    case WXK_UP:
    case WXK_NUMPAD_UP:
        return VK_UP;
    case WXK_ADD:
    case WXK_NUMPAD_ADD:
        return VK_ADD;
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT:
        return VK_SUBTRACT;
    case WXK_ESCAPE:
        return VK_ESCAPE;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        return VK_RETURN;
    case WXK_TAB:
        return VK_TAB;
    default:
        break;
    }
    if (k >= 'a' && k <= 'z') return static_cast<unsigned>(k - 'a' + 'A');
    if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return static_cast<unsigned>(k);
    return 0;
}

// What the key types. A key-down event carries the key, not the character
// the layout makes of it with Shift (Shift and = is "+" on some layouts
// only); GTK's key value is that character for the printable ASCII and
// Latin-1 ranges, where GTK numbers its key values as Unicode does.
char32_t typed_character(const wxKeyEvent& e) {
    const auto raw = static_cast<char32_t>(e.GetRawKeyCode());
    if ((raw >= 0x20 && raw <= 0x7E) || (raw >= 0xA0 && raw <= 0xFF)) return raw;
    const wxChar u = e.GetUnicodeKey();
    return u != WXK_NONE && u >= 0x20 ? static_cast<char32_t>(u) : 0;
}

// The accelerator table decides first, wherever in the main window or its
// docked panels the focus is.
bool accelerator(const wxKeyEvent& e) {
    return core::translate_accelerator(virtual_key(e), typed_character(e), e.ShiftDown(),
                                       e.RawControlDown(), e.AltDown());
}

WParam mouse_flags(const wxMouseEvent& e) {
    WParam flags = 0;
    if (e.LeftIsDown()) flags |= MK_LBUTTON;
    if (e.RightIsDown()) flags |= MK_RBUTTON;
    if (e.ShiftDown()) flags |= MK_SHIFT;
    if (e.ControlDown()) flags |= MK_CONTROL;
    return flags;
}

// ---------------------------------------------------------------------------
// The drawing surface

// The size of the window frames are drawn into, asked of the X server: GTK
// resizes it some time after wx lays the drawing area out.
wxSize drawn_size() {
    Display* display = wxGetX11Display();
    const auto* canvas = reinterpret_cast<const wxGLCanvas*>(toolkit().canvas);
    const ::Window drawable = canvas != nullptr ? canvas->GetXWindow() : None;
    if (display == nullptr || drawable == None) return wxSize();
    ::Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, drawable, &root, &x, &y, &width, &height, &border, &depth);
    return wxSize(static_cast<int>(width), static_cast<int>(height));
}

void laid_out_now();

// The context current on the drawing area's window from now on, its
// start-up pbuffer gone.
void bind_to_window() {
    Toolkit& t = toolkit();
    if (!t.gl_ready || t.on_window) return;
    Display* display = wxGetX11Display();
    const auto* canvas = reinterpret_cast<const wxGLCanvas*>(t.canvas);
    const GLXDrawable window = canvas->GetXWindow();
    t.on_window = glXMakeContextCurrent(display, window, window, t.context);
    if (t.startup_surface != 0) glXDestroyPbuffer(display, t.startup_surface);
    t.startup_surface = 0;
}

// The size of the last size report in the drawing window's pixels.
wxSize reported_pixels(const wxWindow& canvas) {
    const double scale = canvas.GetContentScaleFactor();
    const wxSize r = toolkit().reported;
    return wxSize(static_cast<int>(r.x * scale + 0.5), static_cast<int>(r.y * scale + 0.5));
}

// RGBA, double-buffered, 24-bit depth: the frame clears and tests depth.
const int GL_ATTRIBUTES[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24, 0};

class Canvas : public wxGLCanvas {
  public:
    explicit Canvas(wxWindow* parent)
        : wxGLCanvas(parent, wxID_ANY, GL_ATTRIBUTES, wxDefaultPosition, wxDefaultSize,
                     wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS) {
        Bind(wxEVT_PAINT, &Canvas::on_paint, this);
        Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {}); // the frame covers it all
        Bind(wxEVT_SIZE, &Canvas::on_size, this);
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { mouse(e, WM_MOUSEMOVE); });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { mouse(e, WM_LBUTTONDOWN); });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { mouse(e, WM_LBUTTONUP); });
        Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { mouse(e, WM_RBUTTONDOWN); });
        Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) { mouse(e, WM_RBUTTONUP); });
        Bind(wxEVT_LEAVE_WINDOW, [](wxMouseEvent& e) {
            if (toolkit().gl_ready) core::send_mouse_leave();
            e.Skip();
        });
        // GTK reports the second press of a double click only as the
        // double click; the window class has no double-click style, so it
        // is the second press, with its buttons and modifiers.
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { mouse(e, WM_LBUTTONDOWN); });
        Bind(wxEVT_RIGHT_DCLICK, [this](wxMouseEvent& e) { mouse(e, WM_RBUTTONDOWN); });
        // wx has already taken the capture away; nothing is left to release.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) { core::capture_lost(); });
        Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            if (!toolkit().gl_ready || e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL ||
                e.GetWheelDelta() <= 0) {
                e.Skip();
                return;
            }
            // wx counts in its own notches; a smooth-scrolling device turns
            // by parts of one.
            const int delta = e.GetWheelRotation() * WHEEL_DELTA / e.GetWheelDelta();
            const wxPoint screen = ClientToScreen(e.GetPosition());
            core::send_wheel(mouse_flags(e), delta, screen.x, screen.y);
        });
        // Keys pressed over the map are the map's: none is passed on to the
        // toolkit, which would move the focus to a panel (arrows, Tab) and
        // let the next key act there. The main window procedure sees them.
        // Only the keys that open the menu bar (F10, Alt with a letter) go
        // on to the window as well, as they do from anywhere in it.
        Bind(wxEVT_KEY_DOWN, [](wxKeyEvent& e) {
            core::send_key(WM_KEYDOWN, static_cast<unsigned>(e.GetKeyCode()));
            if (e.GetKeyCode() == WXK_F10 || e.AltDown()) e.Skip();
        });
        Bind(wxEVT_KEY_UP, [](wxKeyEvent& e) {
            core::send_key(WM_KEYUP, static_cast<unsigned>(e.GetKeyCode()));
        });
        Bind(wxEVT_CHAR, [](wxKeyEvent& e) {
            if (e.GetKeyCode() == WXK_F10 || e.AltDown()) e.Skip();
        });
    }

    // The drawing area in the physical pixels OpenGL draws: on a screen
    // scaled by GDK_SCALE the toolkit counts sizes and mouse positions in
    // logical pixels, each `scale()` physical ones a side.
    void send_size() {
        const wxSize s = GetClientSize();
        toolkit().reported = s;
        core::send_size(physical(s.x), physical(s.y));
    }
    double scale() const {
        const double f = GetContentScaleFactor();
        return f >= 1.0 ? f : 1.0;
    }
    int physical(int logical) const { return static_cast<int>(std::lround(logical * scale())); }

  private:
    void on_paint(wxPaintEvent&) {
        wxPaintDC dc(this); // validates the damaged area
        Toolkit& t = toolkit();
        if (!t.gl_ready) return;
        t.painted_at_size = true;
        schedule_layout_check();
        if (t.on_laid_out != nullptr) {
            // Start-up waits for its layout: the first paint at the final
            // size shows the first frame, before GTK draws the rest of the
            // window; a paint at an earlier size shows nothing.
            if (drawn_size() == reported_pixels(*this)) {
                t.pass_covered = true;
                laid_out_now();
            }
            return;
        }
        // The same drawing pass paints the area again for damage done
        // before that frame, which shows it whole.
        if (t.pass_covered) return;
        bind_to_window();
        core::send_paint();
    }

    void on_size(wxSizeEvent& e) {
        if (toolkit().gl_ready) send_size();
        e.Skip();
    }

    void mouse(wxMouseEvent& e, unsigned message) {
        if (toolkit().gl_ready) {
            WParam flags = mouse_flags(e);
            // As Win32 reports them: a press includes its own button (the
            // toolkit's state may be the one before the event, as it is
            // for a double click), a release no longer does.
            if (message == WM_LBUTTONDOWN) flags |= MK_LBUTTON;
            if (message == WM_RBUTTONDOWN) flags |= MK_RBUTTON;
            if (message == WM_LBUTTONUP) flags &= ~MK_LBUTTON;
            if (message == WM_RBUTTONUP) flags &= ~MK_RBUTTON;
            const wxPoint p = e.GetPosition();
            core::send_mouse(message, flags, physical(p.x), physical(p.y));
        }
        e.Skip(); // focus handling and the rest stay the toolkit's
    }
};

// Start-up's layout is final: the context goes from its pbuffer to the
// drawing area's window, then the first frame is drawn.
void laid_out_now() {
    Toolkit& t = toolkit();
    const auto call = std::exchange(t.on_laid_out, nullptr);
    if (call == nullptr) return;
    bind_to_window();
    call();
    schedule_layout_check();
}

// ---------------------------------------------------------------------------
// The main window

// The outer size asked for, no larger than the work area of the screen the
// window opens on (the one under the mouse): on a small or scaled screen
// the whole window, frame and menu bar included, stays in view. The
// toolkit learns the frame's true size only once the window is shown, so
// a window cut to the work area keeps some room for it.
wxSize within_work_area(int width, int height) {
    if (wxDisplay::GetCount() == 0) return wxSize(width, height);
    int display = wxDisplay::GetFromPoint(wxGetMousePosition());
    if (display == wxNOT_FOUND) display = 0;
    const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    if (area.width <= 0 || area.height <= 0) return wxSize(width, height);
    constexpr int FRAME_ROOM = 16;
    const auto fit = [](int want, int room) {
        return want <= room ? want : std::max(room - FRAME_ROOM, room / 2);
    };
    return wxSize(fit(width, area.width), fit(height, area.height));
}

class MainFrame : public wxFrame {
  public:
    MainFrame(const char* title, int width, int height)
        : wxFrame(nullptr, wxID_ANY, from_utf8(title), wxDefaultPosition,
                  within_work_area(width, height)) {
        aui.SetManagedWindow(this);
        Bind(wxEVT_MENU,
             [](wxCommandEvent& e) { core::send_menu_command(static_cast<unsigned>(e.GetId())); });
        // The default window procedure destroys the window on WM_CLOSE.
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) { core::send_close(); });
        Bind(wxEVT_AUI_PANE_CLOSE, [](wxAuiManagerEvent& e) {
            // A pane's close box only asks; the panel's procedure hides it.
            e.Veto();
            core::cancel_dialog(core::find_native(e.GetPane()->window));
        });
        Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
            if (!accelerator(e)) e.Skip();
        });
        Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
            const auto& menus = toolkit().menus;
            for (std::size_t i = 0; i < menus.size(); ++i) {
                if (menus[i].first != e.GetMenu()) continue;
                core::send_init_menu_popup(menus[i].second);
                if (ws_tracing() && GetMenuBar() != nullptr) {
                    const wxString label = GetMenuBar()->GetMenuLabelText(i);
                    ws_trace("menu-opened " + ws_trace_text(label.utf8_string()));
                }
            }
            e.Skip();
        });
        // The rectangle to keep is the one the window has when it is
        // neither maximised nor minimised.
        const auto remember = [this](auto& e) {
            if (!IsMaximized() && !IsIconized() && IsShown()) toolkit().normal_rect = GetRect();
            e.Skip();
        };
        Bind(wxEVT_SIZE, [remember, this](wxSizeEvent& e) {
            Toolkit& t = toolkit();
            if (IsShown() && e.GetSize() != t.reported_size) {
                t.reported_size = e.GetSize();
                t.painted_at_size = false;
                schedule_layout_check();
            }
            remember(e);
        });
        Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
            if (e.GetActive() && !toolkit().activated) {
                toolkit().activated = true;
                // After the toolkit's own focus handling of the activation,
                // and after the window manager placed the frame.
                CallAfter([this] {
                    if (const auto at = toolkit().placed_before_show) {
                        toolkit().placed_before_show.reset();
                        if (GetPosition() != *at) Move(*at);
                    }
                });
            }
            // The keyboard is where the program wants it once start-up is
            // over: the test trace's active main waits for that too.
            if (toolkit().loop_started) {
                if (e.GetActive()) CallAfter([this] { restore_startup_focus(this); });
                trace_activation(this, e, "main");
            } else if (!e.GetActive() && ws_tracing()) {
                ws_trace("inactive main");
            }
            e.Skip();
        });
        Bind(wxEVT_MOVE, [remember, this](wxMoveEvent& e) {
            if (IsShown()) {
                toolkit().reported_at = GetPosition();
                schedule_layout_check();
            }
            remember(e);
        });
    }
    ~MainFrame() override { aui.UnInit(); }

    wxAuiManager aui;
};

// The frame is at the size (and, the first time, the place) the program
// gave it, reported by the window system, and its panes are laid out and
// drawn at that size: laid-out, once for each new size.
void check_laid_out() {
    Toolkit& t = toolkit();
    // (Not while start-up waits for its final layout: laid_out_now checks
    // once it is.)
    if (t.frame == nullptr || !t.gl_ready || !t.painted_at_size || t.placed_before_show ||
        t.on_laid_out != nullptr)
        return;
    if (t.traced_size == wxSize()) {
        // A maximised frame has the screen's size and place instead.
        const bool maximized = t.frame->IsMaximized();
        if (!maximized && t.reported_size != t.wanted_size) return;
        if (!maximized && t.wanted_at && t.reported_at != *t.wanted_at) return;
    } else if (t.reported_size == t.traced_size && t.reported_at == t.traced_at) {
        return;
    }
    t.traced_size = t.reported_size;
    t.traced_at = t.reported_at;
    sync_with_x_server();
    ws_trace("laid-out " + size_text(t.reported_size) + " at " + std::to_string(t.reported_at.x) +
             "," + std::to_string(t.reported_at.y));
}

// ---------------------------------------------------------------------------
// The status bar: each field a row of its own across the width of the
// drawing area, under it and the Info panel, so that a long text shows
// whole; one still too long is cut at its end with an ellipsis and shows
// whole as the row's tooltip.

class StatusBar : public wxPanel {
  public:
    explicit StatusBar(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
        auto* rows = new wxBoxSizer(wxVERTICAL);
        for (wxStaticText*& f : fields) {
            f = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
            rows->Add(f, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, ROW_GAP);
        }
        rows->AddSpacer(ROW_GAP);
        SetSizer(rows);
        trace_paints(this, "status");
    }

    // The height of every row with its gaps.
    int height() const { return STATUS_FIELDS * (GetCharHeight() + ROW_GAP + 2) + ROW_GAP; }

    void set(int field, const std::string& text) {
        wxStaticText* f = fields[static_cast<std::size_t>(field)];
        const wxString label = wxString::FromUTF8(text);
        f->SetLabelText(label); // no mnemonics: an "&" shows as it is
        f->SetToolTip(label);
    }

  private:
    static constexpr int ROW_GAP = 3;
    std::array<wxStaticText*, STATUS_FIELDS> fields{};
};

void show_main(bool show) {
    Toolkit& t = toolkit();
    t.frame->Show(show);
    if (!show || t.gl_ready || t.context == nullptr) return;
    // The context can be made current once the canvas has its native
    // window; until then the toolkit's events are let through.
    wxGUIEventLoop startup;
    wxEventLoopActivator active(&startup);
    for (int i = 0; i < 500 && !t.canvas->IsShownOnScreen(); ++i) {
        startup.Yield();
        wxMilliSleep(2);
    }
    // Current on a pbuffer until the layout is final (Toolkit::context), or
    // on the window at once where there is none to be had.
    Display* display = wxGetX11Display();
    const GLXFBConfig* config = static_cast<wxGLCanvas*>(t.canvas)->GetGLXFBConfig();
    if (config != nullptr) {
        const int one_pixel[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
        t.startup_surface = glXCreatePbuffer(display, *config, one_pixel);
    }
    t.gl_ready = t.startup_surface != 0 &&
                 glXMakeContextCurrent(display, t.startup_surface, t.startup_surface, t.context);
    if (!t.gl_ready) {
        t.gl_ready = true;
        bind_to_window();
        t.gl_ready = t.on_window;
    }
    t.canvas->send_size();
    // Without a window manager the frame may never be activated.
    if (t.startup_focus != nullptr) {
        WsWindow* w = t.startup_focus;
        t.frame->CallAfter([w] {
            if (!toolkit().activated && core::alive(w)) give_focus(w);
        });
    }
}

// ---------------------------------------------------------------------------
// Controls from templates

// A docked panel's window scrolls: its controls lie on an area of the size
// they need (`content`), and the pane shows as much of it as it has room
// for, with scroll bars for the rest.
class PanelHost : public wxScrolled<wxPanel> {
  public:
    PanelHost(wxWindow* parent, int id)
        : wxScrolled<wxPanel>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxBORDER_NONE | wxHSCROLL | wxVSCROLL),
          dialog_id(id) {
        SetScrollRate(8, 8);
        // After the toolkit's own handling of each scroll.
        for (const auto type :
             {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
              wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
              wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
            Bind(type, [this](wxScrollWinEvent& e) {
                e.Skip();
                CallAfter([this] { scrolled(); });
            });
        }
        Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            e.Skip();
            CallAfter([this] { scrolled(); });
        });
    }
    void set_content(wxSize size) {
        content = size;
        SetVirtualSize(size);
    }
    // Every scroll, by the wheel or a scroll bar, moves the area here: the
    // test trace's scrolled line, with where the view starts and how far
    // it can go, in pixels.
    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override {
        wxScrolled<wxPanel>::ScrollWindow(dx, dy, rect);
        if (!ws_tracing()) return;
        int unit_x = 0, unit_y = 0;
        GetScrollPixelsPerUnit(&unit_x, &unit_y);
        const int last_x = std::max(0, GetScrollRange(wxHORIZONTAL) - GetScrollThumb(wxHORIZONTAL));
        const int last_y = std::max(0, GetScrollRange(wxVERTICAL) - GetScrollThumb(wxVERTICAL));
        ws_trace("scrolled dialog " + std::to_string(dialog_id) + " " +
                 std::to_string(GetScrollPos(wxHORIZONTAL) * unit_x) + "," +
                 std::to_string(GetScrollPos(wxVERTICAL) * unit_y) + " of " +
                 std::to_string(last_x * unit_x) + "," + std::to_string(last_y * unit_y));
    }
    // After a change of size. A pane scrolled towards its end and made
    // larger gets a smaller start from the toolkit, which does not carry
    // the controls along: back at the top (the whole content fits) they
    // stay where the old start put them, cut off; anywhere else they are
    // not drawn, and the pane shows blank until it is scrolled. So they
    // are moved by what the start moved, or scrolled once to the top and
    // back.
    void keep_start_in_content() {
        const wxPoint at = GetViewStart();
        if (at != seen_start) {
            if (at == wxPoint(0, 0)) {
                int unit_x = 1, unit_y = 1;
                GetScrollPixelsPerUnit(&unit_x, &unit_y);
                ScrollWindow((seen_start.x - at.x) * unit_x, (seen_start.y - at.y) * unit_y);
            } else {
                Scroll(0, 0);
                Scroll(at);
            }
        }
        seen_start = GetViewStart();
    }
    // A scroll the toolkit carried out, controls and all.
    void scrolled() { seen_start = GetViewStart(); }
    wxSize content;
    int dialog_id;

  private:
    wxPoint seen_start;
};

// Scrolls a docked panel by the wheel's turn, as a wheel over its empty
// parts does; false, and nothing done, when the panel is not cut that way.
bool scroll_panel(wxWindow* host, const wxMouseEvent& e) {
    auto* p = dynamic_cast<PanelHost*>(host);
    if (p == nullptr || e.GetWheelDelta() <= 0) return false;
    const bool across = e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
    const wxSize shown = p->GetClientSize();
    if (across ? p->content.x <= shown.x : p->content.y <= shown.y) return false;
    constexpr int UNITS_A_NOTCH = 6; // of the panel's 8-pixel scroll unit
    const int units = -e.GetWheelRotation() * UNITS_A_NOTCH / e.GetWheelDelta();
    const wxPoint at = p->GetViewStart();
    // GTK counts a turn to the right as positive, the wheel away from the
    // user too.
    if (across) {
        p->Scroll(std::max(0, at.x - units), at.y);
    } else {
        p->Scroll(at.x, std::max(0, at.y + units));
    }
    p->scrolled();
    return true;
}

wxSize content_size(wxWindow* host) {
    if (auto* p = dynamic_cast<PanelHost*>(host)) return p->content;
    return host->GetClientSize();
}

void set_content_size(wxWindow* host, wxSize size) {
    if (auto* p = dynamic_cast<PanelHost*>(host)) {
        p->set_content(size);
    } else {
        host->SetClientSize(size);
    }
}

// GTK's label can neither draw a sunken edge nor centre its text
// vertically, and the theme's frame is a flat rounded line: a sunken static
// text is drawn here, with the edge Win32 gives it (one pixel of shadow
// along the top and left, one of highlight along the bottom and right) and
// its text centred both ways inside.
class FramedText : public wxControl {
  public:
    FramedText(wxWindow* parent, int id, wxPoint pos, wxSize size)
        : wxControl(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            const wxSize size = GetClientSize();
            const wxColour face = GetParent()->GetBackgroundColour();
            dc.SetBackground(wxBrush(face));
            dc.Clear();
            const int right = size.x - 1;
            const int bottom = size.y - 1;
            // The theme's own shadow colour is too light to show an edge.
            dc.SetPen(wxPen(face.ChangeLightness(55)));
            dc.DrawLine(0, 0, right, 0);
            dc.DrawLine(0, 0, 0, bottom);
            dc.SetPen(wxPen(*wxWHITE));
            dc.DrawLine(0, bottom, right + 1, bottom);
            dc.DrawLine(right, 0, right, bottom);
            dc.SetFont(GetFont());
            dc.SetTextForeground(GetForegroundColour());
            dc.DrawLabel(GetLabel(), wxRect(EDGE, EDGE, size.x - 2 * EDGE, size.y - 2 * EDGE),
                         wxALIGN_CENTRE);
        });
    }
    void SetLabel(const wxString& label) override {
        wxControl::SetLabel(label);
        Refresh();
    }

  protected:
    wxSize DoGetBestSize() const override {
        wxClientDC dc(const_cast<FramedText*>(this));
        dc.SetFont(GetFont());
        return dc.GetMultiLineTextExtent(GetLabel()) + wxSize(2 * EDGE, 2 * EDGE);
    }

  private:
    static constexpr int EDGE = 1;
};

wxPoint to_pixels(wxWindow* w, int x, int y) {
    return w->ConvertDialogToPixels(wxPoint(x, y));
}
wxSize to_pixels(wxWindow* w, wxSize s) {
    return w->ConvertDialogToPixels(s);
}

long static_style(std::uint32_t style) {
    long s = wxST_NO_AUTORESIZE;
    switch (style & 0x3u) {
    case SS_CENTER:
        s |= wxALIGN_CENTRE_HORIZONTAL;
        break;
    case SS_RIGHT:
        s |= wxALIGN_RIGHT;
        break;
    default:
        s |= wxALIGN_LEFT;
        break;
    }
    if (style & SS_SUNKEN) s |= wxBORDER_SUNKEN;
    return s;
}

// The test trace's combo-dropped and combo-closed: GTK tells that a combo's
// list dropped or closed only as the change of its popup-shown property,
// which wx does not pass on for a wxChoice. `id` carries the control id.
void combo_popup_changed(GObject* combo, GParamSpec*, gpointer id) {
    gboolean shown = FALSE;
    g_object_get(combo, "popup-shown", &shown, nullptr);
    ws_trace((shown ? "combo-dropped " : "combo-closed ") +
             std::to_string(reinterpret_cast<std::intptr_t>(id)));
}

wxWindow* make_control(wxWindow* parent, WsWindow* dialog, const WsWindow& c) {
    const wxPoint pos = to_pixels(parent, c.rect.x, c.rect.y);
    wxSize size = to_pixels(parent, wxSize(c.rect.cx, c.rect.cy));
    const wxString text = wxString::FromUTF8(c.text);
    const int id = c.id;
    wxWindow* w = nullptr;
    switch (c.control_kind) {
    case ControlKind::static_text: {
        if ((c.style & SS_SUNKEN) != 0) {
            auto* f = new FramedText(parent, id, pos, size);
            f->SetLabel(text);
            w = f;
            break;
        }
        auto* t = new wxStaticText(parent, id, wxString(), pos, size, static_style(c.style));
        t->SetLabelText(text);
        w = t;
        break;
    }
    case ControlKind::push_button: {
        // As small as its label allows: GTK's default is a wide button.
        // The label goes in with the button: one set later brings GTK's
        // wide padding back.
        auto* b =
            new wxButton(parent, id, wxControl::EscapeMnemonics(text), pos, size, wxBU_EXACTFIT);
        b->Bind(wxEVT_BUTTON, [dialog, id](wxCommandEvent&) { core::click_button(dialog, id); });
        if (c.style & BS_DEFPUSHBUTTON) b->SetDefault();
        w = b;
        break;
    }
    case ControlKind::group_box:
        w = new wxStaticBox(parent, id, text, pos, size);
        break;
    case ControlKind::combo_box: {
        // The template's height is the height of the list dropped down; the
        // closed control is as high as the toolkit makes it.
        auto* ch = new wxChoice(parent, id, pos, wxSize(size.x, -1));
        ch->Bind(wxEVT_CHOICE, [dialog, id, ch](wxCommandEvent&) {
            core::pick_combo_item(dialog, id, ch->GetSelection());
        });
        size.y = ch->GetBestSize().y;
        // The wheel over a closed combo box never changes its value: GTK
        // would step the selection, changing an answer or a criterion the
        // user only scrolled past. In a panel cut by its pane it scrolls
        // the panel, elsewhere it does nothing.
        ch->Bind(wxEVT_MOUSEWHEEL, [parent](wxMouseEvent& e) { scroll_panel(parent, e); });
        if (ws_tracing()) {
            g_signal_connect(ch->GetHandle(), "notify::popup-shown",
                             G_CALLBACK(combo_popup_changed),
                             reinterpret_cast<gpointer>(static_cast<std::intptr_t>(id)));
        }
        w = ch;
        break;
    }
    case ControlKind::edit: {
        if ((c.style & ES_MULTILINE) == 0) {
            // A one-line text box: what the user types is reported (the
            // program's own ChangeValue sends nothing); Enter is the dialog's.
            auto* e = new wxTextCtrl(parent, id, text, pos, wxSize(size.x, -1), wxBORDER_SUNKEN);
            size.y = std::max(size.y, e->GetBestSize().y);
            e->Bind(wxEVT_TEXT, [dialog, id, e](wxCommandEvent&) {
                core::edit_changed(dialog, id, e->GetValue().utf8_string());
            });
            w = e;
            break;
        }
        long s = wxTE_MULTILINE | wxTE_WORDWRAP;
        if (c.style & ES_READONLY) s |= wxTE_READONLY;
        if (c.style & WS_VSCROLL) s |= wxVSCROLL;
        s |= (c.style & WS_BORDER) ? wxBORDER_SUNKEN : wxBORDER_NONE;
        w = new wxTextCtrl(parent, id, text, pos, size, s);
        break;
    }
    case ControlKind::picture:
        w = new wxStaticBitmap(parent, id, wxBitmap(), pos, size, wxBORDER_SUNKEN);
        break;
    case ControlKind::list_box: {
        auto* l = new wxListBox(parent, id, pos, size, 0, nullptr, wxLB_SINGLE | wxLB_HSCROLL);
        l->Bind(wxEVT_LISTBOX, [dialog, id, l](wxCommandEvent&) {
            core::pick_list_item(dialog, id, l->GetSelection(), false);
        });
        l->Bind(wxEVT_LISTBOX_DCLICK, [dialog, id, l](wxCommandEvent&) {
            core::pick_list_item(dialog, id, l->GetSelection(), true);
        });
        w = l;
        break;
    }
    }
    // Grow only where the toolkit cannot show the control smaller, so every
    // text stays readable.
    const wxSize least = w->GetMinSize().IsFullySpecified() ? w->GetMinSize() : w->GetBestSize();
    wxPoint at = pos;
    if ((c.control_kind == ControlKind::static_text && (c.style & SS_SUNKEN) == 0) ||
        c.control_kind == ControlKind::push_button) {
        size.y = std::max(size.y, least.y);
        const int width = std::max(size.x, least.x);
        // Centred text stays centred where the template put it.
        const bool centred =
            c.control_kind == ControlKind::push_button || (c.style & 0x3u) == SS_CENTER;
        if (centred) at.x = std::max(0, at.x - (width - size.x) / 2);
        size.x = width;
    }
    w->SetSize(wxRect(at, size));
    return w;
}

// Docked, a strip keeps the height and a column the width its controls
// need, with room for the scroll bar that appears when the other way is
// short; along the edge it may shrink to a part of its controls and scroll.
wxSize dock_min_size(const DialogTemplate& t, wxSize content) {
    const int bar = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y);
    constexpr int least_along = 120;
    switch (t.placement) {
    case DialogPlacement::dock_left:
        return wxSize(content.x + bar, std::min(content.y, least_along));
    case DialogPlacement::dock_top:
        return wxSize(std::min(content.x, least_along), content.y + bar);
    default:
        return wxSize(std::min(content.x, least_along), std::min(content.y, least_along / 2));
    }
}

wxSize dock_best_size(const DialogTemplate& t, wxSize content) {
    const wxSize least = dock_min_size(t, content);
    return wxSize(std::max(content.x, least.x), std::max(content.y, least.y));
}

wxAuiPaneInfo pane_info(const DialogTemplate& t, wxWindow* panel, wxSize client) {
    wxAuiPaneInfo info;
    info.Name(wxString::Format("dialog%u", static_cast<unsigned>(t.id)))
        .Caption(from_utf8(t.caption))
        .CloseButton(true)
        .Floatable(true)
        .Movable(true)
        .BestSize(dock_best_size(t, client))
        .MinSize(dock_min_size(t, client))
        .FloatingSize(panel->ClientToWindowSize(client) + wxSize(8, 32))
        .Hide();
    // Outer layers span the whole edge: the top strip the full width, the
    // left column the full height under it, the bottom strip what is left.
    switch (t.placement) {
    case DialogPlacement::dock_top:
        info.Top().Layer(2);
        break;
    case DialogPlacement::dock_left:
        info.Left().Layer(1);
        break;
    case DialogPlacement::dock_bottom:
        // Docked under the drawing area, beside the Demographics column and
        // over the status bar's row 0: it opens beside the map, never over
        // the district just picked or the legend. The user may float it.
        info.Bottom().Layer(0).Row(1);
        break;
    case DialogPlacement::popup_centred:
        break;
    }
    return info;
}

bool is_docked(const WsWindow& d) {
    return d.tmpl != nullptr && d.tmpl->placement != DialogPlacement::popup_centred;
}

// A control's rectangle on its dialog's whole area, scrolled or not.
wxRect content_rect(const WsWindow& c) {
    wxRect r = widget(c)->GetRect();
    if (auto* p = dynamic_cast<PanelHost*>(widget(*c.parent))) {
        r.SetPosition(p->CalcUnscrolledPosition(r.GetPosition()));
    }
    return r;
}

bool encloses(const DialogRect& outer, const DialogRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + inner.cy <= outer.y + outer.cy;
}

// After a control grew (a combo box is as wide as its widest item in GTK):
// each group box widens to keep enclosing the controls the template puts
// inside it, and the dialog's client area widens to hold every control.
void fit_dialog(const WsWindow& d) {
    wxWindow* host = widget(d);
    const int margin = to_pixels(host, wxSize(6, 6)).x;
    for (const WsWindow* g : d.controls) {
        if (g->control_kind != ControlKind::group_box) continue;
        wxRect box = widget(*g)->GetRect();
        for (const WsWindow* c : d.controls) {
            if (c == g || !encloses(g->rect, c->rect)) continue;
            box.width = std::max(box.width, widget(*c)->GetRect().GetRight() + margin - box.x);
        }
        if (box != widget(*g)->GetRect()) widget(*g)->SetSize(box);
    }
    wxSize client = content_size(host);
    const wxSize before = client;
    for (const WsWindow* c : d.controls) {
        const wxRect r = content_rect(*c);
        client.x = std::max(client.x, r.GetRight() + margin);
        client.y = std::max(client.y, r.GetBottom() + margin / 2);
    }
    if (client == before) return;
    set_content_size(host, client);
    wxAuiManager& aui = toolkit().frame->aui;
    wxAuiPaneInfo& pane = aui.GetPane(host);
    if (!pane.IsOk()) return; // not docked yet: the pane takes the new size when added
    // A dock keeps the size it was first given; the pane is added again,
    // in the same place and state, so its dock takes the new size.
    wxAuiPaneInfo info = pane;
    info.BestSize(dock_best_size(*d.tmpl, client)).MinSize(dock_min_size(*d.tmpl, client));
    aui.DetachPane(host);
    aui.AddPane(host, info);
    aui.Update();
}

// The dialog keyboard handling: Esc cancels a pop-up. A docked panel is
// hidden only from its close box or the Panel menu: Esc there, meant for a
// combo's list or pressed once too often, goes nowhere. In a docked panel
// the accelerators come first, also where the panel floats in a frame of
// its own. A character typed on a control that is no text box goes to the
// dialog's procedure first (WM_CHAR), which may take it.
void bind_keys(wxWindow* w, WsWindow* dialog) {
    w->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& e) {
        if (is_docked(*dialog) && accelerator(e)) return;
        if (e.GetKeyCode() == WXK_ESCAPE) {
            if (!is_docked(*dialog)) core::cancel_dialog(dialog);
            return;
        }
        const char32_t c = typed_character(e);
        const WsWindow* focus = core::find_native(wxWindow::FindFocus());
        const bool on_control = focus != nullptr && focus->parent == dialog &&
                                dynamic_cast<wxTextCtrl*>(widget(*focus)) == nullptr;
        if (on_control && c >= 0x20 && c != 0x7F && !e.RawControlDown() && !e.AltDown() &&
            core::send_char(dialog, c))
            return;
        e.Skip();
    });
}

wxChoice* choice_of(const WsWindow& combo) {
    return dynamic_cast<wxChoice*>(widget(combo));
}

// A combo box's or a list box's items.
wxControlWithItems* items_of(const WsWindow& control) {
    return dynamic_cast<wxControlWithItems*>(widget(control));
}

wxTextCtrl* text_ctrl_of(const WsWindow& edit) {
    return dynamic_cast<wxTextCtrl*>(widget(edit));
}

// ---------------------------------------------------------------------------
// The core's hooks

bool create_main(WsWindow& main, const char* title, int outer_width, int outer_height) {
    Toolkit& t = toolkit();
    t.frame = new MainFrame(title, outer_width, outer_height);
    t.canvas = new Canvas(t.frame);
    t.frame->aui.AddPane(t.canvas, wxAuiPaneInfo().Name("map").CenterPane());
    t.status = new StatusBar(t.frame);
    // Under the drawing area and the Info panel (the bottom dock's row 0,
    // drawn last at the very bottom), beside the Demographics column: that column keeps the whole
    // height its fifteen rows need.
    const wxSize status_size(-1, t.status->height());
    t.frame->aui.AddPane(t.status, wxAuiPaneInfo()
                                       .Name("status")
                                       .Bottom()
                                       .Layer(0)
                                       .Row(0)
                                       .CaptionVisible(false)
                                       .CloseButton(false)
                                       .Floatable(false)
                                       .Movable(false)
                                       .Resizable(false)
                                       .Gripper(false)
                                       .PaneBorder(false)
                                       .DockFixed()
                                       .MinSize(status_size)
                                       .BestSize(status_size));
    t.frame->aui.Update();
    const GLXFBConfig* config = static_cast<wxGLCanvas*>(t.canvas)->GetGLXFBConfig();
    if (config != nullptr)
        t.context = glXCreateNewContext(wxGetX11Display(), *config, GLX_RGBA_TYPE, nullptr, True);
    t.wanted_size = t.frame->GetSize(); // as the work area let it be
    main.native = t.frame;
    return true;
}

bool build_dialog(WsWindow& dialog) {
    Toolkit& t = toolkit();
    if (t.frame == nullptr) return false;
    const DialogTemplate& tmpl = *dialog.tmpl;
    wxWindow* host = nullptr;
    if (tmpl.placement == DialogPlacement::popup_centred) {
        auto* dlg = new wxDialog(t.frame, wxID_ANY, from_utf8(tmpl.caption), wxDefaultPosition,
                                 wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        WsWindow* d = &dialog;
        dlg->Bind(wxEVT_CLOSE_WINDOW, [d](wxCloseEvent& e) {
            if (!e.CanVeto()) {
                e.Skip();
                return;
            }
            e.Veto();
            core::cancel_dialog(d);
        });
        host = dlg;
    } else {
        auto* panel = new PanelHost(t.frame, tmpl.id);
        host = panel;
        WsWindow* d = &dialog;
        host->Bind(wxEVT_SIZE, [d, panel](wxSizeEvent& e) {
            const wxSize s = panel->GetClientSize();
            if (s.x != d->client_width || s.y != d->client_height)
                core::send_dialog_size(d, s.x, s.y);
            e.Skip();
            // Once the toolkit has laid out the new size.
            panel->CallAfter([panel] { panel->keep_start_in_content(); });
        });
    }
    dialog.native = host;
    bind_keys(host, &dialog);
    const std::string name = "dialog " + std::to_string(tmpl.id);
    trace_paints(host, name);
    if (auto* popup = dynamic_cast<wxDialog*>(host)) bind_activation(popup, name);
    // The template's point size in the system's dialog face: dialog units
    // and every control follow it.
    if (tmpl.font_points > 0) {
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        font.SetPointSize(tmpl.font_points);
        host->SetFont(font);
    }
    wxSize client = to_pixels(host, wxSize(tmpl.rect.cx, tmpl.rect.cy));
    for (WsWindow* c : dialog.controls) {
        c->native = make_control(host, &dialog, *c);
        // A control that had to grow still lies inside the client area.
        const wxRect r = widget(*c)->GetRect();
        client.x = std::max(client.x, r.GetRight() + 4);
        client.y = std::max(client.y, r.GetBottom() + 4);
    }
    set_content_size(host, client);
    if (dynamic_cast<PanelHost*>(host) == nullptr)
        host->SetMinClientSize(wxSize(std::min(client.x, 160), std::min(client.y, 60)));
    return true;
}

// The procedure filled the controls before the dialog is laid out, so the
// pane or pop-up is made at the size its filled controls need.
void place_dialog(WsWindow& dialog) {
    wxWindow* host = widget(dialog);
    if (is_docked(dialog)) {
        wxAuiPaneInfo info = pane_info(*dialog.tmpl, host, content_size(host));
        if (dialog.visible) info.Show();
        toolkit().frame->aui.AddPane(host, info);
        toolkit().frame->aui.Update();
    } else {
        host->CentreOnParent();
        if (dialog.visible) host->Show();
    }
}

void show(WsWindow& window) {
    if (window.kind == WsWindow::Kind::main) {
        show_main(window.visible);
        return;
    }
    if (window.kind == WsWindow::Kind::dialog && is_docked(window)) {
        wxAuiManager& aui = toolkit().frame->aui;
        wxAuiPaneInfo& pane = aui.GetPane(widget(window));
        if (!pane.IsOk()) return; // still being created: added in this state
        auto& once = toolkit().shown_once;
        if (window.visible && std::find(once.begin(), once.end(), &window) == once.end()) {
            once.push_back(&window);
            // A panel that floats from the start appears over the drawing
            // area's lower right corner.
            if (pane.IsFloating() && toolkit().canvas != nullptr) {
                const wxRect area(toolkit().canvas->GetScreenPosition(),
                                  toolkit().canvas->GetClientSize());
                const wxSize size = pane.floating_size;
                pane.FloatingPosition(std::max(area.x, area.GetRight() - size.x - 8),
                                      std::max(area.y, area.GetBottom() - size.y - 8));
            }
        }
        pane.Show(window.visible);
        aui.Update();
        return;
    }
    widget(window)->Show(window.visible);
}

void destroy(WsWindow& window) {
    Toolkit& t = toolkit();
    if (window.kind == WsWindow::Kind::main) {
        t.frame->Destroy(); // the frame takes every panel and the About box along
        t.frame = nullptr;
        t.canvas = nullptr;
        t.status = nullptr;
        return;
    }
    if (window.kind == WsWindow::Kind::dialog && is_docked(window)) {
        t.frame->aui.DetachPane(widget(window));
        t.frame->aui.Update();
    }
    widget(window)->Destroy();
}

void text_changed(WsWindow& control) {
    if (wxTextCtrl* e = text_ctrl_of(control)) {
        // GTK's text buffer breaks lines at "\n"; the program's text keeps
        // "\r\n", so the control gets the text with bare line feeds.
        std::string shown;
        shown.reserve(control.text.size());
        for (std::size_t i = 0; i < control.text.size(); ++i) {
            if (control.text.compare(i, 2, "\r\n") == 0) continue;
            shown += control.text[i];
        }
        e->ChangeValue(wxString::FromUTF8(shown));
        if (!e->IsMultiLine()) e->SetInsertionPointEnd();
    } else if (auto* framed = dynamic_cast<FramedText*>(widget(control))) {
        framed->SetLabel(wxString::FromUTF8(control.text)); // drawn as it is: no mnemonics
    } else if (auto* ctl = dynamic_cast<wxControl*>(widget(control))) {
        ctl->SetLabelText(wxString::FromUTF8(control.text));
    }
}

void combo_reset(WsWindow& combo) {
    if (wxControlWithItems* items = items_of(combo)) items->Clear();
}

void combo_added(WsWindow& combo) {
    wxChoice* ch = choice_of(combo);
    if (ch == nullptr) {
        if (wxControlWithItems* items = items_of(combo))
            items->Append(wxString::FromUTF8(combo.items.back()));
        return;
    }
    ch->Append(wxString::FromUTF8(combo.items.back()));
    // GTK will not draw a combo narrower than its widest item: make room for
    // it rather than let it spill over the dialog's edge.
    ch->InvalidateBestSize();
    const int needed = ch->GetBestSize().x;
    if (needed > ch->GetSize().x) {
        ch->SetSize(needed, ch->GetSize().y);
        fit_dialog(*combo.parent);
    }
}

void combo_selected(WsWindow& combo) {
    if (wxChoice* ch = choice_of(combo)) {
        ch->SetSelection(combo.selection >= 0 ? combo.selection : wxNOT_FOUND); // sends no event
    } else if (auto* list = dynamic_cast<wxListBox*>(widget(combo))) {
        if (combo.selection >= 0) {
            list->SetSelection(combo.selection);
            list->EnsureVisible(combo.selection);
        } else {
            list->SetSelection(wxNOT_FOUND);
        }
    }
}

void edit_scrolled(WsWindow& edit, int lines) {
    wxTextCtrl* e = text_ctrl_of(edit);
    if (e == nullptr) return;
    if (lines > 0) {
        e->ShowPosition(e->GetLastPosition());
    } else if (lines < 0) {
        e->ShowPosition(0);
    }
}

void picture_set(WsWindow& picture, int width, int height, std::span<const std::uint8_t> rgb) {
    auto* sb = dynamic_cast<wxStaticBitmap*>(widget(picture));
    if (sb == nullptr) return;
    wxImage image(width, height);
    unsigned char* out = image.GetData();
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) { // the rows come bottom row first
        std::copy_n(rgb.data() + static_cast<std::size_t>(height - 1 - y) * row, row,
                    out + static_cast<std::size_t>(y) * row);
    }
    sb->SetBitmap(wxBitmap(image));
}

// An edit control's rows are measured in pixels with its font; the scroll
// bar and the text view's own margins take part of the width.
int row_width(const WsWindow& edit) {
    const wxTextCtrl* e = text_ctrl_of(edit);
    if (e == nullptr) return 0;
    int width = e->GetClientSize().x;
    if (width <= 0) width = e->GetSize().x;
    width -= wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, e) + 8;
    return std::max(width, 8);
}

int text_width(const WsWindow& edit, std::string_view text) {
    const wxTextCtrl* e = text_ctrl_of(edit);
    return e != nullptr ? e->GetTextExtent(wxString::FromUTF8(text.data(), text.size())).x : 0;
}

void give_focus(WsWindow* window) {
    if (window->kind == WsWindow::Kind::main) {
        toolkit().canvas->SetFocus();
        return;
    }
    widget(*window)->SetFocus();
    // GTK selects a text box's whole text when it takes the focus, so the
    // next key typed would replace it: the caret goes after the text, now
    // and once the focus has arrived (a window just shown gets it later).
    if (auto* text = dynamic_cast<wxTextCtrl*>(widget(*window)); text && !text->IsMultiLine()) {
        text->SetInsertionPointEnd();
        text->CallAfter([window] {
            if (!core::alive(window)) return;
            if (auto* t = dynamic_cast<wxTextCtrl*>(widget(*window))) t->SetInsertionPointEnd();
        });
    }
}

void focus_set(WsWindow* window) {
    if (window == nullptr) return;
    if (!toolkit().loop_started) toolkit().startup_focus = window;
    give_focus(window);
}

// The user moves the focus without the program: the toolkit answers.
WsWindow* focused() {
    const wxWindow* f = wxWindow::FindFocus();
    if (f != nullptr && f == toolkit().canvas) return ws_main_window();
    return core::find_native(f);
}

// Mouse capture stays balanced as wx requires: the core captures only when
// nothing is captured and releases only what it captured.
void capture_changed(WsWindow& window, bool captured) {
    wxWindow* target = window.kind == WsWindow::Kind::main ? toolkit().canvas : widget(window);
    if (captured && !target->HasCapture()) {
        target->CaptureMouse();
    } else if (!captured && target->HasCapture()) {
        target->ReleaseMouse();
    }
}

// An item's label: its text, and after a tab the shortcut, which GTK
// shows right-aligned. The keys themselves are the accelerator table's:
// the frame's key hook sees them first.
wxString item_label(const WsMenu::Entry& item) {
    // A recent file's path is as the file system gives it, not always UTF-8.
    wxString label = from_utf8(item.text.c_str());
    if (!item.shortcut.empty()) label += "\t" + from_utf8(item.shortcut.c_str());
    return label;
}

// The entries of a pop-up, and of the pop-ups within it, into `shown`.
void fill_menu(wxMenu* shown, WsMenu& record) {
    toolkit().menus.emplace_back(shown, &record);
    for (const auto& item : record.entries) {
        if (item.popup != nullptr) {
            auto* inner = new wxMenu();
            fill_menu(inner, *item.popup);
            shown->AppendSubMenu(inner, from_utf8(item.text.c_str()));
            continue;
        }
        if (item.separator) {
            shown->AppendSeparator();
            continue;
        }
        wxMenuItem* added =
            item.checked.has_value()
                ? shown->AppendCheckItem(static_cast<int>(item.id), item_label(item))
                : shown->Append(static_cast<int>(item.id), item_label(item));
        if (item.checked.has_value()) added->Check(*item.checked);
        if (!item.enabled) added->Enable(false);
    }
}

void menu_set(WsWindow& main, bool) {
    wxMenuBar* bar = nullptr;
    toolkit().menus.clear();
    if (main.menu != nullptr) {
        bar = new wxMenuBar();
        for (const auto& p : main.menu->entries) {
            if (p.popup == nullptr) continue;
            auto* popup = new wxMenu();
            fill_menu(popup, *p.popup);
            bar->Append(popup, wxString::FromUTF8(p.text));
        }
    }
    // The frame lets go of the old bar without deleting it. The canvas
    // shrinks or grows: its size event follows.
    wxMenuBar* old = toolkit().frame->GetMenuBar();
    toolkit().frame->SetMenuBar(bar);
    delete old;
}

void menu_drawn(WsWindow&) {
    toolkit().frame->Layout();
}

void status_changed(WsWindow& main, int field) {
    if (toolkit().status != nullptr)
        toolkit().status->set(field, main.status[static_cast<std::size_t>(field)]);
}

// A pop-up whose entries changed shows them anew: its items go and come
// back as the record has them (the pop-ups within it with them).
void menu_changed(WsMenu& menu) {
    auto& menus = toolkit().menus;
    wxMenu* shown = nullptr;
    for (const auto& [m, record] : menus) {
        if (record == &menu) shown = m;
    }
    if (shown == nullptr) return;
    // Forget the wx menus that go with the items: every one within `shown`.
    std::vector<wxMenu*> going;
    const auto collect = [&going](wxMenu* m, const auto& self) -> void {
        for (wxMenuItem* i : m->GetMenuItems()) {
            if (wxMenu* sub = i->GetSubMenu()) {
                going.push_back(sub);
                self(sub, self);
            }
        }
    };
    collect(shown, collect);
    std::erase_if(menus, [&going, shown](const auto& p) {
        return p.first == shown || std::find(going.begin(), going.end(), p.first) != going.end();
    });
    while (shown->GetMenuItemCount() > 0) shown->Destroy(shown->FindItemByPosition(0));
    fill_menu(shown, menu);
}

void menu_checked(WsMenu& menu, const WsMenu::Entry& item) {
    for (const auto& [shown, record] : toolkit().menus) {
        if (record != &menu) continue;
        wxMenuItem* i = shown->FindItem(static_cast<int>(item.id));
        if (i != nullptr && i->IsCheckable()) i->Check(item.checked.value_or(false));
    }
}

// ---------------------------------------------------------------------------
// Window geometry

void min_size_set(WsWindow&, int width, int height) {
    MainFrame* f = toolkit().frame;
    f->SetMinSize(wxSize(width, height));
    const wxSize now = f->GetSize();
    if (now.x < width || now.y < height) {
        f->SetSize(wxSize(std::max(now.x, width), std::max(now.y, height)));
        toolkit().wanted_size = f->GetSize();
    }
}

bool get_placement(const WsWindow&, WindowPlacement& p) {
    const MainFrame* f = toolkit().frame;
    wxRect r = toolkit().normal_rect;
    if (r.IsEmpty()) r = f->GetRect();
    p = {r.x, r.y, r.width, r.height, f->IsMaximized()};
    return true;
}

void set_placement(WsWindow&, const WindowPlacement& p) {
    MainFrame* f = toolkit().frame;
    const wxSize least = f->GetMinSize();
    wxRect r(p.x, p.y, std::max(p.width, least.x), std::max(p.height, least.y));
    // A place on no screen (a display that has gone) comes back onto the
    // nearest one, whole where it fits.
    int display = wxDisplay::GetFromPoint(r.GetTopLeft());
    if (display == wxNOT_FOUND) display = wxDisplay::GetFromPoint(r.GetBottomRight());
    const wxRect screen =
        wxDisplay(static_cast<unsigned>(display == wxNOT_FOUND ? 0 : display)).GetClientArea();
    r.width = std::min(r.width, std::max(screen.width, least.x));
    r.height = std::min(r.height, std::max(screen.height, least.y));
    if (!screen.Contains(r.GetTopLeft()) || display == wxNOT_FOUND) {
        r.x = std::clamp(r.x, screen.x, std::max(screen.x, screen.GetRight() - r.width));
        r.y = std::clamp(r.y, screen.y, std::max(screen.y, screen.GetBottom() - r.height));
    }
    f->SetSize(r);
    toolkit().wanted_size = r.GetSize();
    toolkit().wanted_at = r.GetPosition();
    if (!f->IsShown()) toolkit().placed_before_show = r.GetPosition();
    toolkit().normal_rect = r;
    f->Maximize(p.maximized);
}

std::string get_layout(const WsWindow&) {
    return toolkit().frame->aui.SavePerspective().utf8_string();
}

// The arrangement comes from the text; what the program decides stays its
// own: which panels are shown, the drawing area in the centre, and the
// least size of each pane.
bool set_layout(WsWindow&, const std::string& layout) {
    wxAuiManager& aui = toolkit().frame->aui;
    const wxString before = aui.SavePerspective();
    const wxString text = wxString::FromUTF8(layout);
    if (!text.StartsWith("layout2|") || !aui.LoadPerspective(text, false)) {
        aui.LoadPerspective(before, false);
        return false;
    }
    aui.GetPane("map").CenterPane().Show();
    wxAuiPaneInfoArray& panes = aui.GetAllPanes();
    for (std::size_t i = 0; i < panes.GetCount(); ++i) {
        wxAuiPaneInfo& pane = panes.Item(i);
        const WsWindow* d = core::find_native(pane.window);
        if (d == nullptr || !is_docked(*d)) continue;
        const wxSize content = content_size(pane.window);
        pane.Show(d->visible).MinSize(dock_min_size(*d->tmpl, content)).CloseButton(true);
        if (pane.floating_size.x <= 0 || pane.floating_size.y <= 0)
            pane.FloatingSize(pane.window->ClientToWindowSize(content) + wxSize(8, 32));
    }
    aui.Update();
    return true;
}

DialogRect map_dialog_rect(const WsWindow& dialog, DialogRect r) {
    wxWindow* host = widget(dialog);
    const wxPoint p = to_pixels(host, r.x, r.y);
    const wxSize s = to_pixels(host, wxSize(r.cx, r.cy));
    const auto clip = [](int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); };
    return DialogRect{clip(p.x), clip(p.y), clip(s.x), clip(s.y)};
}

// A control moved by its dialog's procedure; a scrolled panel's area grows
// or shrinks to its controls.
void control_moved(WsWindow& control) {
    wxWindow* w = widget(control);
    wxWindow* host = widget(*control.parent);
    wxPoint at(control.moved_x, control.moved_y);
    auto* scrolled = dynamic_cast<PanelHost*>(host);
    if (scrolled != nullptr) at = scrolled->CalcScrolledPosition(at);
    w->SetSize(wxRect(at, wxSize(control.moved_width, control.moved_height)));
    if (scrolled == nullptr) return;
    wxSize area(0, 0);
    for (const WsWindow* c : control.parent->controls) {
        const wxRect r = content_rect(*c);
        area.x = std::max(area.x, r.GetRight() + 1);
        area.y = std::max(area.y, r.GetBottom() + 1);
    }
    const DialogRect margin = map_dialog_rect(*control.parent, DialogRect{0, 0, 7, 7});
    scrolled->set_content(area + wxSize(margin.cx, margin.cy));
}

struct ChooserTrace {
    bool save;
    bool shown;
};

void chooser_activation_changed(GObject* chooser, GParamSpec*, gpointer data) {
    auto& traced = *static_cast<ChooserTrace*>(data);
    gboolean active = FALSE;
    g_object_get(chooser, "is-active", &active, nullptr);
    ws_trace(active ? "active chooser" : "inactive chooser");
    if (active && !traced.shown) {
        traced.shown = true;
        ws_trace(traced.save ? "chooser-shown save" : "chooser-shown open");
    }
}

// The chooser took in what was typed or picked: an Enter from then on
// chooses it. (GTK passes over an Enter that comes before.)
void chooser_selection_changed(GObject*, gpointer chooser) {
    ws_trace("chooser-selected " +
             ws_trace_text(static_cast<wxFileDialog*>(chooser)->GetPath().utf8_string()));
}

// Whether a file name (its bytes as the file system has them) ends with
// the extension of the chooser's filter ("*.lto"), compared as the save
// command completes names, with letter case.
gboolean matches_extension(const GtkFileFilterInfo* info, gpointer extension) {
    if (info->filename == nullptr) return FALSE;
    const std::string_view name = info->filename;
    const std::string_view ext = static_cast<const char*>(extension);
    return name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext;
}

// wx's file chooser on GTK, with what wx would lose of file names that are
// not UTF-8 taken from GTK itself: the filter matches the name's bytes (a
// pattern matches GTK's display name, which for such a name is no longer
// the file's), the chooser opens in the folder as the file system names it,
// and the chosen path is the file system's own bytes.
bool choose_file(bool save, const FileDialogRequest& r, std::string& path) {
    const WsWindow* owner = core::alive(r.owner) ? r.owner : ws_main_window();
    const wxString wildcard =
        wxString::FromUTF8(r.filter_label) + "|" + wxString::FromUTF8(r.filter_pattern);
    long style = save ? wxFD_SAVE : wxFD_OPEN;
    if (save && r.overwrite_prompt) style |= wxFD_OVERWRITE_PROMPT;
    wxFileDialog chooser(owner != nullptr ? widget(*owner) : nullptr,
                         save ? wxString("Save As") : wxString("Open"),
                         from_utf8(r.initial_dir.c_str()), wxString(), wildcard, style);
    auto* gtk = GTK_FILE_CHOOSER(chooser.GetHandle());
    if (!r.initial_dir.empty()) gtk_file_chooser_set_current_folder(gtk, r.initial_dir.c_str());
    const std::string_view pattern = r.filter_pattern;
    if (pattern.starts_with("*.")) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, r.filter_label.c_str());
        gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_FILENAME, matches_extension,
                                   g_strdup(r.filter_pattern.c_str() + 1), g_free);
        GSList* old = gtk_file_chooser_list_filters(gtk);
        for (GSList* f = old; f != nullptr; f = f->next)
            gtk_file_chooser_remove_filter(gtk, GTK_FILE_FILTER(f->data));
        g_slist_free(old);
        gtk_file_chooser_add_filter(gtk, filter);
        gtk_file_chooser_set_filter(gtk, filter);
    }
    // The test trace: shown once it has the keyboard, so that a path typed
    // from then on is its own. GTK's chooser is no wx window: wx sends no
    // activation for it, and GTK tells it as its is-active property.
    ChooserTrace traced{save, false};
    if (ws_tracing()) {
        g_signal_connect(chooser.GetHandle(), "notify::is-active",
                         G_CALLBACK(chooser_activation_changed), &traced);
        g_signal_connect(chooser.GetHandle(), "selection-changed",
                         G_CALLBACK(chooser_selection_changed), &chooser);
    }
    bool chosen = chooser.ShowModal() == wxID_OK;
    // The handlers know `traced` and `chooser`, which go before GTK's
    // window may: no signal of its end reaches them.
    g_signal_handlers_disconnect_by_data(chooser.GetHandle(), &traced);
    g_signal_handlers_disconnect_by_data(chooser.GetHandle(), &chooser);
    if (chosen) {
        gchar* name = gtk_file_chooser_get_filename(gtk);
        path = name != nullptr ? std::string(name) : chooser.GetPath().utf8_string();
        g_free(name);
        chosen = !path.empty();
    }
    if (ws_tracing())
        ws_trace("chooser-closed " + (chosen ? ws_trace_text(path) : std::string("cancelled")));
    return chosen;
}

void quit_posted(int code) {
    if (toolkit().loop != nullptr) toolkit().loop->Exit(code);
}

} // namespace

const core::Backend& core::backend() {
    static const Backend hooks{
        .create_main = create_main,
        .build_dialog = build_dialog,
        .place_dialog = place_dialog,
        .show = show,
        .destroy = destroy,
        .text_changed = text_changed,
        .combo_reset = combo_reset,
        .combo_added = combo_added,
        .combo_selected = combo_selected,
        .edit_scrolled = edit_scrolled,
        .picture_set = picture_set,
        .row_width = row_width,
        .text_width = text_width,
        .focus_set = focus_set,
        .capture_changed = capture_changed,
        .menu_set = menu_set,
        .menu_drawn = menu_drawn,
        .status_changed = status_changed,
        .menu_checked = menu_checked,
        .menu_changed = menu_changed,
        .min_size_set = min_size_set,
        .get_placement = get_placement,
        .set_placement = set_placement,
        .get_layout = get_layout,
        .set_layout = set_layout,
        .map_dialog_rect = map_dialog_rect,
        .control_moved = control_moved,
        .choose_file = choose_file,
        .quit_posted = quit_posted,
        .focused = focused,
    };
    return hooks;
}

// ---------------------------------------------------------------------------
// winsys/winsys.h: what the core leaves to a backend

void ws_begin_paint(Window) {} // the paint event's wxPaintDC validates
void ws_end_paint(Window) {}

void ws_release_gl_context() {
    Toolkit& t = toolkit();
    t.gl_ready = false;
    t.on_window = false;
    Display* display = wxGetX11Display();
    if (t.context == nullptr || display == nullptr) return;
    glXMakeContextCurrent(display, None, None, nullptr);
    if (t.startup_surface != 0) glXDestroyPbuffer(display, t.startup_surface);
    t.startup_surface = 0;
    glXDestroyContext(display, t.context);
    t.context = nullptr;
}

void ws_swap_buffers() {
    Toolkit& t = toolkit();
    if (!t.gl_ready || !t.on_window || t.canvas == nullptr) return;
    t.canvas->SwapBuffers();
    if (ws_tracing()) {
        // The size the drawing area's X window has once the server has the
        // frame: GTK may move and size that window a little after wx gives
        // the area its new size, and a test reads the window.
        sync_with_x_server();
        ws_trace("frame " + size_text(drawn_size()));
    }
}

// wx gives the drawing area its new size, and reports it, as soon as the
// panes are laid out; GTK allocates the widget that size and resizes its
// window from the event loop, in the same pass in which it then draws the
// window, and until then a frame would still be drawn into the window's old
// size. The toolkit's events run here until the drawing area is painted at
// the size of the last size report, which calls `laid_out` (so the first
// frame comes before GTK draws the panels), or until that window has the
// size otherwise, or for at most LAYOUT_WAIT_MS; `laid_out` is called once
// in any case.
void ws_finish_layout(Window, void (*laid_out)()) {
    Toolkit& t = toolkit();
    t.on_laid_out = laid_out;
    if (t.gl_ready && t.canvas != nullptr && drawn_size() != wxSize()) {
        constexpr long LAYOUT_WAIT_MS = 2000;
        wxGUIEventLoop settle;
        wxEventLoopActivator active(&settle);
        const wxLongLong deadline = wxGetLocalTimeMillis() + LAYOUT_WAIT_MS;
        while (t.on_laid_out != nullptr && drawn_size() != reported_pixels(*t.canvas) &&
               !core::quit_code()) {
            const long left = (deadline - wxGetLocalTimeMillis()).ToLong();
            if (left <= 0) break;
            settle.DispatchTimeout(static_cast<unsigned long>(left));
        }
        t.pass_covered = false;
    }
    // Not painted at its final size (the size came without a paint, the
    // time is up, or there is no drawing area): the call is made now.
    laid_out_now();
}

float ws_drawing_scale() {
    const Canvas* c = toolkit().canvas;
    return c != nullptr ? static_cast<float>(c->scale()) : 1.0f;
}

// ---------------------------------------------------------------------------
// Message boxes

namespace {

// One open box: its window, and the answer once there is one. The record
// lives on the stack of the call that shows the box, the window as long as
// the toolkit keeps it; each lets go of the other when it goes.
struct OpenBox {
    wxDialog* window = nullptr;
    bool answered = false;
    bool yes = false;
};

void answer_box(OpenBox& box, bool yes) {
    box.answered = true;
    box.yes = yes;
    if (box.window != nullptr) box.window->Hide();
}

// Shows the box without disabling any other window, then runs the toolkit's
// events until it is answered: the main window and the panels keep working
// meanwhile, and what they do runs inside this call. The box stays above
// the main window, centred on it.
bool run_box(const char* text, const char* caption, bool question) {
    Toolkit& t = toolkit();
    const auto box = std::make_shared<OpenBox>();
    auto* dlg = new wxDialog(t.frame, wxID_ANY, from_utf8(caption), wxDefaultPosition,
                             wxDefaultSize, wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU);
    box->window = dlg;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const bool error = std::string_view(caption != nullptr ? caption : "") == "ERROR!";
    const wxArtID icon = error ? wxART_ERROR : question ? wxART_QUESTION : wxART_INFORMATION;
    row->Add(new wxStaticBitmap(dlg, wxID_ANY, wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX)),
             0, wxALL, 12);
    auto* label = new wxStaticText(dlg, wxID_ANY, wxString());
    label->SetLabelText(from_utf8(text));
    label->Wrap(480);
    row->Add(label, 1, wxALL | wxALIGN_CENTRE_VERTICAL, 12);
    sizer->Add(row, 1, wxEXPAND);
    sizer->Add(dlg->CreateStdDialogButtonSizer(question ? (wxYES | wxNO | wxNO_DEFAULT) : wxOK), 0,
               wxEXPAND | wxALL, 10);
    dlg->SetSizerAndFit(sizer);
    dlg->SetEscapeId(question ? wxID_NO : wxID_OK);
    dlg->Bind(wxEVT_BUTTON, [box](wxCommandEvent& e) { answer_box(*box, e.GetId() == wxID_YES); });
    dlg->Bind(wxEVT_CLOSE_WINDOW, [box](wxCloseEvent&) { answer_box(*box, false); });
    dlg->Bind(wxEVT_DESTROY, [box, dlg](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == dlg) {
            box->window = nullptr;
            if (!box->answered) answer_box(*box, false);
        }
        e.Skip();
    });
    const std::string traced_caption = ws_trace_text(caption != nullptr ? caption : "");
    trace_paints(dlg, "box " + traced_caption);
    bind_activation(dlg, "box " + traced_caption);
    dlg->CentreOnParent();
    dlg->Show();
    dlg->Raise();
    if (wxWindow* b = dlg->FindWindow(question ? wxID_NO : wxID_OK)) b->SetFocus();
    if (ws_tracing())
        ws_trace("box-shown " + traced_caption + " " + ws_trace_text(text != nullptr ? text : ""));

    t.boxes.push_back(box.get());
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        while (!box->answered) loop.Dispatch();
    }
    t.boxes.erase(std::find(t.boxes.begin(), t.boxes.end(), box.get()));
    if (box->window != nullptr) box->window->Destroy();
    // Its window is gone from the screen once the line is read.
    if (ws_tracing()) {
        sync_with_x_server();
        ws_trace("box-closed " + traced_caption + (!question ? " ok" : box->yes ? " yes" : " no"));
    }
    return box->yes;
}

} // namespace

void ws_message_box(const char* text, const char* caption) {
    run_box(text, caption, false);
}

bool ws_ask_yes_no(const char* text, const char* caption) {
    return run_box(text, caption, true);
}

void ws_close_message_boxes() {
    for (OpenBox* box : toolkit().boxes) answer_box(*box, false);
}

void ws_init_common_controls() {}

int ws_run_message_loop() {
    if (const std::optional<int> code = core::quit_code()) return *code;
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    Toolkit& t = toolkit();
    t.loop = &loop;
    // Start-up is over: a frame that has the keyboard already gets the
    // start-up focus now, one that gets it later on its activation.
    t.loop_started = true;
    if (t.frame != nullptr) {
        MainFrame* frame = t.frame;
        frame->CallAfter([frame] {
            if (!frame->IsActive()) return;
            restore_startup_focus(frame);
            if (ws_tracing()) ws_trace("active main");
        });
    }
    loop.Run();
    toolkit().loop = nullptr;
    return core::quit_code().value_or(0);
}

// ---------------------------------------------------------------------------
// What the display must have

namespace wx {

std::string display_problem() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland != nullptr && *wayland != '\0') return {}; // the toolkit's own check
        return "cannot open the display: DISPLAY is not set (start the viewer in a desktop "
               "session, or set DISPLAY)";
    }
    ::Display* display = XOpenDisplay(name);
    if (display == nullptr) return std::string("cannot open the display ") + name;
    int error_base = 0;
    int event_base = 0;
    const bool glx = glXQueryExtension(display, &error_base, &event_base) != 0;
    XCloseDisplay(display);
    if (!glx) return std::string("the display ") + name + " has no OpenGL (no GLX extension)";
    return {};
}

std::string gl_format_problem() {
    if (wxGLCanvas::IsDisplaySupported(GL_ATTRIBUTES)) return {};
    return "this display has no OpenGL drawing surface with double buffering and a 24-bit "
           "depth buffer";
}

} // namespace wx

} // namespace quorbel
