// The headless edit control's wrap model, which the Info panel's line limit
// is tested against.
#include <gtest/gtest.h>

#include "tests/support/headless.h"

namespace quorbel {
namespace {

// Here columns is the row width in characters, and rows is the count expected for the whole text,
// not for one line.
struct WrapCase {
    const char* what;
    const char* text;
    int columns;
    int rows;
};

// Twelve letters at five columns fill rows of 5, 5 and 2. In "aaaa bbbb cccc" at nine columns the
// first two words fill a row exactly, and the space after them takes no row of its own.
TEST(ReportWrapModel, CountsDisplayedRows) {
    const WrapCase cases[] = {
        {"an empty control shows one empty line", "", 10, 1},
        {"a short line", "abc", 10, 1},
        {"the empty line after a final break counts", "abc\r\n", 10, 2},
        {"empty lines count", "\r\n\r\n", 10, 3},
        {"exactly full", "abcdefghij", 10, 1},
        {"breaks after the last space that fits", "aaaa bbbb cccc", 9, 2},
        {"a space just past the row ends the row", "aaaaaaaaa bbb", 9, 2},
        {"a word wider than a row breaks inside", "abcdefghijkl", 5, 3},
        {"each line wraps on its own", "aaaa bbbb\r\ncc", 5, 3},
        {"a bare line feed is no line break", "ab\ncd", 10, 1},
    };
    for (const WrapCase& c : cases) {
        EXPECT_EQ(headless::wrapped_line_count(c.text, c.columns), c.rows) << c.what;
    }
}

} // namespace
} // namespace quorbel
