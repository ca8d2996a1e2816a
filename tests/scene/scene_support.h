// Shared helpers of the scene tests: a working folder set for a test, BMP
// files written byte by byte, the county table and record store saved
// and restored around a test, the log of the test window system, and an
// offscreen GL fixture that reads back real frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/offscreen.h"
#include "scene/view_state.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/tally.h"
#include "tests/support/test_files.h"
#include "winsys/winsys.h"

namespace quorbel::test {

// ---- Window system of the tests (scene_winsys.cpp)

struct MessageBoxCall {
    std::string text;
    std::string caption;
};
std::vector<MessageBoxCall>& message_boxes();
int& swap_count();
// What ws_get_covering_panels answers: none unless a test sets some.
std::vector<AreaRect>& covering_panels();

// ---- Files

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The header fields of a 24-bit (or 8-bit) BMP as written, so that a test
// can spoil any one of them.
struct BmpLayout {
    std::int32_t width = 4;
    std::int32_t height = 4;
    std::uint16_t bits_per_pixel = 24;
    std::uint32_t compression = 0;
    std::uint32_t pixel_offset = 54;
    std::uint32_t info_size = 40;
    char signature[2] = {'B', 'M'};
    // Colour of picture column x, row y counted from the bottom.
    std::function<Rgb(int x, int y)> pixel = [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
    };
};

// The file's bytes: header, filler up to pixel_offset, then bottom-up rows
// of blue, green, red padded to 4 bytes; with 8 bits per pixel, rows of one
// byte a pixel, the red of `pixel` (the index). Rows are written only for positive
// sizes of at most 6144 pixels wide and 4096 high.
std::vector<std::uint8_t> bmp_bytes(const BmpLayout& layout);
void write_bmp(const std::filesystem::path& path, const BmpLayout& layout);

// ---- Program state

// Saves county_table, district_table, record_store, the filter, the current
// question and view_state, and puts them back when the object goes.
class SavedState {
  public:
    SavedState();
    ~SavedState();
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

  private:
    struct Copy;
    std::unique_ptr<Copy> copy_;
};

// Moves every county row 1 to 254 to `x`, `y` with no highlight.
void park_counties(std::uint16_t x, std::uint16_t y);
// Replaces the record store with `n` records of county `row` (all answers 0).
void add_records(unsigned row, unsigned n);
void clear_records();

// ---- Offscreen frames

// An offscreen context of the given size with the projection set, in a
// temporary working folder holding data/fonts (and the data/maps and
// data/charts a test writes).
class SceneGl : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the context width x height and sets the projection for it.
    void resize(int width, int height);
    // Writes `layout` as the map picture of the working folder.
    void put_map(const BmpLayout& layout);
    // init_renderer with the county table and store as they are.
    void start_renderer();
    // Pixel at client position (x, y), y counted from the top.
    Rgb pixel(int x, int y) const;
    // Where a scene point lands in normalised device coordinates (-1 to 1,
    // y up), from the matrices OpenGL holds after a frame. False when the
    // point lies behind the eye.
    bool ndc_of(float x, float y, float z, double& nx, double& ny) const;
    // The pixel a scene point lands in, as client coordinates (y from the
    // top).
    bool client_position(float x, float y, float z, int& cx, int& cy) const;

    int width_ = 320;
    int height_ = 240;
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<WorkingDir> cwd_;
    std::unique_ptr<SavedState> saved_;
    OffscreenContext gl_;
};

} // namespace quorbel::test
