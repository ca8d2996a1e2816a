// quorbel-cli render: handed to the render program (see render_program.h),
// which reads the arguments; the usage line is made here from the same
// table.
#include "cli/cli.h"
#include "cli/render_options.h"
#include "cli/render_program.h"

namespace quorbel::cli {
namespace {

const Registrar render_command{command_of(RENDER_SYNTAX, RENDER_SUMMARY, run_render_program)};

} // namespace
} // namespace quorbel::cli
