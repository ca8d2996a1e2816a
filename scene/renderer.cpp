#include "scene/renderer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/os_file.h"
#include "scene/gl.h"
#include "scene/gl_check.h"
#include "scene/marks.h"
#include "scene/picture/data_path.h"
#include "scene/picture/image.h"
#include "scene/scene.h"
#include "scene/text.h"
#include "winsys/winsys.h"

// Reading the map ahead needs std::thread, which the Windows toolchain's
// thread model lacks; there the map is read when it is needed.
#if defined(_GLIBCXX_HAS_GTHREADS)
#include <thread>
#define QUORBEL_MAP_READ_AHEAD 1
#endif

namespace quorbel {

namespace {

constexpr float CLEAR_GREY = 0.6275f;
constexpr std::string_view MAP_FOLDER = "maps/";
constexpr std::string_view NPOT_EXTENSION = "GL_ARB_texture_non_power_of_two";

// Textures are handed over as RGBA in strips of about this many pixels
// (256 KiB): the renderer copies RGBA rows straight into its four-byte
// texels, where RGB rows are converted texel by texel (llvmpipe: 8.5 ms
// for the 2048 x 2048 map as RGB, 3.3 ms widened strip by strip), and a
// strip stays in the cache between its widening and its copy.
constexpr std::size_t UPLOAD_STRIP_PIXELS = 64 * 1024;

bool is_pow2(std::int32_t n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// True when the space-separated list holds `name` as a whole entry.
bool has_extension(const char* list, std::string_view name) {
    if (list == nullptr) return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const std::size_t end = rest.find(' ');
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

void set_linear_filters(GLint wrap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// The map picture read on a thread of its own while the window comes up,
// with its district mask (district_mask uses no OpenGL and no state).
// Only begin_map_read and take_map_read touch it, both on the program's
// thread; the reader writes `picture`, `ok` and `mask`, which are read only
// after it is joined.
struct MapReadAhead {
#ifdef QUORBEL_MAP_READ_AHEAD
    std::thread reader;
#endif
    std::string path; // resolved, so a change of folder in between shows
    ImageBuffer picture{};
    int ok = 0;
    std::vector<std::uint8_t> mask;
    ~MapReadAhead() {
#ifdef QUORBEL_MAP_READ_AHEAD
        if (reader.joinable()) reader.join();
#endif
    }
};

MapTextureInfo map_info;

MapReadAhead& read_ahead() {
    static MapReadAhead r;
    return r;
}

// The picture read ahead, when it was read from `path`: waits for the
// reader and hands its picture over. False when none was read ahead, or
// another file, or the read failed; the caller then reads the file itself.
bool take_map_read(const std::string& path, ImageBuffer& picture, int& ok,
                   std::vector<std::uint8_t>& mask) {
#ifdef QUORBEL_MAP_READ_AHEAD
    MapReadAhead& r = read_ahead();
    if (!r.reader.joinable()) return false;
    r.reader.join();
    // A read that failed is not taken: the caller's own read then gives the
    // error, for the file as it is now.
    const bool taken = r.ok != 0 && r.path == os_resolve_path(path);
    if (taken) {
        picture = std::move(r.picture);
        ok = r.ok;
        mask = std::move(r.mask);
    }
    r.picture = {};
    std::vector<std::uint8_t>().swap(r.mask);
    return taken;
#else
    (void)path;
    (void)picture;
    (void)ok;
    (void)mask;
    return false;
#endif
}

} // namespace

void begin_map_read() {
#ifdef QUORBEL_MAP_READ_AHEAD
    MapReadAhead& r = read_ahead();
    if (r.reader.joinable()) return;
    r.picture = {};
    r.path = os_resolve_path(map_path(MAP_FILE_NAME));
    r.reader = std::thread([&r] {
        r.ok = read_bmp(r.path.c_str(), r.picture);
        if (r.ok != 0) r.mask = district_mask(r.picture);
    });
#endif
}

void forget_map_read() {
    MapReadAhead& r = read_ahead();
#ifdef QUORBEL_MAP_READ_AHEAD
    if (r.reader.joinable()) r.reader.join();
#endif
    r.picture = {};
    r.ok = 0;
    std::vector<std::uint8_t>().swap(r.mask);
}

std::string map_path(const char* file_name) {
    std::string name(MAP_FOLDER);
    name += file_name;
    return data_path(name);
}

bool needs_pow2_texture(std::int32_t w, std::int32_t h, const char* gl_version,
                        const char* gl_extensions) {
    if (is_pow2(w) && is_pow2(h)) return false;
    // "major.minor..." possibly preceded by "OpenGL ES " on other renderers.
    int major = 0;
    if (gl_version != nullptr) {
        const char* p = gl_version;
        while (*p != '\0' && (*p < '0' || *p > '9')) ++p;
        while (*p >= '0' && *p <= '9' && major < 1000) major = major * 10 + (*p++ - '0');
    }
    if (major >= 2) return false;
    return !has_extension(gl_extensions, NPOT_EXTENSION);
}

void upload_rgb_texture(const ImageBuffer& image) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    const auto width = static_cast<std::size_t>(image.width);
    const auto height = static_cast<std::size_t>(image.height);
    if (width == 0 || height == 0) return;
    const std::size_t strip_rows = std::max<std::size_t>(1, UPLOAD_STRIP_PIXELS / width);
    std::vector<std::uint8_t> strip(strip_rows * width * 4);
    for (std::size_t row = 0; row < height; row += strip_rows) {
        const std::size_t rows = std::min(strip_rows, height - row);
        rgb_to_rgba(image.pixels.get() + row * width * 3, strip.data(), rows * width);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(row), image.width,
                        static_cast<GLsizei>(rows), GL_RGBA, GL_UNSIGNED_BYTE, strip.data());
    }
}

bool init_renderer() {
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glClearColor(CLEAR_GREY, CLEAR_GREY, CLEAR_GREY, 1.0f);
    glLineWidth(AXIS_LINE_WIDTH);
    make_column_texture();
    make_font_texture();
    const bool map_loaded = make_map(MAP_FILE_NAME);
    build_scene();
    return map_loaded;
}

void make_column_texture() {
    constexpr std::size_t row_bytes = COLUMN_TEXTURE_SIZE * 3;
    std::vector<std::uint8_t> pixels(row_bytes * COLUMN_TEXTURE_SIZE, 0);
    std::memset(pixels.data(), 255, row_bytes * COLUMN_WHITE_ROWS);
    glBindTexture(GL_TEXTURE_2D, COLUMN_TEXTURE);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, COLUMN_TEXTURE_SIZE, COLUMN_TEXTURE_SIZE, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, pixels.data());
    set_linear_filters(GL_REPEAT);
    gl_succeeded("make_column_texture", "the columns' texture");
}

bool make_map(const char* file_name) {
    const std::string path = map_path(file_name);
    ImageBuffer picture{};
    BmpError error = BmpError::none;
    int ok = 0;
    std::vector<std::uint8_t> mask; // made by the read ahead
    // A failed read ahead is read again here, for the cause of the failure.
    if (!take_map_read(path, picture, ok, mask) || ok == 0)
        ok = read_bmp(path.c_str(), picture, &error);
    if (ok == 0) {
        const std::string why = error == BmpError::cannot_open ? os_error_text(errno)
                                                               : std::string(bmp_error_text(error));
        std::string text = "make_map() - can't read map!\n" + path + ": " + why;
        // A file not found where it was looked for: say where that was.
        if (error == BmpError::cannot_open || error == BmpError::not_regular)
            text += "\nThe program " + data_search_text(std::string(MAP_FOLDER) + file_name) + ".";
        ws_message_box(text.c_str(), "ERROR!");
        return false;
    }
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const std::int32_t picture_width = picture.width, picture_height = picture.height;
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    // OpenGL 1.1 promises textures of at least 64 texels a side.
    max_side = std::max<GLint>(max_side, 64);
    const bool resample = needs_resampled_texture(
        picture.width, picture.height,
        needs_pow2_texture(picture.width, picture.height, version, extensions), max_side);
    // The districts' areas, from the picture's own colours before any
    // resampling blends them.
    if (mask.empty()) {
        make_district_mask(picture, resample, max_side);
    } else {
        make_district_mask(std::move(mask), picture.width, picture.height, resample, max_side);
    }
    if (resample) {
        // Power-of-two sides no longer than the renderer takes.
        ImageBuffer resampled{};
        resample_pow2_max(picture, resampled, max_side);
        picture = std::move(resampled);
        if (picture.pixels == nullptr) {
            const std::string text =
                "make_map() - can't read map!\n" + path + ": there is no memory to resample it";
            ws_message_box(text.c_str(), "ERROR!");
            return false;
        }
    }
    glBindTexture(GL_TEXTURE_2D, MAP_TEXTURE);
    upload_rgb_texture(picture);
    set_linear_filters(GL_REPEAT);
    const bool uploaded =
        gl_succeeded("make_map", "the map texture of " + std::to_string(picture.width) + " x " +
                                     std::to_string(picture.height) + " pixels from " + path);
    // A texture the renderer refused holds nothing to recolour.
    if (!uploaded) {
        forget_map_texture();
        return false;
    }
    map_info = {map_info.loads + 1, path,           picture_width, picture_height,
                picture.width,      picture.height, max_side,      resample};
    return true;
}

bool needs_resampled_texture(std::int32_t w, std::int32_t h, bool pow2, std::int32_t max_side) {
    return pow2 || w > max_side || h > max_side;
}

const MapTextureInfo& map_texture_info() {
    return map_info;
}

void forget_map_texture() {
    const std::uint32_t loads = map_info.loads;
    map_info = MapTextureInfo{};
    map_info.loads = loads;
}

} // namespace quorbel
