// UTF-8 texts of the program and the wide (UTF-16) texts of the Win32 calls,
// converted at the backend's boundary so that every text and path with
// non-ASCII letters reaches the window system as the program has it.
#pragma once

#include <string>
#include <string_view>

namespace quorbel::win32 {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

} // namespace quorbel::win32
