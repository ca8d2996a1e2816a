// Chart overlay: the current question's chart picture laid over the view,
// 85% opaque, at its own size in window pixels, shifted by the chart offsets.
//
// Owns the OpenGL objects CHART_TEXTURE and CHART_LIST (replaced at every
// load_chart), and release_gl_objects, which deletes all of the renderer's
// objects at quit.
#pragma once

#include <string>

namespace quorbel {

// Opacity of the chart over the scene.
inline constexpr float CHART_OPACITY = 0.85f;

// The chart file for a question number (1 to 58) and chart number (1 to 3):
// data/charts/q<question>/c<chart>.bmp below the working directory, else in
// the installed data folder (scene/data_path.h).
std::string chart_path(unsigned question, unsigned chart);

// Deletes the chart objects; when display_mode is 1 to 3 loads that chart of
// question current_question + 1 (a missing or bad file leaves no chart and
// shows no message). Then draws and presents a frame.
void load_chart();

// The last step of every frame: draws the chart on top when display_mode is
// not 0, restoring both matrices and leaving the model-view matrix selected.
void draw_chart_overlay();

// Deletes textures 10, 11, 12 and lists 12, 10, 11, at quit.
void release_gl_objects();

} // namespace quorbel
