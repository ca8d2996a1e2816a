// The arguments of quorbel-cli render: the record file, the picture to
// write and the options that set the selection and the view, each checked
// against the ranges the viewer keeps. Apart from the command itself so the
// parsing can be tested and fuzzed without a renderer, and so quorbel-cli
// shows its usage line without one.
//
// Owns no state.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "scene/scene.h"
#include "scene/shading.h"
#include "scene/view_state.h"
#include "tally/tally.h"

namespace quorbel::cli {

inline constexpr int DEFAULT_WIDTH = 1024;
inline constexpr int DEFAULT_HEIGHT = 768;
// The zoom, pitch and yaw take the camera controller's limits
// (view/camera.h).
// A view target this far off the map shows nothing of it.
inline constexpr float MAX_TARGET = 1.0e6f;
inline constexpr unsigned LAST_CHART = 3;

struct RenderOptions {
    std::string in_path;
    std::string out_path;
    SelectionFilter filter{};
    AnswerGroups groups;      // the --where fields with several codes
    std::vector<Field> where; // the --where fields, in order
    int width = DEFAULT_WIDTH;
    int height = DEFAULT_HEIGHT;
    ViewState view = START_VIEW_STATE;
    std::optional<unsigned> pick_row;
    HeightMode heights = HeightMode::count;
    ShadeMode shade = ShadeMode::districts;
    std::optional<unsigned> question;
    std::optional<unsigned> chart;
    ThresholdOptions thresholds;
};

// The table of render's arguments.
extern const CommandSyntax<RenderOptions> RENDER_SYNTAX;

// Parses the arguments after "render"; an error text, or nothing when every
// argument is sound.
std::optional<std::string> parse_render_options(std::span<const std::string_view> args,
                                                RenderOptions& options);

} // namespace quorbel::cli
