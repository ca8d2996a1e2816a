/*
 * Draws a frame in a fixed order and decides when it reaches the window. redraw_frame draws and
 * presents at once or, under a hold, leaves a note that the outermost release_frames acts on;
 * read_frame draws and presents whether or not frames are held. set_projection stores the size
 * from which free_view_area finds the room for the legend and the chart.
 */
#include "scene/frame.h"

#include <algorithm>

#include "scene/chart.h"
#include "scene/gl.h"
#include "scene/legend.h"
#include "scene/marks.h"
#include "scene/renderer.h"
#include "scene/view_state.h"
#include "winsys/winsys.h"

namespace quorbel {

namespace {

// The three axis lines from the home point, one scene unit each.
struct AxisLine {
    float r, g, b;
    float dx, dy, dz;
};
constexpr AxisLine AXIS_LINES[] = {
    {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},
};

unsigned holds = 0;          // hold_frames not yet released
bool frame_due = false;      // a redraw was asked for while frames were held
std::uint64_t presented = 0; // frames presented

} // namespace

// Tries every pairing of candidate edges and keeps the largest rectangle that overlaps no panel.
// In an 800 x 600 area with a 200 x 600 panel at the left, the left edges are 0 and 200; 0 to 800
// overlaps, so 200 to 800 wins with 360000 pixels.
AreaRect largest_free_rect(int width, int height, std::span<const AreaRect> covering) {
    const AreaRect whole{0, 0, std::max(width, 0), std::max(height, 0)};
    // Each edge of the best rectangle is an edge of the area or of a panel.
    std::vector<int> lefts{0}, rights{whole.width}, tops{0}, bottoms{whole.height};
    for (const AreaRect& c : covering) {
        lefts.push_back(c.x + c.width);
        rights.push_back(c.x);
        tops.push_back(c.y + c.height);
        bottoms.push_back(c.y);
    }
    const auto overlaps = [&covering](int l, int t, int r, int b) {
        for (const AreaRect& c : covering) {
            // An empty panel covers nothing. The strict comparisons below let a rectangle touch a
            // panel's edge.
            if (c.width <= 0 || c.height <= 0) continue;
            if (l < c.x + c.width && c.x < r && t < c.y + c.height && c.y < b) return true;
        }
        return false;
    };
    AreaRect best{0, 0, 0, 0};
    long long best_area = 0;
    for (int l : lefts) {
        for (int r : rights) {
            if (l < 0 || r > whole.width || r <= l) continue;
            for (int t : tops) {
                for (int b : bottoms) {
                    if (t < 0 || b > whole.height || b <= t) continue;
                    const long long a = static_cast<long long>(r - l) * (b - t);
                    // The cheap area test comes first and spares most overlap tests; on a tie the
                    // first rectangle found stays.
                    if (a <= best_area || overlaps(l, t, r, b)) continue;
                    best = {l, t, r - l, b - t};
                    best_area = a;
                }
            }
        }
    }
    return best_area > 0 ? best : whole;
}

AreaRect free_view_area() {
    const std::vector<AreaRect> covering = ws_get_covering_panels();
    return largest_free_rect(view_state.window_width, view_state.window_height, covering);
}

void draw_frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const ViewState& v = view_state;
    // OpenGL applies these to a vertex from the last call to the first: stretch, move the target
    // to the origin, yaw, pitch, back away. So view_target.z counts in stretched heights, and the
    // axis lines, drawn under the same matrix, have their upward line stretched too.
    glTranslatef(0.0f, 0.0f, -v.zoom_distance);
    glRotatef(-v.pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(-v.yaw, 0.0f, 0.0f, 1.0f);
    glTranslatef(-v.view_target.x, -v.view_target.y, -v.view_target.z);
    glScalef(1.0f, 1.0f, HEIGHT_STRETCH);

    draw_scene_lists();
    draw_marks();

    const Vec3& o = v.axis_origin;
    glBegin(GL_LINES);
    for (const AxisLine& a : AXIS_LINES) {
        glColor3f(a.r, a.g, a.b);
        glVertex3f(o.x, o.y, o.z);
        glVertex3f(o.x + a.dx, o.y + a.dy, o.z + a.dz);
    }
    glEnd();

    // Where no panel covers them.
    const AreaRect free = free_view_area();
    // The legend measures its scale bar with the camera matrix set above, so it has to come after
    // the camera calls.
    draw_height_legend(v.window_width, v.window_height, free);
    draw_chart_overlay(free);
}

void draw_scene_lists() {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, MAP_TEXTURE);
    glCallList(MAP_LIST);
    glBindTexture(GL_TEXTURE_2D, COLUMN_TEXTURE);
    glCallList(SIDES_LIST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

void present_frame() {
    ws_swap_buffers();
    ++presented;
}

bool read_frame(std::vector<std::uint8_t>& rgb, int& width, int& height) {
    rgb.clear();
    width = view_state.window_width;
    height = view_state.window_height;
    if (width <= 0 || height <= 0) return false;
    draw_frame();
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // Rows are packed without padding, as `rgb` is sized: at the default alignment of 4, a row 5
    // pixels wide would take 16 bytes instead of 15 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // Presented only after the read, because a swap leaves the back buffer's content undefined.
    present_frame();
    return true;
}

void redraw_frame() {
    if (holds > 0) {
        frame_due = true;
        return;
    }
    draw_frame();
    present_frame();
}

void hold_frames() {
    // Only the outermost hold clears the note; an inner one would lose a redraw already asked for.
    if (holds++ == 0) frame_due = false;
}

void release_frames() {
    // A release without a hold does nothing. The count must be 0 before redraw_frame runs, or it
    // would only note the frame again.
    if (holds == 0 || --holds > 0) return;
    const bool due = frame_due;
    frame_due = false;
    if (due) redraw_frame();
}

bool frames_held() {
    return holds > 0;
}

void drop_frame_hold() {
    holds = 0;
    frame_due = false;
}

std::uint64_t frames_presented() {
    return presented;
}

void set_projection(std::uint32_t size) {
    const auto width = static_cast<std::int16_t>(size & 0xFFFFu);
    const auto height = static_cast<std::int16_t>(size >> 16);
    // A minimised window reports 0 x 0: there is no aspect to keep, so the
    // last projection stays until a real size arrives.
    if (width <= 0 || height <= 0) return;
    // Stored before the chart is told of the change, since the free area is worked out from these
    // two.
    view_state.window_width = width;
    view_state.window_height = height;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // The vertical extent is fixed and the sides follow the aspect: 800 x 600 gives -1.33 to 1.33,
    // so a wider window shows more at the sides.
    glFrustum(-aspect, aspect, -1.0, 1.0, FRUSTUM_NEAR, FRUSTUM_FAR);
    // A drawn chart follows the area's size; any chart stays in view.
    chart_area_changed();
}

} // namespace quorbel
