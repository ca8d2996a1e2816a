// The wxWidgets window system: winsys/winsys.h on a wxFrame with a menu bar,
// a wxGLCanvas filling the centre and wxAUI panes for the docked panels.
// Every wx event the program uses becomes the message its procedures
// expect; the handlers only translate, call the procedure, and pass on what
// they do not consume.
//
// Owns every wx window, the one wxGLContext (made current once, on first
// show, for the whole run), the AUI manager and the message loop.
#include <GL/glx.h>

#include <wx/aui/aui.h>
#include <wx/evtloop.h>
#include <wx/glcanvas.h>
#include <wx/wx.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "winsys/winsys.h"

namespace quorbel {

struct WsWindow {
    enum class Kind { main, dialog, control } kind;
    wxWindow* widget = nullptr; // frame, pane panel or pop-up dialog, control
    WsWindow* parent = nullptr;
    bool destroyed = false;
    bool visible = false;
    WindowProc window_proc = nullptr;
    DialogProc dialog_proc = nullptr;
    const DialogTemplate* tmpl = nullptr;
    std::vector<WsWindow*> controls;
    ControlKind control_kind = ControlKind::static_text;
    int id = 0;
    DialogRect rect{}; // a control's rectangle in the template
    std::string text;  // an edit control's text as the program set it, "\r\n" kept
};

struct WsMenu {
    struct Entry {
        bool popup;
        unsigned id;
        WsMenu* sub;
        std::string text;
    };
    std::vector<Entry> entries;
};

namespace {

class MainFrame;
class Canvas;

struct Backend {
    std::vector<WindowClass> classes;
    std::vector<std::unique_ptr<WsWindow>> windows;
    std::vector<std::unique_ptr<WsMenu>> menus;
    WsWindow* main = nullptr;
    MainFrame* frame = nullptr;
    Canvas* canvas = nullptr;
    wxGLContext* context = nullptr;
    bool gl_ready = false; // the context is current and the first size went out
    wxGUIEventLoop* loop = nullptr;
    bool quit_posted = false;
    int quit_code = 0;
};

Backend& backend() {
    static Backend b;
    return b;
}

bool alive(const WsWindow* w) {
    return w != nullptr && !w->destroyed;
}

LResult deliver(WsWindow* w, unsigned message, WParam wparam, LParam lparam) {
    if (!alive(w)) return 0;
    if (w->kind == WsWindow::Kind::main && w->window_proc != nullptr)
        return w->window_proc(w, message, wparam, lparam);
    if (w->kind == WsWindow::Kind::dialog && w->dialog_proc != nullptr)
        return w->dialog_proc(w, message, wparam, lparam) ? 1 : 0;
    return 0;
}

wxString from_utf8(const char* text) {
    return wxString::FromUTF8(text != nullptr ? text : "");
}

std::int16_t clamp16(int v) {
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}

// ---------------------------------------------------------------------------
// The drawing surface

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
        // The second press of a double click already came as a press; the
        // double-click event itself carries nothing new.
        Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent& e) { e.Skip(); });
        Bind(wxEVT_RIGHT_DCLICK, [](wxMouseEvent& e) { e.Skip(); });
        // wx has already taken the capture away; nothing is left to release.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
        Bind(wxEVT_KEY_DOWN, [](wxKeyEvent& e) {
            deliver(backend().main, WM_KEYDOWN, static_cast<WParam>(e.GetKeyCode()), 0);
            e.Skip();
        });
        Bind(wxEVT_KEY_UP, [](wxKeyEvent& e) {
            deliver(backend().main, WM_KEYUP, static_cast<WParam>(e.GetKeyCode()), 0);
            e.Skip();
        });
    }

    void send_size() {
        const wxSize s = GetClientSize();
        deliver(backend().main, WM_SIZE, 0, make_lparam(s.x, s.y));
    }

  private:
    void on_paint(wxPaintEvent&) {
        wxPaintDC dc(this); // validates the damaged area
        if (backend().gl_ready) deliver(backend().main, WM_PAINT, 0, 0);
    }

    void on_size(wxSizeEvent& e) {
        if (backend().gl_ready) send_size();
        e.Skip();
    }

    void mouse(wxMouseEvent& e, unsigned message) {
        if (backend().gl_ready) {
            WParam flags = 0;
            if (e.LeftIsDown()) flags |= MK_LBUTTON;
            if (e.RightIsDown()) flags |= MK_RBUTTON;
            if (e.ShiftDown()) flags |= MK_SHIFT;
            if (e.ControlDown()) flags |= MK_CONTROL;
            const wxPoint p = e.GetPosition();
            deliver(backend().main, message, flags, make_lparam(clamp16(p.x), clamp16(p.y)));
        }
        e.Skip(); // focus handling and the rest stay the toolkit's
    }
};

