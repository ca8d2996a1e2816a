// Helpers shared by the CSV tests: a scratch folder per test, whole-file
// reads and writes, and survey lines built column by column.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorbel::csv_test {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("quorbel-csv-" + std::to_string(::getpid()) + "-" +
                                            info->test_suite_name() + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    const fs::path& dir() const { return dir_; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        return names;
    }

  private:
    fs::path dir_;
};

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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

// Splits a text at every `sep`, keeping empty pieces.
inline std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == sep) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

} // namespace quorbel::csv_test
