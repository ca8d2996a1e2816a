/*
 * Reads uncompressed BMP pictures into packed RGB or one-byte index images, widens RGB to RGBA,
 * and resamples RGB pictures to power-of-two sides. The four public readers pick a pixel kind and
 * a byte source, and all end in read_bmp_from, which checks the header against limits and the
 * source's size before it allocates pixels. Readers return 1 on success; on failure they return 0,
 * leave the image empty and set the optional error. Rows keep the file's order through reading and
 * resampling, without the file's row padding.
 */
#include "scene/picture/image.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "os/os_file.h"

namespace quorbel {

namespace {

// The header fields the reader uses, by byte offset in the file.
constexpr std::size_t BMP_HEADER_BYTES = 54;
constexpr std::size_t OFFSET_SIGNATURE = 0;
constexpr std::size_t OFFSET_PIXEL_DATA = 10;
constexpr std::size_t OFFSET_WIDTH = 18;
constexpr std::size_t OFFSET_HEIGHT = 22;
constexpr std::size_t OFFSET_BITS_PER_PIXEL = 28;
constexpr std::size_t OFFSET_COMPRESSION = 30;
constexpr std::uint16_t BMP_SIGNATURE = 0x4D42; // "BM"
constexpr std::int32_t RGB_CHANNELS = 3;

// What a reader takes: 24-bit pictures become RGB, 8-bit ones their
// indices.
struct PixelKind {
    // Bits per pixel the header must state.
    std::int32_t bits;
    std::int32_t channels;
    // The error reported when the header states another depth.
    BmpError otherwise;
};
constexpr PixelKind RGB_PIXELS{24, RGB_CHANNELS, BmpError::not_24_bit};
constexpr PixelKind INDEX_PIXELS{8, 1, BmpError::not_8_bit};

// Put together byte by byte, so neither the host's byte order nor the field's alignment matters;
// the width, at offset 18, is not on a four-byte boundary. The bytes 42 4D give 0x4D42.
std::uint32_t le16(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8);
}
// The bytes are widened to unsigned before the shift, since a top byte of 0x80 or more shifted by
// 24 would overflow a signed int.
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// Copies `pixels` pixels from blue, green, red order to red, green, blue.
// Eight pixels (three 64-bit words) at a time on little-endian hosts: in each
// 3-byte group the first and last bytes trade places, two groups straddling
// the word boundaries. This keeps reading the 2048 x 2048 map within a small
// factor of reading its bytes.
constexpr std::uint64_t byte_mask(int k) {
    // Selects byte k counted from the lowest, which on a little-endian host is also the k-th byte
    // in memory.
    return std::uint64_t{0xFF} << (8 * k);
}

// `in` and `out` must not overlap, as __restrict promises the compiler.
void bgr_to_rgb(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                std::size_t pixels) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Word a holds B0 G0 R0 B1 G1 R1 B2 G2. Greens, at bytes 1, 4 and 7, stay; blues at 0 and
        // 3 move up two bytes; reds at 2 and 5 move down two. Words b and c start at another point
        // of the pixel group, so their masks are shifted accordingly.
        constexpr std::uint64_t stay_a = byte_mask(1) | byte_mask(4) | byte_mask(7);
        constexpr std::uint64_t up_a = byte_mask(0) | byte_mask(3);
        constexpr std::uint64_t down_a = byte_mask(2) | byte_mask(5);
        constexpr std::uint64_t stay_b = byte_mask(2) | byte_mask(5);
        constexpr std::uint64_t up_b = byte_mask(1) | byte_mask(4);
        constexpr std::uint64_t down_b = byte_mask(3) | byte_mask(6);
        constexpr std::uint64_t stay_c = byte_mask(0) | byte_mask(3) | byte_mask(6);
        constexpr std::uint64_t up_c = byte_mask(2) | byte_mask(5);
        constexpr std::uint64_t down_c = byte_mask(4) | byte_mask(7);
        for (; i + 8 <= pixels; i += 8, in += 24, out += 24) {
            std::uint64_t a, b, c;
            // memcpy serves as an unaligned load: a row may start at any address.
            std::memcpy(&a, in, 8);
            std::memcpy(&b, in + 8, 8);
            std::memcpy(&c, in + 16, 8);
            // R2 is the lowest byte of b and goes to byte 6 here, while B2, byte 6 of a, becomes
            // byte 0 of b2.
            const std::uint64_t a2 =
                (a & stay_a) | ((a & up_a) << 16) | ((a & down_a) >> 16) | ((b & 0xFFu) << 48);
            // R5 comes from byte 1 of c and goes to byte 7; its partner B5, the top byte of b,
            // lands in byte 1 of c2.
            const std::uint64_t b2 = ((a >> 48) & 0xFFu) | (b & stay_b) | ((b & up_b) << 16) |
                                     ((b & down_b) >> 16) | (((c >> 8) & 0xFFu) << 56);
            const std::uint64_t c2 =
                (c & stay_c) | ((b >> 56) << 8) | ((c & up_c) << 16) | ((c & down_c) >> 16);
            std::memcpy(out, &a2, 8);
            std::memcpy(out + 8, &b2, 8);
            std::memcpy(out + 16, &c2, 8);
        }
    }
    // Takes the up to seven pixels left over, or the whole row on a big-endian host.
    for (; i < pixels; ++i, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

// File rows are read several at a time into a buffer of about this size,
// at least one row of the widest picture (6144 pixels, 18432 bytes).
constexpr std::size_t READ_CHUNK_BYTES = 96 * 1024;

// The two places pictures are read from: an open file whose size is known,
// and bytes in memory (the fuzz target).
class FileBytes {
  public:
    // Borrows the open file, which must outlive this object; closing it is left to the owner.
    FileBytes(std::FILE* f, std::uint64_t size) : f_(f), size_(size) {}
    std::uint64_t size() const { return size_; }
    std::size_t read(std::uint8_t* to, std::size_t n) { return std::fread(to, 1, n, f_); }
    bool seek(std::uint64_t offset) {
        // fseek takes a long, which has 32 bits on some platforms, so a larger offset is refused
        // instead of being cut short by the cast.
        return offset <= static_cast<std::uint64_t>(std::numeric_limits<long>::max()) &&
               std::fseek(f_, static_cast<long>(offset), SEEK_SET) == 0;
    }

  private:
    std::FILE* f_;
    std::uint64_t size_;
};

// Has the same size, read and seek as FileBytes, so read_bmp_from can be instantiated with either.
// It refers to the caller's bytes without copying them.
class MemoryBytes {
  public:
    explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const { return bytes_.size(); }
    std::size_t read(std::uint8_t* to, std::size_t n) {
        // `at_` never exceeds the size, so this subtraction can't wrap; at the end of the data n
        // becomes 0.
        n = std::min(n, bytes_.size() - at_);
        // An empty span may have a null data pointer, which memcpy must not be given.
        if (n > 0) std::memcpy(to, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    bool seek(std::uint64_t offset) {
        if (offset > bytes_.size()) return false;
        at_ = static_cast<std::size_t>(offset);
        return true;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Returns the readers' failure value, so a check can refuse and return in one statement. Pixels
// already read are freed with the old image.
int refuse(BmpError why, BmpError* error, ImageBuffer& image) {
    image = {};
    if (error != nullptr) *error = why;
    return 0;
}

// The smallest power of two not below n (n >= 1).
std::int64_t pow2_at_least(std::int64_t n) {
    // Counted in 64 bits: for the largest 32-bit n the loop ends at 2^31, which an int32 can't
    // hold. An n of 5 gives 8, and 8 stays 8.
    std::int64_t p = 1;
    while (p < n) p *= 2;
    return p;
}

// Sample position along one side: source index and weight of the next one.
// A side of one pixel, or a target side of one, samples index 0 alone.
struct Sample {
    std::int32_t index;
    std::int32_t next;
    // Share of `next` in the blend, from 0 up to but not including 1.
    float weight;
};

// The scale runs to source_size - 2, so that `next` stays inside the source even for the last
// target pixel. From 5 to 8 pixels, i = 3 gives 3 * 3 / 7 = 1.29: index 1, next 2, weight 0.29; i
// = 7 gives index 3, next 4, weight 0.
Sample sample_at(std::int32_t source_size, std::int32_t target_size, std::int32_t i) {
    if (source_size < 2 || target_size < 2) return {0, 0, 0.0f};
    const float f = static_cast<float>((source_size - 2) * i) / static_cast<float>(target_size - 1);
    const auto whole = static_cast<std::int32_t>(f);
    return {whole, whole + 1, f - static_cast<float>(whole)};
}

} // namespace

void rgb_to_rgba(const std::uint8_t* __restrict rgb, std::uint8_t* __restrict rgba,
                 std::size_t pixels) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels (three 32-bit words) at a time: each output word is the
        // three colour bytes of one pixel, two of them straddling the input
        // words, with 0xFF above them.
        constexpr std::uint32_t opaque = 0xFF000000u;
        // The bound keeps the 12-byte load inside the input; up to three pixels are left to the
        // loop below.
        for (; i + 4 <= pixels; i += 4, rgb += 12, rgba += 16) {
            std::uint32_t w[3];
            std::memcpy(w, rgb, 12);
            // The top byte of a shifted or plain word may hold a colour of the following pixel.
            // OR-ing 0xFF over it both removes that and sets the alpha.
            const std::uint32_t out[4] = {w[0] | opaque, (w[0] >> 24) | (w[1] << 8) | opaque,
                                          (w[1] >> 16) | (w[2] << 16) | opaque,
                                          (w[2] >> 8) | opaque};
            std::memcpy(rgba, out, 16);
        }
    }
    for (; i < pixels; ++i, rgb += 3, rgba += 4) {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
        rgba[3] = 0xFF;
    }
}

// Callers recognise failure by a null `pixels`: the image is emptied first and filled in just when
// the memory was had.
void image_alloc(std::int32_t w, std::int32_t h, std::int32_t channels, ImageBuffer& image) {
    image = {};
    if (w <= 0 || h <= 0 || channels <= 0) return;
    // Multiplied in 64 bits: 32768 x 32768 x 3 is 3221225472 bytes, more than an int32 holds.
    const auto bytes = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) *
                       static_cast<std::uint64_t>(channels);
    if (bytes > std::numeric_limits<std::size_t>::max()) return;
    // Zeroed, and no exception when the bytes cannot be had.
    std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow)
                                               std::uint8_t[static_cast<std::size_t>(bytes)]());
    if (pixels == nullptr) return;
    image = {w, h, channels, std::move(pixels)};
}

