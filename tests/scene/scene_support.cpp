/*
 * Builds the inputs of the scene tests and turns rendered frames back into numbers they can
 * compare. SetUp saves the program's global tables, enters a temporary folder and resets the logs
 * before it creates the GL context, and TearDown undoes the folder and the tables. A test then
 * writes a map, adjusts the shared state and starts the renderer. To check a frame,
 * client_position projects a scene point through the matrices and viewport OpenGL holds at that
 * moment, and pixel reads the colour found there.
 */
#include "tests/scene/scene_support.h"

#include <cmath>
#include <cstring>

#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/renderer.h"

namespace quorbel::test {

// The log lives in a function-local static, built at first use, and the reference lets tests clear
// it as well as read it. It outlasts a test, so SetUp empties it.
std::vector<MessageBoxCall>& message_boxes() {
    static std::vector<MessageBoxCall> log;
    return log;
}

int& swap_count() {
    static int n = 0;
    return n;
}

std::vector<AreaRect>& covering_panels() {
    static std::vector<AreaRect> panels;
    return panels;
}

namespace {
// Low byte first, as BMP stores numbers: 258 becomes 2, 1.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
} // namespace

std::vector<std::uint8_t> bmp_bytes(const BmpLayout& layout) {
    // Sizes outside these bounds still go into the header but get no rows, so a test can claim a
    // huge or negative size without the buffer growing to match.
    const bool rows =
        layout.width > 0 && layout.height > 0 && layout.width <= 6144 && layout.height <= 4096;
    const std::size_t pixel_size = layout.bits_per_pixel == 8 ? 1 : 3;
    // Rounds up to a multiple of 4: 5 pixels of 3 bytes are 15, stored as 16.
    const std::size_t row_bytes =
        rows ? (static_cast<std::size_t>(layout.width) * pixel_size + 3) / 4 * 4 : 0;
    // At least 54 bytes, so the header writes below stay inside the buffer even when a test sets a
    // smaller pixel_offset. The header still carries the offset as given.
    const std::size_t start = std::max<std::size_t>(54, layout.pixel_offset);
    std::vector<std::uint8_t> b(start + (rows ? row_bytes * layout.height : 0), 0);
    b[0] = static_cast<std::uint8_t>(layout.signature[0]);
    b[1] = static_cast<std::uint8_t>(layout.signature[1]);
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, layout.pixel_offset);
    put32(b, 14, layout.info_size);
    put32(b, 18, static_cast<std::uint32_t>(layout.width));
    put32(b, 22, static_cast<std::uint32_t>(layout.height));
    put16(b, 26, 1);
    put16(b, 28, layout.bits_per_pixel);
    put32(b, 30, layout.compression);
    put32(b, 34, static_cast<std::uint32_t>(rows ? row_bytes * layout.height : 0));
    for (int y = 0; rows && y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            const Rgb c = layout.pixel(x, y);
            const std::size_t at = start + y * row_bytes + x * pixel_size;
            if (pixel_size == 1) {
                b[at] = c.r;
                continue;
            }
            b[at] = c.b;
            b[at + 1] = c.g;
            b[at + 2] = c.r;
        }
    }
    return b;
}

void write_bmp(const std::filesystem::path& path, const BmpLayout& layout) {
    write_file(path, bmp_bytes(layout));
}

struct SavedState::Copy {
    CountyEntry counties[COUNTY_ROWS];
    DistrictEntry districts[DISTRICT_ROWS];
    RecordStore store;
    SelectionFilter filter;
    std::uint8_t question;
    ViewState view;
};

SavedState::SavedState() : copy_(std::make_unique<Copy>()) {
    std::memcpy(copy_->counties, county_table, sizeof county_table);
    std::memcpy(copy_->districts, district_table, sizeof district_table);
    std::memcpy(&copy_->store, &record_store, sizeof record_store);
    copy_->filter = selection_filter;
    copy_->question = current_question;
    copy_->view = view_state;
}