// ---------------------------------------------------------------------------
// The main window

WsWindow* find_dialog(const wxWindow* widget) {
    for (auto& w : backend().windows) {
        if (w->kind == WsWindow::Kind::dialog && w->widget == widget && alive(w.get()))
            return w.get();
    }
    return nullptr;
}

class MainFrame : public wxFrame {
  public:
    MainFrame(const char* title, int width, int height)
        : wxFrame(nullptr, wxID_ANY, from_utf8(title), wxDefaultPosition, wxSize(width, height)) {
        aui.SetManagedWindow(this);
        Bind(wxEVT_MENU, [](wxCommandEvent& e) {
            deliver(backend().main, WM_COMMAND, make_wparam(static_cast<unsigned>(e.GetId()), 0),
                    0);
        });
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {
            // The default window procedure destroys the window on WM_CLOSE.
            deliver(backend().main, WM_CLOSE, 0, 0);
        });
        Bind(wxEVT_AUI_PANE_CLOSE, [](wxAuiManagerEvent& e) {
            // A pane's close box only asks; the panel's procedure hides it.
            e.Veto();
            if (WsWindow* d = find_dialog(e.GetPane()->window)) {
                deliver(d, WM_COMMAND, IDCANCEL, 0);
            }
        });
    }
    ~MainFrame() override { aui.UnInit(); }

    wxAuiManager aui;
};

// ---------------------------------------------------------------------------
// Controls from templates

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

wxWindow* make_control(wxWindow* parent, WsWindow* dialog, const ControlTemplate& ct) {
    const wxPoint pos = to_pixels(parent, ct.rect.x, ct.rect.y);
    wxSize size = to_pixels(parent, wxSize(ct.rect.cx, ct.rect.cy));
    const wxString text = from_utf8(ct.text);
    wxWindow* w = nullptr;
    switch (ct.kind) {
    case ControlKind::static_text: {
        auto* t = new wxStaticText(parent, ct.id, wxString(), pos, size, static_style(ct.style));
        t->SetLabelText(text);
        w = t;
        break;
    }
    case ControlKind::push_button: {
        auto* b = new wxButton(parent, ct.id, wxString(), pos, size);
        b->SetLabelText(text);
        const unsigned id = ct.id;
        b->Bind(wxEVT_BUTTON, [dialog, id](wxCommandEvent&) {
            deliver(dialog, WM_COMMAND, make_wparam(id, BN_CLICKED), 0);
        });
        if (ct.style & BS_DEFPUSHBUTTON) b->SetDefault();
        w = b;
        break;
    }
    case ControlKind::group_box:
        w = new wxStaticBox(parent, ct.id, text, pos, size);
        break;
    case ControlKind::combo_box: {
        // The template's height is the height of the list dropped down; the
        // closed control is as high as the toolkit makes it.
        auto* c = new wxChoice(parent, ct.id, pos, wxSize(size.x, -1));
        const unsigned id = ct.id;
        c->Bind(wxEVT_CHOICE, [dialog, id](wxCommandEvent&) {
            deliver(dialog, WM_COMMAND, make_wparam(id, CBN_SELCHANGE), 0);
        });
        size.y = c->GetBestSize().y;
        w = c;
        break;
    }
    case ControlKind::edit: {
        long s = wxTE_MULTILINE | wxTE_WORDWRAP;
        if (ct.style & ES_READONLY) s |= wxTE_READONLY;
        if (ct.style & WS_VSCROLL) s |= wxVSCROLL;
        s |= (ct.style & WS_BORDER) ? wxBORDER_SUNKEN : wxBORDER_NONE;
        w = new wxTextCtrl(parent, ct.id, text, pos, size, s);
        break;
    }
    case ControlKind::picture:
        w = new wxStaticBitmap(parent, ct.id, wxBitmap(), pos, size, wxBORDER_SUNKEN);
        break;
    }
    // Grow only where the toolkit cannot show the control smaller, so every
    // text stays readable.
    const wxSize least = w->GetMinSize().IsFullySpecified() ? w->GetMinSize() : w->GetBestSize();
    wxPoint at = pos;
    if (ct.kind == ControlKind::static_text || ct.kind == ControlKind::push_button) {
        size.y = std::max(size.y, least.y);
        const int width = std::max(size.x, least.x);
        // Centred text stays centred where the template put it.
        const bool centred = ct.kind == ControlKind::push_button || (ct.style & 0x3u) == SS_CENTER;
        if (centred) at.x = std::max(0, at.x - (width - size.x) / 2);
        size.x = width;
    }
    w->SetSize(wxRect(at, size));
    return w;
}

