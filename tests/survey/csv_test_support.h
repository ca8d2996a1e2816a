// Survey lines built column by column, for the CSV tests; their folders,
// files and commands come from tests/support/test_files.h.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace quorbel::test {

// The 92 columns of one survey line, column c in cells[c - 1], every cell
// empty but the county, which is "UNKNOWN" (code 0, no message).
struct SurveyLine {
    std::vector<std::string> cells = std::vector<std::string>(92);
    SurveyLine() { cells[1] = "UNKNOWN"; }
    SurveyLine& set(int column, std::string text) {
        cells[static_cast<std::size_t>(column - 1)] = std::move(text);
        return *this;
    }
    std::string text() const {
        std::string out;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) out += ',';
            out += cells[i];
        }
        return out;
    }
};

// The findings an import wrote that name a line ("Error: didn't find
// county: ...", "Warning: line N ..."), without the note of wide lines and
// the lines of what the rules did to each column.
inline std::string line_findings(const std::string& printed) {
    std::string out;
    for (std::size_t at = 0; at < printed.size();) {
        const std::size_t end = printed.find('\n', at);
        const std::size_t next = end == std::string::npos ? printed.size() : end + 1;
        const std::string line = printed.substr(at, next - at);
        if (line.starts_with("Error: ") || line.starts_with("Warning: ")) out += line;
        at = next;
    }
    return out;
}

} // namespace quorbel::test