// Copies back whole tables, so rows a test never touched are rewritten too.
SavedState::~SavedState() {
    std::memcpy(county_table, copy_->counties, sizeof county_table);
    std::memcpy(district_table, copy_->districts, sizeof district_table);
    std::memcpy(&record_store, &copy_->store, sizeof record_store);
    selection_filter = copy_->filter;
    current_question = copy_->question;
    view_state = copy_->view;
}

void park_counties(std::uint16_t x, std::uint16_t y) {
    for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        county_table[row].map_x = x;
        county_table[row].map_y = y;
        county_table[row].highlighted = 0;
    }
}

void clear_records() {
    record_store.record_count = 0;
}

// Appends after the records already stored; call clear_records first to have exactly n.
void add_records(unsigned row, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        RespondentRecord& r = record_store.records[record_store.record_count++];
        r = RespondentRecord{};
        store_field(r, Field::Q67, row);
    }
}

void SceneGl::SetUp() {
    // Taken before anything below changes the globals, so the destructor brings back the values
    // from before the test.
    saved_ = std::make_unique<SavedState>();
    dir_ = std::make_unique<TempDir>();
    cwd_ = std::make_unique<WorkingDir>(dir_->path());
    link_fonts(dir_->path());
    message_boxes().clear();
    swap_count() = 0;
    covering_panels().clear();
    selection_filter = SelectionFilter{};
    view_state = START_VIEW_STATE;
    clear_records();
    std::string error;
    ASSERT_TRUE(gl_.create(width_, height_, &error)) << error;
    // Needs the context created above, since it sets GL state.
    set_projection(
        pack_size(static_cast<std::int16_t>(width_), static_cast<std::int16_t>(height_)));
}

void SceneGl::TearDown() {
    // Goes before dir_, whose path it was built on.
    cwd_.reset();
    dir_.reset();
    saved_.reset();
}

void SceneGl::resize(int width, int height) {
    std::string error;
    ASSERT_TRUE(gl_.resize(width, height, &error)) << error;
    // Updated only once the context has its new size; client_position uses height_ to flip y.
    width_ = width;
    height_ = height;
    set_projection(pack_size(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)));
}

void SceneGl::put_map(const BmpLayout& layout) {
    write_bmp(dir_->path() / "data/maps/lotto_dist.bmp", layout);
}

void SceneGl::start_renderer() {
    init_renderer();
    // Waits until the drawing is complete before a test reads pixels.
    glFinish();
}

Rgb SceneGl::pixel(int x, int y) const {
    const std::uint32_t p = gl_.pixel_from_top(x, y);
    // Red is the top byte of the packed value; the lowest byte is dropped.
    return Rgb{static_cast<std::uint8_t>(p >> 24), static_cast<std::uint8_t>(p >> 16),
               static_cast<std::uint8_t>(p >> 8)};
}

bool SceneGl::ndc_of(float x, float y, float z, double& nx, double& ny) const {
    float mv[16], pr[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    const double in[4] = {x, y, z, 1.0};
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r) {
        eye[r] = 0;
        // OpenGL matrices are column-major: row r, column c is element 4 * c + r.
        for (int c = 0; c < 4; ++c) eye[r] += mv[4 * c + r] * in[c];
    }
    for (int r = 0; r < 4; ++r) {
        clip[r] = 0;
        for (int c = 0; c < 4; ++c) clip[r] += pr[4 * c + r] * eye[c];
    }
    // Also keeps the divisions below from dividing by zero; nx and ny stay unset.
    if (clip[3] <= 0) return false;
    nx = clip[0] / clip[3];
    ny = clip[1] / clip[3];
    return true;
}

// A point outside the view still returns true, with coordinates beyond the window.
bool SceneGl::client_position(float x, float y, float z, int& cx, int& cy) const {
    double nx = 0, ny = 0;
    if (!ndc_of(x, y, z, nx, ny)) return false;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    const double wx = vp[0] + (nx + 1) / 2 * vp[2];
    const double wy = vp[1] + (ny + 1) / 2 * vp[3];
    cx = static_cast<int>(std::floor(wx));
    // GL counts rows from the bottom: at height 240, ny = 0 gives wy = 120 and cy = 119.
    cy = height_ - 1 - static_cast<int>(std::floor(wy));
    return true;
}

} // namespace quorbel::test