WsWindow* control_of(Window dialog, int id) {
    if (!alive(dialog)) return nullptr;
    for (WsWindow* c : dialog->controls) {
        if (c->id == id && alive(c)) return c;
    }
    return nullptr;
}

void set_control_text(WsWindow* c, const std::string& text) {
    c->text = text;
    if (auto* e = dynamic_cast<wxTextCtrl*>(c->widget)) {
        // GTK's text buffer breaks lines at "\n"; the program's text keeps
        // "\r\n", so the control gets the text with bare line feeds.
        std::string shown;
        shown.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            shown += text[i];
        }
        e->ChangeValue(wxString::FromUTF8(shown));
    } else if (auto* ctl = dynamic_cast<wxControl*>(c->widget)) {
        ctl->SetLabelText(wxString::FromUTF8(text));
    }
}

wxAuiPaneInfo pane_info(const DialogTemplate& t, wxWindow* panel, wxSize client) {
    wxAuiPaneInfo info;
    info.Name(wxString::Format("dialog%u", static_cast<unsigned>(t.id)))
        .Caption(from_utf8(t.caption))
        .CloseButton(true)
        .Floatable(true)
        .Movable(true)
        .BestSize(client)
        .FloatingSize(panel->ClientToWindowSize(client) + wxSize(8, 32))
        .Hide();
    // Docked, a panel keeps the whole depth its controls need: a column its
    // width, a strip its height.
    if (t.placement == DialogPlacement::dock_left) {
        info.MinSize(wxSize(client.x, -1));
    } else {
        info.MinSize(wxSize(-1, client.y));
    }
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
        info.Bottom().Layer(0);
        break;
    case DialogPlacement::popup_centred:
        break;
    }
    return info;
}

bool is_docked(const WsWindow* d) {
    return d->tmpl != nullptr && d->tmpl->placement != DialogPlacement::popup_centred;
}

bool encloses(const DialogRect& outer, const DialogRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + inner.cy <= outer.y + outer.cy;
}

// After a control grew (a combo box is as wide as its widest item in GTK):
// each group box widens to keep enclosing the controls the template puts
// inside it, and the dialog's client area widens to hold every control.
void fit_dialog(WsWindow* d) {
    wxWindow* host = d->widget;
    const int margin = to_pixels(host, wxSize(6, 6)).x;
    for (WsWindow* g : d->controls) {
        if (g->control_kind != ControlKind::group_box) continue;
        wxRect box = g->widget->GetRect();
        for (WsWindow* c : d->controls) {
            if (c == g || !encloses(g->rect, c->rect)) continue;
            box.width = std::max(box.width, c->widget->GetRect().GetRight() + margin - box.x);
        }
        if (box != g->widget->GetRect()) g->widget->SetSize(box);
    }
    wxSize client = host->GetClientSize();
    const wxSize before = client;
    for (WsWindow* c : d->controls) {
        const wxRect r = c->widget->GetRect();
        client.x = std::max(client.x, r.GetRight() + margin);
        client.y = std::max(client.y, r.GetBottom() + margin / 2);
    }
    if (client == before) return;
    host->SetClientSize(client);
    wxAuiManager& aui = backend().frame->aui;
    wxAuiPaneInfo& pane = aui.GetPane(host);
    if (!pane.IsOk()) return; // not docked yet: the pane takes the new size when added
    // A dock keeps the size it was first given; the pane is added again,
    // in the same place and state, so its dock takes the new size.
    wxAuiPaneInfo info = pane;
    info.BestSize(client);
    if (d->tmpl->placement == DialogPlacement::dock_left) {
        info.MinSize(wxSize(client.x, -1));
    } else {
        info.MinSize(wxSize(-1, client.y));
    }
    aui.DetachPane(host);
    aui.AddPane(host, info);
    aui.Update();
}

