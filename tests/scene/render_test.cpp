// Real frames, rendered offscreen and read back pixel by pixel.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "os/os_file.h"
#include "scene/chart.h"
#include "scene/frame.h"
#include "scene/gl.h"
#include "scene/gl_check.h"
#include "scene/picture/data_path.h"
#include "scene/picture/image.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "tests/scene/scene_support.h"

namespace quorbel::test {
namespace {

// The fixture map: four quadrants of distinct colours, so a flipped, mirrored
// or colour-swapped upload shows. Scene y = 0 is the picture's bottom row.
constexpr Rgb BOTTOM_LEFT{200, 40, 40};
constexpr Rgb BOTTOM_RIGHT{40, 200, 40};
constexpr Rgb TOP_LEFT{40, 40, 200};
constexpr Rgb TOP_RIGHT{200, 200, 40};
constexpr Rgb CLEAR{160, 160, 160}; // 0.6275 of full intensity

BmpLayout quadrant_map() {
    BmpLayout s;
    s.width = 64;
    s.height = 64;
    s.pixel = [](int x, int y) {
        if (y < 32) return x < 32 ? BOTTOM_LEFT : BOTTOM_RIGHT;
        return x < 32 ? TOP_LEFT : TOP_RIGHT;
    };
    return s;
}

bool near(const Rgb& a, const Rgb& b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string show(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

Rgb scaled(const Rgb& c, float f) {
    return Rgb{static_cast<std::uint8_t>(c.r * f + 0.5f), static_cast<std::uint8_t>(c.g * f + 0.5f),
               static_cast<std::uint8_t>(c.b * f + 0.5f)};
}

class SceneFrame : public SceneGl {
  protected:
    void SetUp() override {
        SceneGl::SetUp();
        park_counties(1860, 1370); // out of every view used here
    }
    Rgb at_scene(float x, float y, float z = 0.0f) {
        int cx = 0, cy = 0;
        EXPECT_TRUE(client_position(x, y, z, cx, cy));
        return pixel(cx, cy);
    }
    void redraw() {
        draw_frame();
        present_frame();
    }
    // The quadrant map seen from the start view, and no message.
    void expect_quadrant_map();
    // Two empty columns seen from above: county 1 at (900, 650),
    // highlighted, and county 2 at (980, 650).
    static void two_columns_from_above() {
        county_table[1].map_x = 900;
        county_table[1].map_y = 650;
        county_table[1].highlighted = 1;
        county_table[2].map_x = 980;
        county_table[2].map_y = 650;
        view_state.view_target = Vec3{941.0f, 650.0f, 0.0f};
        view_state.zoom_distance = 500.0f;
    }
};

TEST_F(SceneFrame, MapPictureLiesUprightOverTheMapQuad) {
    put_map(quadrant_map());
    start_renderer();
    expect_quadrant_map();
}

TEST_F(SceneFrame, AMapReadAheadIsTheMapShown) {
    put_map(quadrant_map());
    begin_map_read();
    begin_map_read(); // a second call while the first reads changes nothing
    start_renderer();
    expect_quadrant_map();
}

TEST_F(SceneFrame, AMapReadAheadFromAnotherFolderOrAFailedOneIsNotTaken) {
    // Read ahead here, then the working folder changes: make_map shows the
    // new folder's map.
    put_map(quadrant_map());
    begin_map_read();
    TempDir other;
    BmpLayout green;
    green.width = 8;
    green.height = 8;
    green.pixel = [](int, int) { return Rgb{20, 220, 20}; };
    write_bmp(other.path() / "data/maps/lotto_dist.bmp", green);
    {
        WorkingDir there(other.path());
        start_renderer();
    }
    EXPECT_TRUE(message_boxes().empty());
    EXPECT_TRUE(near(at_scene(500, 400), green.pixel(0, 0))) << show(at_scene(500, 400));

    // A read ahead that failed (the file was cut short then) leaves make_map
    // to read the file as it is by then.
    TempDir later;
    {
        WorkingDir there(later.path());
        write_file(later.path() / "data/maps/lotto_dist.bmp", std::string("BM\x36\0\0\0", 6));
        begin_map_read();
        // Long enough for the reader to fail before the file is whole.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        write_bmp(later.path() / "data/maps/lotto_dist.bmp", quadrant_map());
        start_renderer();
    }
    expect_quadrant_map();
}

TEST_F(SceneFrame, AForgottenMapReadAheadIsNotTaken) {
    // The same file changes after a read ahead was dropped: make_map reads
    // it as it is now, and a second drop with no read pending is harmless.
    BmpLayout green;
    green.width = 8;
    green.height = 8;
    green.pixel = [](int, int) { return Rgb{20, 220, 20}; };
    put_map(green);
    begin_map_read();
    // Long enough for the reader to have the green picture whole.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    forget_map_read();
    forget_map_read();
    put_map(quadrant_map());
    start_renderer();
    expect_quadrant_map();
}

TEST_F(SceneFrame, WithoutTheMapFileAReadAheadStillShowsTheMessageOnce) {
    begin_map_read(); // no data/maps in the working folder
    start_renderer();
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].text,
              "make_map() - can't read map!\n./data/maps/lotto_dist.bmp: " + os_error_text(ENOENT) +
                  "\nThe program " + data_search_text("maps/lotto_dist.bmp") + ".")
        << "the read ahead's failure is told with its cause";
}

void SceneFrame::expect_quadrant_map() {
    EXPECT_TRUE(message_boxes().empty());
    struct Probe {
        const char* what;
        float x, y;
        Rgb colour;
    };
    const Probe probes[] = {
        {"bottom left of the map", 500, 400, BOTTOM_LEFT},
        {"bottom right", 1400, 400, BOTTOM_RIGHT},
        {"top left", 500, 1000, TOP_LEFT},
        {"top right", 1400, 1000, TOP_RIGHT},
    };
    for (const Probe& p : probes) {
        const Rgb seen = at_scene(p.x, p.y);
        EXPECT_TRUE(near(seen, p.colour)) << p.what << ": " << show(seen);
    }
}

TEST_F(SceneFrame, ClearColourAroundTheMap) {
    put_map(quadrant_map());
    view_state.zoom_distance = 6000.0f; // the whole map small in the middle
    start_renderer();
    for (auto [x, y] :
         {std::pair{0, 0}, {width_ - 1, 0}, {0, height_ - 1}, {width_ - 1, height_ - 1}}) {
        EXPECT_TRUE(near(pixel(x, y), CLEAR, 1)) << x << "," << y << ": " << show(pixel(x, y));
    }
    // Just outside each edge of the map quad is clear colour, just inside is map.
    EXPECT_TRUE(near(at_scene(-20, 694), CLEAR, 1));
    EXPECT_TRUE(near(at_scene(1902, 694), CLEAR, 1));
    EXPECT_TRUE(near(at_scene(400, 1408), CLEAR, 1));
    EXPECT_TRUE(near(at_scene(400, -20), CLEAR, 1));
    EXPECT_TRUE(near(at_scene(40, 60), BOTTOM_LEFT));
    EXPECT_TRUE(near(at_scene(1842, 1328), TOP_RIGHT));
}

// Two empty columns seen from above, one highlighted: each cap shows the
// picture under it, the highlighted one at half intensity.
TEST_F(SceneFrame, CapsShowTheMapAndAHighlightedCapIsDarker) {
    put_map(quadrant_map());
    two_columns_from_above();
    start_renderer();
    const Rgb lit = at_scene(900, 650, 0.1f);
    const Rgb plain = at_scene(980, 650, 0.1f);
    EXPECT_TRUE(near(lit, scaled(BOTTOM_LEFT, 0.5f))) << show(lit);
    EXPECT_TRUE(near(plain, BOTTOM_RIGHT)) << show(plain);
    // Beside the caps the map itself is at full intensity.
    EXPECT_TRUE(near(at_scene(900, 620), BOTTOM_LEFT));

    // The highlight shows only after the next build.
    county_table[2].highlighted = 1;
    redraw();
    EXPECT_TRUE(near(at_scene(980, 650, 0.1f), BOTTOM_RIGHT));
    build_scene();
    EXPECT_TRUE(near(at_scene(980, 650, 0.1f), scaled(BOTTOM_RIGHT, 0.5f)));
}

// Classifies a vertical line of pixels through the front side of a column
// from its foot upward: 'W' white band, 'D' dark stripe. Pixels that are
// neither (map, sky, a blended edge pixel) separate nothing.
std::string bands(const SceneGl& gl, const std::function<Rgb(int)>& at, int from, int to) {
    (void)gl;
    std::string runs;
    std::string lengths;
    char last = 0;
    int length = 0;
    std::vector<std::pair<char, int>> seq;
    for (int y = from; y >= to; --y) {
        const Rgb c = at(y);
        const int lo = std::min({c.r, c.g, c.b}), hi = std::max({c.r, c.g, c.b});
        const char k = lo >= 200 ? 'W' : hi <= 60 ? 'D' : '.';
        if (k == last) {
            ++length;
        } else {
            if (last != 0) seq.emplace_back(last, length);
            last = k;
            length = 1;
        }
    }
    seq.emplace_back(last, length);
    // Drop thin in-between runs (filtering at a band edge), then merge.
    for (const auto& [k, n] : seq) {
        if (k == '.' && n <= 3) continue;
        if (!runs.empty() && runs.back() == k) continue;
        runs += k;
    }
    // Leading and trailing map or sky.
    while (!runs.empty() && runs.front() == '.') runs.erase(runs.begin());
    while (!runs.empty() && runs.back() == '.') runs.pop_back();
    return runs;
}

TEST_F(SceneFrame, ColumnSidesShowOneBandAndStripePerUnit) {
    put_map(quadrant_map());
    // Away from the axis mark at the home point, which is drawn on top.
    county_table[1].map_x = 941;
    county_table[1].map_y = 760;
    struct Row {
        unsigned count;
        const char* expected;
        const char* what;
    };
    const Row rows[] = {
        {0, "W", "no matches: a 0.1 high side, white only"},
        {1, "WD", "count 1: one white band with a dark stripe at its top"},
        {3, "WDWDWD", "count 3: three bands, each topped by a stripe"},
    };
    start_renderer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        clear_records();
        add_records(1, row.count);
        // Level with the middle of the column, looking north at side 1.
        view_state.pitch = 90.0f;
        view_state.yaw = 0.0f;
        view_state.zoom_distance = 40.0f;
        view_state.view_target = Vec3{941.0f, 755.0f, 6.0f};
        build_scene();
        int cx = 0, foot = 0, top = 0, ignored = 0;
        ASSERT_TRUE(client_position(941, 755, 0, cx, foot));
        const float h = row.count == 0 ? 0.1f : static_cast<float>(row.count);
        ASSERT_TRUE(client_position(941, 755, h, ignored, top));
        ASSERT_GT(foot - top, 4) << "the column must stand several pixels high";
        const std::string seen = bands(
            *this, [&](int y) { return pixel(cx, y); }, std::min(foot + 6, height_ - 1),
            std::max(top - 6, 0));
        EXPECT_EQ(seen, row.expected);

        // The side facing the eye is shaded 0.9: white bands read 229 or 230.
        const Rgb band = pixel(cx, foot - 2);
        EXPECT_TRUE(near(band, Rgb{230, 230, 230}, 2)) << show(band);
    }
}

TEST_F(SceneFrame, WithoutTheMapFileTheMapIsWhiteAndTheMessageShownOnce) {
    two_columns_from_above();
    start_renderer(); // no data/maps in the working folder
    ASSERT_EQ(message_boxes().size(), 1u);
    // The set text, then the file and why.
    EXPECT_EQ(message_boxes()[0].text,
              "make_map() - can't read map!\n./data/maps/lotto_dist.bmp: " + os_error_text(ENOENT) +
                  "\nThe program " + data_search_text("maps/lotto_dist.bmp") + ".");
    EXPECT_EQ(message_boxes()[0].caption, "ERROR!");
    EXPECT_TRUE(near(at_scene(900, 620), Rgb{255, 255, 255}, 1));
    EXPECT_TRUE(near(at_scene(980, 650, 0.1f), Rgb{255, 255, 255}, 1));
    EXPECT_TRUE(near(at_scene(900, 650, 0.1f), Rgb{128, 128, 128}, 1));
    // Later frames and builds show no further message.
    build_scene();
    redraw();
    EXPECT_EQ(message_boxes().size(), 1u);
}

// Held frames: the redraws asked for meanwhile become one frame when the
// hold ends, drawn from the state as it is then; a hold nothing asked a
// frame of ends without one.
TEST_F(SceneFrame, RedrawsWhileFramesAreHeldBecomeOneFrameAtTheRelease) {
    start_renderer();
    const int before = swap_count();
    hold_frames();
    redraw_frame();
    build_scene();
    redraw_frame();
    EXPECT_EQ(swap_count(), before) << "nothing is presented while held";
    view_state.view_target = Vec3{90000.0f, 90000.0f, 0.0f}; // far off the map: clear colour
    release_frames();
    EXPECT_EQ(swap_count(), before + 1);
    EXPECT_EQ(pixel(width_ / 2, height_ / 2), CLEAR) << "drawn with the state at the release";
    hold_frames();
    release_frames();
    EXPECT_EQ(swap_count(), before + 1) << "no frame was asked for";
    redraw_frame();
    EXPECT_EQ(swap_count(), before + 2) << "after the hold each redraw presents";
}

TEST_F(SceneFrame, RendererStateAndObjectNames) {
    put_map(quadrant_map());
    start_renderer();
    EXPECT_EQ(swap_count(), 1) << "the first build presents one frame";
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.6275f);
    EXPECT_EQ(clear[3], 1.0f);
    GLfloat line = 0;
    glGetFloatv(GL_LINE_WIDTH, &line);
    EXPECT_EQ(line, 2.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW) << "a frame leaves the model-view matrix selected";
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsTexture(MAP_TEXTURE));
    EXPECT_TRUE(glIsTexture(COLUMN_TEXTURE));
    EXPECT_TRUE(glIsList(MAP_LIST));
    EXPECT_TRUE(glIsList(SIDES_LIST));
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, COLUMN_TEXTURE);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 64);
    glBindTexture(GL_TEXTURE_2D, MAP_TEXTURE);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 64) << "the map is uploaded at its own size";

    release_gl_objects();
    EXPECT_FALSE(glIsTexture(MAP_TEXTURE));
    EXPECT_FALSE(glIsTexture(COLUMN_TEXTURE));
    EXPECT_FALSE(glIsList(MAP_LIST));
    EXPECT_FALSE(glIsList(SIDES_LIST));
}

