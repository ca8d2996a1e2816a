// The least a wxWidgets program with an OpenGL surface does before its
// first frame: a frame window with one wxGLCanvas (the viewer's attributes:
// RGBA, double-buffered, 24-bit depth) filling it, a context made current
// once the canvas is on screen, and one cleared frame presented, at the
// canvas's final size (the frame's first paint comes once the canvas fills
// it; later paints present nothing). startup.py measures the viewer's
// start against this program's.
#include <wx/glcanvas.h>
#include <wx/wx.h>

namespace {

const int ATTRIBUTES[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24, 0};

class Canvas : public wxGLCanvas {
  public:
    explicit Canvas(wxWindow* parent) : wxGLCanvas(parent, wxID_ANY, ATTRIBUTES), context_(this) {
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            if (presented_ || !IsShownOnScreen() || !SetCurrent(context_)) return;
            glClearColor(0.6275f, 0.6275f, 0.6275f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            SwapBuffers();
            presented_ = true;
        });
    }

  private:
    wxGLContext context_;
    bool presented_ = false;
};

class App : public wxApp {
  public:
    bool OnInit() override {
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "GL frame", wxDefaultPosition, wxSize(1024, 768));
        new Canvas(frame);
        frame->Show();
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(App);