void bind_escape(wxWindow* w, WsWindow* dialog) {
    w->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE) {
            deliver(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        e.Skip();
    });
}

// Displayed rows of an edit control's text: each line takes one row at
// least and breaks after the last space that fits, or inside a word wider
// than a row, measured with the control's font.
int wrapped_rows(wxTextCtrl* e, const std::string& text) {
    int width = e->GetClientSize().x;
    if (width <= 0) width = e->GetSize().x;
    // The scroll bar and the text view's own margins take part of the width.
    width -= wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, e) + 8;
    width = std::max(width, 8);
    auto fits = [&](const wxString& s) { return e->GetTextExtent(s).x <= width; };
    int rows = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find("\r\n", start);
        wxString line = wxString::FromUTF8(
            text.substr(start, (end == std::string::npos ? text.size() : end) - start));
        while (true) {
            ++rows;
            if (fits(line)) break;
            std::size_t n = 1; // the longest prefix that fits, one character at least
            while (n < line.length() && fits(line.Left(n + 1))) ++n;
            std::size_t cut = n;
            const std::size_t space = line.Left(n + 1).rfind(' ');
            if (space != wxString::npos && space > 0) cut = space + 1;
            line = line.Mid(cut);
            if (line.empty()) break;
        }
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return rows;
}

} // namespace

// ---------------------------------------------------------------------------
// winsys/winsys.h

bool ws_register_class(const WindowClass& window_class) {
    for (const WindowClass& c : backend().classes) {
        if (std::string(c.name) == window_class.name) return false;
    }
    backend().classes.push_back(window_class);
    return true;
}

Window ws_create_main_window(const char* class_name, const char* title, std::uint32_t,
                             int outer_width, int outer_height) {
    Backend& b = backend();
    const WindowClass* cls = nullptr;
    for (const WindowClass& c : b.classes) {
        if (std::string(c.name) == class_name) cls = &c;
    }
    if (cls == nullptr || b.main != nullptr) return nullptr;
    auto w = std::make_unique<WsWindow>();
    w->kind = WsWindow::Kind::main;
    w->window_proc = cls->proc;
    b.frame = new MainFrame(title, outer_width, outer_height);
    b.canvas = new Canvas(b.frame);
    b.frame->aui.AddPane(b.canvas, wxAuiPaneInfo().Name("map").CenterPane());
    b.frame->aui.Update();
    b.context = new wxGLContext(b.canvas);
    w->widget = b.frame;
    b.main = w.get();
    b.windows.push_back(std::move(w));
    return b.main;
}

Window ws_main_window() {
    return alive(backend().main) ? backend().main : nullptr;
}

LResult ws_def_window_proc(Window window, unsigned message, WParam, LParam) {
    if (message == WM_CLOSE) ws_destroy_window(window);
    return 0;
}

void ws_begin_paint(Window) {} // the paint event's wxPaintDC validates
void ws_end_paint(Window) {}

void ws_release_gl_context() {
    Backend& b = backend();
    b.gl_ready = false;
    if (Display* d = glXGetCurrentDisplay()) glXMakeCurrent(d, None, nullptr);
    delete b.context;
    b.context = nullptr;
}

void ws_swap_buffers() {
    Backend& b = backend();
    if (b.gl_ready && b.canvas != nullptr) b.canvas->SwapBuffers();
}

