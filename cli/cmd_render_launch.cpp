// quorbel-cli render: handed to the render program (see render_program.h).
#include "cli/cli.h"
#include "cli/render_program.h"

namespace quorbel::cli {
namespace {

const Registrar render_command{{RENDER_NAME, RENDER_USAGE, RENDER_SUMMARY, run_render_program}};

} // namespace
} // namespace quorbel::cli
