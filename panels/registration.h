// Registration of the three panels with the shell's panel table
// (shell/panel_hooks.h), so that start-up creates them in their order and
// the Default Demographics and Default Question commands bring them in line
// with the filter.
//
// Owns no state; it writes the Demographics, Question and About slots of the
// shell's table. A static registrar runs register_panels when the program
// starts, provided this library is linked whole; tests that reset the table
// call it again.
#pragma once

namespace quorbel {

void register_panels();

} // namespace quorbel