namespace {

// Checks run from the signature to the sizes, and the first that fails names the error. Width and
// height are proved positive and bounded before row sizes are computed from them.
template <class Bytes>
int read_bmp_from(Bytes& file, const PixelKind& kind, ImageBuffer& image, BmpError* error) {
    image = {};
    if (error != nullptr) *error = BmpError::none;

    std::uint8_t header[BMP_HEADER_BYTES];
    const std::size_t got = file.read(header, BMP_HEADER_BYTES);
    // Tested before the length, so a short file of another type is reported as no BMP, while one
    // of fewer than two bytes counts as truncated.
    if (got >= 2 && le16(header + OFFSET_SIGNATURE) != BMP_SIGNATURE) {
        return refuse(BmpError::not_bmp, error, image);
    }
    if (got < BMP_HEADER_BYTES) return refuse(BmpError::truncated, error, image);

    // Read as signed: a BMP stored top row first has a negative height and is refused below as
    // bad_size.
    const auto width = static_cast<std::int32_t>(le32(header + OFFSET_WIDTH));
    const auto height = static_cast<std::int32_t>(le32(header + OFFSET_HEIGHT));
    if (static_cast<std::int32_t>(le16(header + OFFSET_BITS_PER_PIXEL)) != kind.bits) {
        return refuse(kind.otherwise, error, image);
    }
    if (le32(header + OFFSET_COMPRESSION) != 0) return refuse(BmpError::compressed, error, image);
    if (width <= 0 || height <= 0) return refuse(BmpError::bad_size, error, image);
    if (width > BMP_MAX_WIDTH) return refuse(BmpError::too_wide, error, image);
    if (std::int64_t{width} * height > BMP_MAX_PIXELS) {
        return refuse(BmpError::too_large, error, image);
    }

    const auto file_size = static_cast<std::int64_t>(file.size());
    const std::int64_t offset = le32(header + OFFSET_PIXEL_DATA);
    // The offset must leave room for the minimum the reader demands; one equal to the file size
    // passes here and fails the row check below.
    if (offset < BMP_MIN_PIXEL_OFFSET || offset > file_size) {
        return refuse(BmpError::bad_offset, error, image);
    }
    const std::size_t pixel_bytes = static_cast<std::size_t>(width) * kind.channels;
    // File rows are filled up to a multiple of four bytes: 5 RGB pixels take 15 bytes and occupy
    // 16.
    const std::size_t row_bytes = (pixel_bytes + 3) / 4 * 4;
    // Done before allocating, so a header that claims a huge picture in a small file costs no
    // memory. A 5 x 3 RGB picture at offset 54 needs 54 + 16 * 3 = 102 bytes.
    if (offset + static_cast<std::int64_t>(row_bytes) * height > file_size) {
        return refuse(BmpError::truncated, error, image);
    }
    if (!file.seek(static_cast<std::uint64_t>(offset))) {
        return refuse(BmpError::truncated, error, image);
    }

    image_alloc(width, height, kind.channels, image);
    if (image.pixels == nullptr) return refuse(BmpError::out_of_memory, error, image);

    // Row r of the file becomes row r of the image, so the bottom row of the
    // picture stays first; the filler bytes at the end of each file row are
    // left behind.
    const std::size_t rows_per_chunk = std::max<std::size_t>(1, READ_CHUNK_BYTES / row_bytes);
    // At 6144 RGB pixels a row has 18432 bytes, so 98304 / 18432 gives 5 rows to a read.
    std::vector<std::uint8_t> chunk(rows_per_chunk * row_bytes);
    for (std::int32_t r = 0; r < height;) {
        const std::size_t n =
            std::min<std::size_t>(rows_per_chunk, static_cast<std::size_t>(height - r));
        // A read can still fall short after the size check, for instance when the file shrinks
        // meanwhile; the half-filled image is then dropped.
        if (file.read(chunk.data(), n * row_bytes) != n * row_bytes) {
            return refuse(BmpError::truncated, error, image);
        }
        // `r` advances here, along with `k`, which is why the outer loop has no increment.
        for (std::size_t k = 0; k < n; ++k, ++r) {
            // Image rows lie `pixel_bytes` apart and file rows `row_bytes` apart; mixing the two
            // would slant the picture.
            std::uint8_t* to = image.pixels.get() + static_cast<std::size_t>(r) * pixel_bytes;
            if (kind.channels == RGB_CHANNELS) {
                bgr_to_rgb(chunk.data() + k * row_bytes, to, static_cast<std::size_t>(width));
            } else {
                std::memcpy(to, chunk.data() + k * row_bytes, pixel_bytes);
            }
        }
    }
    return 1;
}

// Separates a file that can't be opened (a non-zero cause) from one that is not regular (cause 0).
// The InputFile stays alive until read_bmp_from has returned, as FileBytes needs.
int read_bmp_file(const char* path, const PixelKind& kind, ImageBuffer& image, BmpError* error) {
    image = {};
    InputFile in = os_open_input(path);
    if (!in.file) {
        const int cause = in.cause;
        refuse(in.cause != 0 ? BmpError::cannot_open : BmpError::not_regular, error, image);
        // Set after refuse, whose freeing of memory might change errno, so the caller sees the
        // cause of the failed open.
        errno = cause;
        return 0;
    }
    FileBytes bytes(in.file.get(), in.size);
    return read_bmp_from(bytes, kind, image, error);
}

} // namespace

