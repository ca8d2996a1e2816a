#include "scene/chart.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "os/os_file.h"
#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/gl_check.h"
#include "scene/marks.h"
#include "scene/picture/chart_picture.h"
#include "scene/picture/data_path.h"
#include "scene/picture/image.h"
#include "scene/renderer.h"
#include "scene/view_state.h"
#include "tally/groups.h"
#include "tally/tally.h"
#include "winsys/winsys.h"

namespace quorbel {

namespace {

constexpr double OVERLAY_NEAR = -100.0;
constexpr double OVERLAY_FAR = 100.0;

void delete_chart_objects() {
    const GLuint texture = CHART_TEXTURE;
    glDeleteTextures(1, &texture);
    glDeleteLists(CHART_LIST, 1);
}

ChartSource source = ChartSource::none;
// The shown picture's size in window pixels, and the frame a drawn one was
// laid out in.
int shown_width = 0, shown_height = 0;
ChartFrame drawn_frame{};

// Texture and list for a chart picture; the quad has the picture's own size
// in window pixels, whatever size its resampled texture has.
void make_chart_objects(const ImageBuffer& picture) {
    ImageBuffer texture{};
    resample_pow2(picture, texture);
    if (texture.pixels == nullptr) return;
    glBindTexture(GL_TEXTURE_2D, CHART_TEXTURE);
    upload_rgb_texture(texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    glNewList(CHART_LIST, GL_COMPILE);
    glColor4f(1.0f, 1.0f, 1.0f, CHART_OPACITY);
    glBegin(GL_QUADS);
    glTexCoord2i(0, 0);
    glVertex2i(0, 0);
    glTexCoord2i(1, 0);
    glVertex2i(picture.width, 0);
    glTexCoord2i(1, 1);
    glVertex2i(picture.width, picture.height);
    glTexCoord2i(0, 1);
    glVertex2i(0, picture.height);
    glEnd();
    glEndList();
    shown_width = picture.width;
    shown_height = picture.height;
    gl_succeeded("load_chart", "the chart of " + std::to_string(picture.width) + " x " +
                                   std::to_string(picture.height) + " pixels");
}

// True when nothing is at `path`, as opposed to a file that is there but
// cannot be opened or is no regular file. The open does not block, so a
// FIFO in the pictures' place cannot hang the viewer.
bool nothing_at(const std::string& path) {
    const InputFile in = os_open_input(path);
    return !in.file && (in.cause == ENOENT || in.cause == ENOTDIR);
}

// The chart drawn from the records and the selection into the chart
// objects, at the size the drawing area gives it; false with `error` set
// when it cannot be drawn.
bool make_drawn_chart(std::string* error) {
    ImageBuffer picture{};
    const ChartFrame frame = viewer_chart_frame();
    if (!draw_chart(current_question, view_state.display_mode, selection_filter, selection_groups,
                    picture, error, frame)) {
        return false;
    }
    make_chart_objects(picture);
    drawn_frame = frame;
    return true;
}

bool same_frame(const ChartFrame& a, const ChartFrame& b) {
    return a.width == b.width && a.height == b.height && a.max_height == b.max_height &&
           a.scale == b.scale;
}

} // namespace

ChartSource chart_source() {
    return source;
}

ChartFrame viewer_chart_frame() {
    const AreaRect free = free_view_area();
    return chart_frame_for(free.width, free.height, drawing_scale);
}

namespace {

// How far below the free part's bottom the chart's place starts: a chart
// taller than the free part (a docked panel under the drawing area leaves
// little height) goes down by what it has too much, so that its title, at
// its top, stays in view and its foot goes out of sight instead.
int chart_drop(const AreaRect& free) {
    return std::max(0, shown_height - free.height);
}

// Where the chart lies in the free part `free`: the offsets count from its
// bottom-left corner, drawing coordinates from the bottom of the window and
// the free part's from its top.
ChartPlace place_in(const AreaRect& free) {
    const int bottom = view_state.window_height - (free.y + free.height) - chart_drop(free);
    return ChartPlace{free.x + view_state.chart_offset_x, bottom + view_state.chart_offset_y,
                      shown_width, shown_height};
}

} // namespace

std::optional<ChartPlace> chart_place(const AreaRect& free) {
    if (view_state.display_mode == 0 || source == ChartSource::none) return std::nullopt;
    return place_in(free);
}

std::optional<ChartPlace> chart_place() {
    return chart_place(free_view_area());
}

void keep_in_view(std::int32_t& offset, int size, int area) {
    if (size <= 0 || area <= 0) return;
    // At least half of the picture's side inside the area (or all of the
    // area, when it is narrower than that half).
    const int keep = std::min((size + 1) / 2, area);
    offset = std::clamp(offset, keep - size, area - keep);
}

void keep_chart_in_view() {
    if (!chart_place()) return;
    const AreaRect free = free_view_area();
    keep_in_view(view_state.chart_offset_x, shown_width, free.width);
    // Kept from where the chart's place starts.
    const int drop = chart_drop(free);
    std::int32_t from_drop = view_state.chart_offset_y - drop;
    keep_in_view(from_drop, shown_height, free.height);
    view_state.chart_offset_y = from_drop + drop;
}

void chart_area_changed() {
    if (view_state.display_mode != 0 && source == ChartSource::drawn &&
        !same_frame(drawn_frame, viewer_chart_frame())) {
        redraw_chart();
    }
    keep_chart_in_view();
}

std::string chart_path(unsigned question, unsigned chart) {
    return data_path("charts/q" + std::to_string(question) + "/c" + std::to_string(chart) + ".bmp");
}

void load_chart() {
    select_chart();
    redraw_frame();
}

void select_chart() {
    delete_chart_objects();
    source = ChartSource::none;
    shown_width = shown_height = 0;
    if (view_state.display_mode != 0) {
        const std::string path = chart_path(current_question + 1u, view_state.display_mode);
        if (!nothing_at(path)) {
            ImageBuffer picture{};
            BmpError error = BmpError::none;
            if (read_bmp(path.c_str(), picture, &error) != 0) {
                make_chart_objects(picture);
                source = ChartSource::supplied;
            } else {
                ws_warning(("chart picture " + path + " not shown: " + bmp_error_text(error) +
                            "; drawing the chart")
                               .c_str());
            }
        }
        std::string error;
        if (source == ChartSource::none) {
            if (make_drawn_chart(&error)) {
                source = ChartSource::drawn;
            } else {
                ws_message_box(("load_chart() - " + error + "!").c_str(), "ERROR!");
            }
        }
        keep_chart_in_view();
    }
    if (ws_tracing()) {
        constexpr const char* SOURCES[] = {"none", "supplied", "drawn"};
        ws_trace("chart " + std::to_string(view_state.display_mode) + " " +
                 SOURCES[static_cast<int>(source)]);
    }
}

void redraw_chart() {
    if (view_state.display_mode == 0 || source != ChartSource::drawn) return;
    delete_chart_objects();
    // The fonts loaded for the first drawing stay loaded, so this fails
    // only for want of memory; the chart is then gone, as after a failed
    // load.
    if (!make_drawn_chart(nullptr)) source = ChartSource::none;
    keep_chart_in_view();
}

void draw_chart_overlay(const AreaRect& free) {
    const ViewState& v = view_state;
    if (v.display_mode == 0) return;
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    glLoadIdentity();
    const ChartPlace place = place_in(free);
    glTranslatef(static_cast<float>(place.x), static_cast<float>(place.y), 0.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, v.window_width, 0.0, v.window_height, OVERLAY_NEAR, OVERLAY_FAR);
    glBindTexture(GL_TEXTURE_2D, CHART_TEXTURE);
    glCallList(CHART_LIST);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void release_gl_objects() {
    const GLuint textures[] = {MAP_TEXTURE, COLUMN_TEXTURE, CHART_TEXTURE};
    glDeleteTextures(3, textures);
    glDeleteLists(CHART_LIST, 1);
    glDeleteLists(MAP_LIST, 1);
    glDeleteLists(SIDES_LIST, 1);
    source = ChartSource::none;
    forget_map_texture();
    release_mark_objects();
}

void forget_chart() {
    source = ChartSource::none;
    shown_width = shown_height = 0;
    drawn_frame = {};
}

} // namespace quorbel
