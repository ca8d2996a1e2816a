#include "scene/chart.h"

#include "scene/data_path.h"
#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/image.h"
#include "scene/renderer.h"
#include "scene/view_state.h"
#include "tally/tally.h"

namespace quorbel {

namespace {

constexpr double OVERLAY_NEAR = -100.0;
constexpr double OVERLAY_FAR = 100.0;

void delete_chart_objects() {
    const GLuint texture = CHART_TEXTURE;
    glDeleteTextures(1, &texture);
    glDeleteLists(CHART_LIST, 1);
}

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
    image_free(texture);
}

} // namespace

std::string chart_path(unsigned question, unsigned chart) {
    return data_path("charts/q" + std::to_string(question) + "/c" + std::to_string(chart) + ".bmp");
}

void load_chart() {
    delete_chart_objects();
    if (view_state.display_mode != 0) {
        const std::string path = chart_path(current_question + 1u, view_state.display_mode);
        ImageBuffer picture{};
        if (read_bmp(path.c_str(), picture) != 0) {
            make_chart_objects(picture);
            image_free(picture);
        }
    }
    redraw_frame();
}

void draw_chart_overlay() {
    const ViewState& v = view_state;
    if (v.display_mode == 0) return;
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(static_cast<float>(v.chart_offset_x), static_cast<float>(v.chart_offset_y), 0.0f);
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
}

} // namespace quorbel