int read_bmp(const char* path, ImageBuffer& image, BmpError* error) {
    return read_bmp_file(path, RGB_PIXELS, image, error);
}

int read_bmp_bytes(std::span<const std::uint8_t> data, ImageBuffer& image, BmpError* error) {
    MemoryBytes bytes(data);
    return read_bmp_from(bytes, RGB_PIXELS, image, error);
}

int read_bmp_indices(const char* path, ImageBuffer& image, BmpError* error) {
    return read_bmp_file(path, INDEX_PIXELS, image, error);
}

int read_bmp_indices_bytes(std::span<const std::uint8_t> data, ImageBuffer& image,
                           BmpError* error) {
    MemoryBytes bytes(data);
    return read_bmp_from(bytes, INDEX_PIXELS, image, error);
}

const char* bmp_error_text(BmpError error) {
    switch (error) {
    case BmpError::none:
        return "no error";
    case BmpError::cannot_open:
        return "it cannot be opened";
    case BmpError::not_regular:
        return "it is no regular file";
    case BmpError::not_bmp:
        return "it is no BMP picture";
    case BmpError::truncated:
        return "it ends before its pixels do";
    case BmpError::bad_size:
        return "its width or height is not positive";
    case BmpError::too_wide:
        return "it is wider than the reader takes";
    case BmpError::too_large:
        return "it has more pixels than the reader takes";
    case BmpError::not_24_bit:
        return "it is not a 24-bit picture";
    case BmpError::not_8_bit:
        return "it is not an 8-bit picture";
    case BmpError::compressed:
        return "it is compressed";
    case BmpError::bad_offset:
        return "its pixel data is said to lie outside the file";
    case BmpError::out_of_memory:
        return "there is no memory for its pixels";
    }
    // Reached for a value outside the enumeration. Without a default case, compilers can warn when
    // a new BmpError has no text.
    return "it cannot be read";
}

