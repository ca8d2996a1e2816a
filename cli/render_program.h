// The render command runs in a program of its own, quorbel-cli-render,
// installed beside quorbel-cli: only it links the offscreen renderer (OSMesa
// and LLVM on Linux, a hidden WGL window on Windows), so every other command
// of quorbel-cli starts without loading any GL library. quorbel-cli hands
// `render` and its arguments over unchanged; the program's exit status,
// output and error lines are the command's own.
//
// Owns no state.
#pragma once

#include <span>
#include <string_view>

namespace quorbel::cli {

inline constexpr std::string_view RENDER_NAME = "render";
inline constexpr std::string_view RENDER_SUMMARY =
    "draws the map scene of the records offscreen and writes it as a PNG picture";

// The render program's file name, in the folder of the running executable.
#ifdef _WIN32
inline constexpr const char* RENDER_PROGRAM = "quorbel-cli-render.exe";
#else
inline constexpr const char* RENDER_PROGRAM = "quorbel-cli-render";
#endif

// Runs the render program with `render` and `args` and returns its exit
// status (on POSIX systems it takes this process's place). A program that
// cannot be started is an error line and EXIT_FAILED.
int run_render_program(std::span<const std::string_view> args);

} // namespace quorbel::cli
