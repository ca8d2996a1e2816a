// The least a render can cost, as one process: start with the offscreen
// renderer's libraries, create its context, read the map picture's bytes,
// hand them over in the renderer's fastest format, draw one frame and
// encode it as PNG with the program's encoder. render.py runs it beside
// `quorbel-cli render` and compares whole processes. Prints each part's time on standard output;
// "prep" is the widening of the read bytes to RGBA, done untimed before the
// upload, which render.py takes off the floor's wall time.
//
//     render_floor MAP.bmp WIDTH HEIGHT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scene/gl.h"
#include "scene/offscreen.h"
#include "scene/picture/png.h"

namespace {

double now_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_floor MAP.bmp WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    double t = now_ms();
    auto lap = [&t] {
        const double n = now_ms(), d = n - t;
        t = n;
        return d;
    };

    quorbel::OffscreenContext gl;
    if (!gl.create(width, height)) return 1;
    const double context = lap();

    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) return 1;
    std::fseek(f, 0, SEEK_END);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const double read = lap();

    // Untimed: the texels as the renderer keeps them.
    const int map_w = static_cast<int>(bytes[18] | bytes[19] << 8);
    const int map_h = static_cast<int>(bytes[22] | bytes[23] << 8);
    if (got < 54 + static_cast<std::size_t>(map_w) * map_h * 3) return 1;
    std::vector<unsigned char> rgba(static_cast<std::size_t>(map_w) * map_h * 4);
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        rgba[i * 4] = bytes[54 + i * 3 + 2];
        rgba[i * 4 + 1] = bytes[54 + i * 3 + 1];
        rgba[i * 4 + 2] = bytes[54 + i * 3];
        rgba[i * 4 + 3] = 255;
    }
    const double prep = lap();

    glBindTexture(GL_TEXTURE_2D, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, map_w, map_h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glFinish();
    const double upload = lap();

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

    // The frame's RGB bytes (the encoder takes three bytes a pixel), then the
    // program's own encoder, the fastest there is on such a picture (zlib
    // level 1, no row filter), reading the rows bottom up.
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
    if (!quorbel::encode_png_rgb(rgb.data() + row * (height - 1), width, height, -row, png))
        return 1;
    const double encode = lap();

    std::printf("context %.2f read %.2f upload %.2f frame %.2f pack %.2f encode %.2f prep %.2f "
                "bytes %zu\n",
                context, read, upload, frame, pack, encode, prep, png.size());
    return 0;
}