// A map whose rows are not a multiple of 4 bytes (5 pixels wide) must come
// out right: uploaded byte-aligned rather than read with 4-byte rows.
TEST_F(SceneFrame, MapOfAnyWidthIsUploadedRowByRow) {
    BmpLayout odd;
    odd.width = 5;
    odd.height = 3;
    odd.pixel = [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(100 * y), 90};
    };
    put_map(odd);
    start_renderer();
    // The centre of texel (x, y) lies at scene ((x + 0.5) / 5 * 1882, ...).
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const Rgb seen = at_scene((x + 0.5f) / 5 * 1882, (y + 0.5f) / 3 * 1388);
            EXPECT_TRUE(near(seen, odd.pixel(x, y), 3)) << x << "," << y << ": " << show(seen);
        }
    }
}

TEST(SceneTexture, PowerOfTwoNeedIsDecidedByVersionAndExtension) {
    struct Row {
        const char* what;
        int w, h;
        const char* version;
        const char* extensions;
        bool needed;
    };
    const Row rows[] = {
        {"powers of two never need it", 2048, 2048, "1.1", "", false},
        {"OpenGL 1.1 without the extension", 1882, 1388, "1.1 Mesa", "GL_EXT_bgra", true},
        {"OpenGL 1.4 with the extension", 1882, 1388, "1.4",
         "GL_A GL_ARB_texture_non_power_of_two GL_B", false},
        {"a longer name is not the extension", 1882, 1388, "1.5",
         "GL_ARB_texture_non_power_of_two_x", true},
        {"OpenGL 2.0 has them", 1882, 1024, "2.0 Mesa 22", nullptr, false},
        {"OpenGL 4.5 has them", 100, 100, "4.5 (Compatibility Profile) Mesa", nullptr, false},
        {"unknown version", 3, 4, nullptr, nullptr, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(needs_pow2_texture(row.w, row.h, row.version, row.extensions), row.needed)
            << row.what;
    }
}

// The map is resampled where the renderer needs power-of-two sides, and
// where a side is longer than the largest texture it takes, which a
// renderer would refuse (leaving a white map).
TEST(SceneTexture, MapResampledWhereTheRendererWouldRefuseIt) {
    const struct {
        int w, h;
        bool pow2;
        int max_side;
        bool resampled;
        const char* what;
    } rows[] = {
        {4096, 4096, false, 4096, false, "a map of exactly the largest side resampled"},
        {4096, 2048, false, 2048, true, "a map wider than the largest texture uploaded"},
        {1000, 3000, false, 2048, true, "a map taller than the largest texture uploaded"},
        {1882, 1388, false, 16384, false, "the committed map resampled needlessly"},
        {1882, 1388, true, 16384, true, "a renderer that needs power-of-two sides"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(needs_resampled_texture(r.w, r.h, r.pow2, r.max_side), r.resampled) << r.what;
}

// A texture or list OpenGL refuses is told in a message box naming the
// operation, what it could not make and the error, once per operation in
// a run; a clean state is no failure.
TEST(SceneTexture, RefusedUploadsAreToldOnce) {
    OffscreenContext gl;
    ASSERT_TRUE(gl.create(8, 8));
    forget_gl_failures();
    test::message_boxes().clear();
    EXPECT_TRUE(gl_succeeded("make_map", "the map texture"));
    EXPECT_TRUE(test::message_boxes().empty());
    glBindTexture(GL_TEXTURE_2D, MAP_TEXTURE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, -1, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_FALSE(gl_succeeded("make_map", "the map texture"));
    ASSERT_EQ(test::message_boxes().size(), 1u);
    EXPECT_EQ(test::message_boxes()[0].text,
              "make_map() - OpenGL could not make the map texture: GL_INVALID_VALUE");
    EXPECT_EQ(test::message_boxes()[0].caption, "ERROR!");
    EXPECT_TRUE(gl_succeeded("make_map", "the map texture")) << "the error flag read off";
    // The same failure again: not told again. Another operation's: told.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, -1, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_FALSE(gl_succeeded("make_map", "the map texture"));
    glEndList(); // no list is being compiled
    EXPECT_FALSE(gl_succeeded("build_scene", "the map's columns"));
    ASSERT_EQ(test::message_boxes().size(), 2u);
    EXPECT_EQ(test::message_boxes()[1].text,
              "build_scene() - OpenGL could not make the map's columns: GL_INVALID_OPERATION");
    EXPECT_EQ(gl_error_name(GL_OUT_OF_MEMORY), "GL_OUT_OF_MEMORY");
    EXPECT_EQ(gl_error_name(0x0507), "0x0507");
    forget_gl_failures();
    test::message_boxes().clear();
}

TEST(SceneTexture, UploadedTexelsAreThePicturesOwnInEveryStrip) {
    // Read back from OpenGL itself: widths with and without 4-byte rows,
    // and a picture of several upload strips with a short last one.
    OffscreenContext gl;
    ASSERT_TRUE(gl.create(8, 8));
    const struct { int w, h; } sizes[] = {{5, 3}, {1, 1}, {64, 64}, {1024, 130}, {1000, 200}};
    for (const auto& size : sizes) {
        ImageBuffer image{};
        image_alloc(size.w, size.h, 3, image);
        ASSERT_NE(image.pixels, nullptr);
        const std::size_t bytes = static_cast<std::size_t>(size.w) * size.h * 3;
        for (std::size_t i = 0; i < bytes; ++i)
            image.pixels[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
        glBindTexture(GL_TEXTURE_2D, MAP_TEXTURE);
        upload_rgb_texture(image);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        ASSERT_EQ(w, size.w);
        ASSERT_EQ(h, size.h);
        std::vector<std::uint8_t> texels(static_cast<std::size_t>(size.w) * size.h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < texels.size() / 4; ++p) {
            for (int c = 0; c < 3; ++c) wrong += texels[p * 4 + c] != image.pixels[p * 3 + c];
            wrong += texels[p * 4 + 3] != 0xFF;
        }
        EXPECT_EQ(wrong, 0u) << size.w << " x " << size.h;
    }
    const GLuint texture = MAP_TEXTURE;
    glDeleteTextures(1, &texture);
}

TEST(SceneProjection, SizeReportsWithoutAnAreaKeepTheLastProjection) {
    SavedState saved;
    OffscreenContext gl;
    ASSERT_TRUE(gl.create(64, 64));
    set_projection(pack_size(640, 480));
    EXPECT_EQ(view_state.window_width, 640);
    EXPECT_EQ(view_state.window_height, 480);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 640);
    EXPECT_EQ(vp[3], 480);
    float before[16];
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    // Frustum -a..a, -1..1, near 4: x scale 4 / a = 3, y scale 4.
    EXPECT_FLOAT_EQ(before[0], 3.0f);
    EXPECT_FLOAT_EQ(before[5], 4.0f);

    struct Row {
        const char* what;
        std::uint32_t size;
    };
    const Row rows[] = {
        {"minimised: 0 x 0", pack_size(0, 0)}, {"height 0", pack_size(640, 0)},
        {"width 0", pack_size(0, 480)},        {"negative width", pack_size(-5, 480)},
        {"negative height", 0xFFFE0280u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        set_projection(row.size);
        EXPECT_EQ(view_state.window_width, 640);
        EXPECT_EQ(view_state.window_height, 480);
        float after[16];
        glMatrixMode(GL_PROJECTION);
        glGetFloatv(GL_PROJECTION_MATRIX, after);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]);
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(vp[2], 640);
    }
    set_projection(pack_size(300, 150));
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    EXPECT_FLOAT_EQ(before[0], 2.0f) << "a wider area shows more sideways, unstretched";
    EXPECT_EQ(view_state.window_width, 300);
}

// The committed map picture loads without a message and the frame shows
// its pixels where the map quad puts them.
TEST_F(SceneFrame, RealMapShowsItsOwnPixels) {
    const std::string real = std::string(QUORBEL_SOURCE_DIR) + "/data/maps/lotto_dist.bmp";
    ImageBuffer picture{};
    ASSERT_EQ(read_bmp(real.c_str(), picture), 1) << "the committed map picture " << real;
    std::filesystem::create_directories("data/maps");
    std::filesystem::copy_file(real, "data/maps/lotto_dist.bmp");
    view_state.zoom_distance = 800.0f; // about one texel per pixel
    start_renderer();
    EXPECT_TRUE(message_boxes().empty());
    int checked = 0, wrong = 0;
    for (float sx = 760; sx <= 1120; sx += 45) {
        for (float sy = 560; sy <= 820; sy += 37) {
            const Rgb seen = at_scene(sx, sy);
            // The filtered colour lies within the texels around the point.
            const int tx = static_cast<int>(sx / 1882 * picture.width);
            const int ty = static_cast<int>(sy / 1388 * picture.height);
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const std::uint8_t* p =
                        picture.pixels.get() + ((ty + dy) * picture.width + tx + dx) * 3;
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min<int>(lo[k], p[k]);
                        hi[k] = std::max<int>(hi[k], p[k]);
                    }
                }
            }
            const int c[3] = {seen.r, seen.g, seen.b};
            bool inside = true;
            for (int k = 0; k < 3; ++k) inside = inside && c[k] >= lo[k] - 2 && c[k] <= hi[k] + 2;
            ++checked;
            wrong += !inside;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << checked << " points";
}

} // namespace
} // namespace quorbel::test