// Sizes below 1 count as 1. With a max_side of 2048, 600 gives 1024 and 3000 gives 2048. The cap
// is returned as it is, so the result is a power of two for certain only if max_side is one.
std::int32_t pow2_side(std::int32_t size, std::int32_t max_side) {
    const std::int64_t p = pow2_at_least(size < 1 ? 1 : size);
    return static_cast<std::int32_t>(p > max_side ? max_side : p);
}

void resample_pow2(const ImageBuffer& source, ImageBuffer& target) {
    resample_pow2_max(source, target, CHART_MAX_SIDE);
}

// Bilinear resampling, each side scaled on its own, so the proportions may change. `source` and
// `target` must be different images, since the target is emptied before the source is looked at.
// Index pictures are refused by their channel count: a blend of two indices would name an
// unrelated entry.
void resample_pow2_max(const ImageBuffer& source, ImageBuffer& target, std::int32_t max_side) {
    target = {};
    if (source.pixels == nullptr || source.width <= 0 || source.height <= 0 ||
        source.channels != RGB_CHANNELS || max_side < 1) {
        return;
    }
    const std::int32_t th = pow2_side(source.height, max_side);
    const std::int32_t tw = pow2_side(source.width, max_side);
    image_alloc(tw, th, RGB_CHANNELS, target);
    if (target.pixels == nullptr) return;

    // Column positions are the same for all rows, so they are computed once.
    std::vector<Sample> columns(static_cast<std::size_t>(tw));
    for (std::int32_t j = 0; j < tw; ++j) columns[j] = sample_at(source.width, tw, j);
    const std::size_t stride = static_cast<std::size_t>(source.width) * 3;
    for (std::int32_t i = 0; i < th; ++i) {
        const Sample y = sample_at(source.height, th, i);
        const std::uint8_t* row0 = source.pixels.get() + static_cast<std::size_t>(y.index) * stride;
        const std::uint8_t* row1 = source.pixels.get() + static_cast<std::size_t>(y.next) * stride;
        std::uint8_t* out = target.pixels.get() + static_cast<std::size_t>(i) * tw * 3;
        for (std::int32_t j = 0; j < tw; ++j) {
            const Sample& x = columns[j];
            for (int k = 0; k < 3; ++k) {
                // Blends along the two source rows first, then between them. The weights of a pair
                // add up to 1, so the result stays in the byte range.
                const float upper =
                    (1.0f - x.weight) * row0[x.index * 3 + k] + x.weight * row0[x.next * 3 + k];
                const float lower =
                    (1.0f - x.weight) * row1[x.index * 3 + k] + x.weight * row1[x.next * 3 + k];
                const float value = (1.0f - y.weight) * upper + y.weight * lower;
                // The cast cuts the fraction off: 10 and 20 with a weight of 0.25 give 12.5,
                // stored as 12.
                out[j * 3 + k] = static_cast<std::uint8_t>(value);
            }
        }
    }
}

} // namespace quorbel
