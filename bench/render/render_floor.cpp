// The least a render can cost, as one process: start with the offscreen
// renderer's libraries and create its context, read the record file, read
// the map picture and hand it to the renderer as a texture in its fastest
// format, draw one frame (a clear and the textured map quad), take the
// frame's RGB bytes, encode them with the program's PNG encoder and write
// the file as durably as the program does. render.py runs it beside
// `quorbel-cli render` and compares whole processes; every step is in its
// wall time. Prints each step's milliseconds on standard output.
//
//     render_floor RECORDS.lto MAP.bmp WIDTH HEIGHT OUT.png
//
// Each step the fastest way this machine has: the map's rows are read a
// strip at a time into one small buffer and turned from the file's BGR into
// RGBA (the renderer copies RGBA rows straight into its texels, and converts
// three-byte rows texel by texel) sixteen bytes at a time where the
// processor can (SSSE3), so that no buffer of the whole picture is ever
// filled; the rest as floor_file.h says.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "bench/floor/floor_file.h"
#include "scene/gl.h"
#include "scene/offscreen.h"
#include "scene/picture/png.h"

namespace {

double now_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void fail(const char* what, const char* path) {
    std::fprintf(stderr, "render_floor: %s %s: %s\n", what, path, std::strerror(errno));
    std::exit(1);
}

std::uint32_t le32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// `pixels` pixels of blue, green, red to red, green, blue, 255.
void bgr_to_rgba_plain(const unsigned char* bgr, unsigned char* rgba, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, bgr += 3, rgba += 4) {
        rgba[0] = bgr[2];
        rgba[1] = bgr[1];
        rgba[2] = bgr[0];
        rgba[3] = 255;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a shuffle: sixteen bytes loaded, twelve of them placed. The
// last load reads four bytes past the pixels, which the caller has.
[[gnu::target("ssse3")]] void bgr_to_rgba_ssse3(const unsigned char* bgr, unsigned char* rgba,
                                                std::size_t pixels) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 4 <= pixels; i += 4, bgr += 12, rgba += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba),
                         _mm_or_si128(_mm_shuffle_epi8(in, order), opaque));
    }
    bgr_to_rgba_plain(bgr, rgba, pixels - i);
}
#endif

void bgr_to_rgba(const unsigned char* bgr, unsigned char* rgba, std::size_t pixels) {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("ssse3")) return bgr_to_rgba_ssse3(bgr, rgba, pixels);
#endif
    bgr_to_rgba_plain(bgr, rgba, pixels);
}

// Rows of the map handed over at a time: 64 of 2048 pixels are 384 KiB
// read and 512 KiB handed over, a strip the caches keep between the two.
constexpr int STRIP_ROWS = 64;

// The map picture as the bound texture, strip by strip from the file.
void upload_map(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    unsigned char header[54];
    if (fd < 0 || pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        fail("can't read", path);
    const std::uint32_t offset = le32(header + 10);
    const auto width = static_cast<std::int32_t>(le32(header + 18));
    const auto height = static_cast<std::int32_t>(le32(header + 22));
    if (header[0] != 'B' || header[1] != 'M' || header[28] != 24 || le32(header + 30) != 0 ||
        width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        errno = EINVAL;
        fail("not a bottom-up 24-bit BMP picture:", path);
    }
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<unsigned char> file_rows(row * STRIP_ROWS + 4); // the shuffle's four bytes
    std::vector<unsigned char> strip(static_cast<std::size_t>(width) * 4 * STRIP_ROWS);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    for (int y = 0; y < height; y += STRIP_ROWS) {
        const int rows = std::min(STRIP_ROWS, height - y);
        const std::size_t bytes = row * static_cast<std::size_t>(rows);
        std::size_t got = 0;
        while (got < bytes) {
            const ssize_t r = pread(fd, file_rows.data() + got, bytes - got,
                                    static_cast<off_t>(offset + row * y + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) fail("can't read", path);
            got += static_cast<std::size_t>(r);
        }
        for (int k = 0; k < rows; ++k) {
            bgr_to_rgba(file_rows.data() + row * k, strip.data() + std::size_t{4} * width * k,
                        static_cast<std::size_t>(width));
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                        strip.data());
    }
    close(fd);
}

int write_png(int fd, void* png) {
    const auto& bytes = *static_cast<const std::vector<std::uint8_t>*>(png);
    return floor_write_all(fd, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: render_floor RECORDS.lto MAP.bmp WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "render_floor: WIDTH and HEIGHT from 1 to 8192\n");
        return 2;
    }
    double t = now_ms();
    auto lap = [&t] {
        const double n = now_ms(), d = n - t;
        t = n;
        return d;
    };

    quorbel::OffscreenContext gl;
    std::string error;
    if (!gl.create(width, height, &error)) {
        std::fprintf(stderr, "render_floor: %s\n", error.c_str());
        return 1;
    }
    const double context = lap();

    std::size_t record_bytes = 0;
    char* records = floor_read_file(argv[1], &record_bytes);
    if (records == nullptr) fail("can't read", argv[1]);
    const double read = lap();

    glBindTexture(GL_TEXTURE_2D, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    upload_map(argv[2]);
    glFinish();
    const double map = lap();

    glClearColor(0.6275f, 0.6275f, 0.6275f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glFinish();
    const double frame = lap();

    // The frame's RGB bytes (the encoder takes three bytes a pixel), then
    // the program's own encoder, the fastest there is on such a picture
    // (zlib level 1, no row filter), reading the rows bottom up.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    const std::uint8_t* frame_rgba = gl.rgba();
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        rgb[i * 3] = frame_rgba[i * 4];
        rgb[i * 3 + 1] = frame_rgba[i * 4 + 1];
        rgb[i * 3 + 2] = frame_rgba[i * 4 + 2];
    }
    const double pack = lap();
    std::vector<std::uint8_t> png;
    const std::ptrdiff_t row = std::ptrdiff_t{width} * 3;
    if (!quorbel::encode_png_rgb(rgb.data() + row * (height - 1), width, height, -row, png)) {
        std::fprintf(stderr, "render_floor: can't encode the picture\n");
        return 1;
    }
    const double encode = lap();

    if (floor_replace(argv[5], write_png, &png) != 0) fail("can't replace", argv[5]);
    const double write = lap();

    std::printf("context %.2f read %.2f map %.2f frame %.2f pack %.2f encode %.2f write %.2f "
                "bytes %zu\n",
                context, read, map, frame, pack, encode, write, png.size());
    std::free(records);
    return 0;
}