Window ws_create_dialog(const DialogTemplate& tmpl, Window parent, DialogProc proc,
                        LParam init_param) {
    Backend& b = backend();
    if (!alive(parent) || b.frame == nullptr) return nullptr;
    auto d = std::make_unique<WsWindow>();
    WsWindow* dialog = d.get();
    dialog->kind = WsWindow::Kind::dialog;
    dialog->parent = parent;
    dialog->dialog_proc = proc;
    dialog->tmpl = &tmpl;
    b.windows.push_back(std::move(d));

    wxWindow* host = nullptr;
    if (tmpl.placement == DialogPlacement::popup_centred) {
        auto* dlg = new wxDialog(b.frame, wxID_ANY, from_utf8(tmpl.caption), wxDefaultPosition,
                                 wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        dlg->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent& e) {
            if (!e.CanVeto()) {
                e.Skip();
                return;
            }
            e.Veto();
            deliver(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        host = dlg;
    } else {
        host = new wxPanel(b.frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTAB_TRAVERSAL | wxBORDER_NONE);
    }
    dialog->widget = host;
    bind_escape(host, dialog);
    // The template's point size in the system's dialog face: dialog units
    // and every control follow it.
    if (tmpl.font_points > 0) {
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        font.SetPointSize(tmpl.font_points);
        host->SetFont(font);
    }

    wxSize client = to_pixels(host, wxSize(tmpl.rect.cx, tmpl.rect.cy));
    for (const ControlTemplate& ct : tmpl.controls) {
        auto c = std::make_unique<WsWindow>();
        c->kind = WsWindow::Kind::control;
        c->parent = dialog;
        c->control_kind = ct.kind;
        c->id = ct.id;
        c->rect = ct.rect;
        c->text = ct.text != nullptr ? ct.text : "";
        c->visible = true;
        c->widget = make_control(host, dialog, ct);
        // A control that had to grow still lies inside the client area.
        const wxRect r = c->widget->GetRect();
        client.x = std::max(client.x, r.GetRight() + 4);
        client.y = std::max(client.y, r.GetBottom() + 4);
        dialog->controls.push_back(c.get());
        b.windows.push_back(std::move(c));
    }
    host->SetClientSize(client);
    host->SetMinClientSize(wxSize(std::min(client.x, 160), std::min(client.y, 60)));

    // The procedure fills the controls before the dialog is laid out, so
    // the pane or pop-up is made at the size its filled controls need.
    deliver(dialog, WM_INITDIALOG, 0, init_param);
    if (!alive(dialog)) return nullptr;
    client = host->GetClientSize();
    if (is_docked(dialog)) {
        wxAuiPaneInfo info = pane_info(tmpl, host, client);
        if (dialog->visible) info.Show();
        b.frame->aui.AddPane(host, info);
        b.frame->aui.Update();
    } else {
        host->CentreOnParent();
        if (dialog->visible) host->Show();
    }
    if ((tmpl.style & WS_VISIBLE) && !dialog->visible) ws_show_window(dialog, SW_SHOW);
    return dialog;
}

void ws_show_window(Window window, int command) {
    Backend& b = backend();
    if (!alive(window)) return;
    const bool show = command != SW_HIDE;
    if (window == b.main) {
        if (!show || window->visible) return;
        window->visible = true;
        b.frame->Show();
        // The context can be made current once the canvas has its native
        // window; until then the toolkit's events are let through.
        wxGUIEventLoop startup;
        wxEventLoopActivator active(&startup);
        for (int i = 0; i < 500 && !b.canvas->IsShownOnScreen(); ++i) {
            startup.Yield();
            wxMilliSleep(2);
        }
        b.gl_ready = b.canvas->SetCurrent(*b.context);
        b.canvas->send_size();
        return;
    }
    if (window->kind == WsWindow::Kind::control) {
        window->widget->Show(show);
        window->visible = show;
        return;
    }
    if (window->visible == show) return;
    window->visible = show;
    if (is_docked(window)) {
        wxAuiPaneInfo& pane = b.frame->aui.GetPane(window->widget);
        if (!pane.IsOk()) return; // still being created: added in this state
        pane.Show(show);
        b.frame->aui.Update();
    } else {
        window->widget->Show(show);
    }
}

bool ws_is_window_visible(Window window) {
    return alive(window) && window->visible;
}

void ws_destroy_window(Window window) {
    Backend& b = backend();
    if (!alive(window)) return;
    if (window == b.main) {
        deliver(window, WM_DESTROY, 0, 0);
        for (auto& w : b.windows) w->destroyed = true; // the frame takes its children along
        if (b.canvas->HasCapture()) b.canvas->ReleaseMouse();
        b.frame->Destroy();
        return;
    }
    deliver(window, WM_DESTROY, 0, 0);
    window->destroyed = true;
    for (WsWindow* c : window->controls) c->destroyed = true;
    if (window->kind == WsWindow::Kind::dialog) {
        if (is_docked(window)) {
            b.frame->aui.DetachPane(window->widget);
            b.frame->aui.Update();
        }
        window->widget->Destroy();
    }
}

LResult ws_send_message(Window window, unsigned message, WParam wparam, LParam lparam) {
    return deliver(window, message, wparam, lparam);
}

Window ws_get_dlg_item(Window dialog, int id) {
    return control_of(dialog, id);
}

bool ws_set_dlg_item_text(Window dialog, int id, const char* text) {
    WsWindow* c = control_of(dialog, id);
    if (c == nullptr) return false;
    set_control_text(c, text != nullptr ? text : "");
    return true;
}

std::string ws_get_dlg_item_text(Window dialog, int id) {
    WsWindow* c = control_of(dialog, id);
    return c != nullptr ? c->text : std::string();
}

void ws_combo_reset(Window dialog, int id) {
    if (WsWindow* c = control_of(dialog, id)) {
        if (auto* ch = dynamic_cast<wxChoice*>(c->widget)) ch->Clear();
    }
}

int ws_combo_add(Window dialog, int id, const char* text) {
    WsWindow* c = control_of(dialog, id);
    auto* ch = c != nullptr ? dynamic_cast<wxChoice*>(c->widget) : nullptr;
    if (ch == nullptr) return -1;
    const int index = ch->Append(from_utf8(text));
    // GTK will not draw a combo narrower than its widest item: make room for
    // it rather than let it spill over the dialog's edge.
    ch->InvalidateBestSize();
    const int needed = ch->GetBestSize().x;
    if (needed > ch->GetSize().x) {
        ch->SetSize(needed, ch->GetSize().y);
        fit_dialog(dialog);
    }
    return index;
}

void ws_combo_set_selection(Window dialog, int id, int index) {
    if (WsWindow* c = control_of(dialog, id)) {
        if (auto* ch = dynamic_cast<wxChoice*>(c->widget)) {
            const bool valid = index >= 0 && index < static_cast<int>(ch->GetCount());
            ch->SetSelection(valid ? index : wxNOT_FOUND); // sends no event
        }
    }
}

int ws_combo_get_selection(Window dialog, int id) {
    if (WsWindow* c = control_of(dialog, id)) {
        if (auto* ch = dynamic_cast<wxChoice*>(c->widget)) return ch->GetSelection();
    }
    return -1;
}

int ws_combo_count(Window dialog, int id) {
    if (WsWindow* c = control_of(dialog, id)) {
        if (auto* ch = dynamic_cast<wxChoice*>(c->widget)) return static_cast<int>(ch->GetCount());
    }
    return 0;
}

int ws_edit_line_count(Window dialog, int id) {
    WsWindow* c = control_of(dialog, id);
    if (c == nullptr) return 0;
    auto* e = dynamic_cast<wxTextCtrl*>(c->widget);
    return e != nullptr ? wrapped_rows(e, c->text) : 0;
}

void ws_edit_line_scroll(Window dialog, int id, int, int lines) {
    WsWindow* c = control_of(dialog, id);
    if (c == nullptr) return;
    if (auto* e = dynamic_cast<wxTextCtrl*>(c->widget)) {
        if (lines > 0) {
            e->ShowPosition(e->GetLastPosition());
        } else if (lines < 0) {
            e->ShowPosition(0);
        }
    }
}

void ws_set_picture(Window dialog, int id, int width, int height,
                    std::span<const std::uint8_t> rgb) {
    WsWindow* c = control_of(dialog, id);
    if (c == nullptr || width <= 0 || height <= 0 ||
        rgb.size() < static_cast<std::size_t>(width) * height * 3)
        return;
    auto* sb = dynamic_cast<wxStaticBitmap*>(c->widget);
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

void ws_set_focus(Window window) {
    Backend& b = backend();
    if (!alive(window)) return;
    if (window == b.main) {
        b.canvas->SetFocus();
    } else {
        window->widget->SetFocus();
    }
}

Window ws_get_focus() {
    Backend& b = backend();
    wxWindow* f = wxWindow::FindFocus();
    if (f == nullptr) return nullptr;
    if (f == b.canvas) return b.main;
    for (auto& w : b.windows) {
        if (w->kind != WsWindow::Kind::main && w->widget == f && alive(w.get())) return w.get();
    }
    return nullptr;
}

void ws_set_capture(Window window) {
    Backend& b = backend();
    if (window != b.main || !alive(window)) return;
    if (!b.canvas->HasCapture()) b.canvas->CaptureMouse();
}

void ws_release_capture() {
    Backend& b = backend();
    if (b.canvas != nullptr && alive(b.main) && b.canvas->HasCapture()) b.canvas->ReleaseMouse();
}

Window ws_get_capture() {
    Backend& b = backend();
    return (alive(b.main) && b.canvas->HasCapture()) ? b.main : nullptr;
}

Menu ws_create_menu() {
    backend().menus.push_back(std::make_unique<WsMenu>());
    return backend().menus.back().get();
}

void ws_append_menu_item(Menu menu, unsigned id, const char* text) {
    if (menu != nullptr) menu->entries.push_back({false, id, nullptr, text});
}

void ws_append_menu_popup(Menu bar, Menu popup, const char* text) {
    if (bar != nullptr) bar->entries.push_back({true, 0, popup, text});
}

void ws_set_menu(Window window, Menu bar) {
    Backend& b = backend();
    if (window != b.main || !alive(window) || bar == nullptr) return;
    auto* menu_bar = new wxMenuBar();
    for (const auto& p : bar->entries) {
        if (!p.popup || p.sub == nullptr) continue;
        auto* popup = new wxMenu();
        for (const auto& item : p.sub->entries) {
            if (!item.popup)
                popup->Append(static_cast<int>(item.id), wxString::FromUTF8(item.text));
        }
        menu_bar->Append(popup, wxString::FromUTF8(p.text));
    }
    b.frame->SetMenuBar(menu_bar); // the canvas shrinks: its size event follows
}

void ws_draw_menu_bar(Window) {
    if (backend().frame != nullptr) backend().frame->Layout();
}

void ws_message_box(const char* text, const char* caption) {
    wxMessageDialog box(nullptr, from_utf8(text), from_utf8(caption), wxOK | wxCENTRE);
    box.ShowModal();
}

bool ws_ask_yes_no(const char* text, const char* caption) {
    wxMessageDialog box(nullptr, from_utf8(text), from_utf8(caption),
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE);
    return box.ShowModal() == wxID_YES;
}

namespace {
bool file_dialog(bool save, const FileDialogRequest& r, std::string& path) {
    Backend& b = backend();
    wxWindow* owner = alive(r.owner) ? r.owner->widget : nullptr;
    const wxString wildcard =
        wxString::FromUTF8(r.filter_label) + "|" + wxString::FromUTF8(r.filter_pattern);
    long style = save ? wxFD_SAVE : wxFD_OPEN;
    if (save && r.overwrite_prompt) style |= wxFD_OVERWRITE_PROMPT;
    wxFileDialog chooser(owner != nullptr ? owner : b.frame,
                         save ? wxString("Save As") : wxString("Open"),
                         wxString::FromUTF8(r.initial_dir), wxString(), wildcard, style);
    if (chooser.ShowModal() != wxID_OK) return false;
    path = chooser.GetPath().utf8_string();
    return !path.empty();
}
} // namespace

bool ws_get_open_file_name(const FileDialogRequest& request, std::string& path) {
    return file_dialog(false, request, path);
}

bool ws_get_save_file_name(const FileDialogRequest& request, std::string& path) {
    return file_dialog(true, request, path);
}

std::string ws_get_current_directory() {
    std::error_code ec;
    const auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

bool ws_set_current_directory(const std::string& path) {
    std::error_code ec;
    std::filesystem::current_path(path, ec);
    return !ec;
}

void ws_init_common_controls() {}

int ws_run_message_loop() {
    Backend& b = backend();
    if (b.quit_posted) return b.quit_code;
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    b.loop = &loop;
    loop.Run();
    b.loop = nullptr;
    return b.quit_code;
}

void ws_post_quit_message(int code) {
    Backend& b = backend();
    if (b.quit_posted) return;
    b.quit_posted = true;
    b.quit_code = code;
    if (b.loop != nullptr) b.loop->Exit(code);
}

} // namespace quorbel
