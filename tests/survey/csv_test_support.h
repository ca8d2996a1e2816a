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

} // namespace quorbel::test
