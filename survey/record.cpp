#include "survey/record.h"

#include <bit>
#include <cstring>

namespace quorbel {

std::optional<Field> find_field(std::string_view name) {
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        if (FIELD_TABLE[i].name == name) return static_cast<Field>(i);
    }
    return std::nullopt;
}

// Words are assembled from their bytes explicitly, so a host of either byte
// order reads and writes the same file; on a little-endian host the bytes
// are the words already.
void record_from_bytes(std::span<const std::uint8_t, RECORD_BYTES> bytes, RespondentRecord& out) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.words, bytes.data(), RECORD_BYTES);
        return;
    }
    for (std::size_t w = 0; w < RECORD_WORDS; ++w) {
        const std::uint8_t* b = bytes.data() + 4 * w;
        out.words[w] = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                       std::uint32_t{b[3]} << 24;
    }
}

void record_to_bytes(const RespondentRecord& r, std::span<std::uint8_t, RECORD_BYTES> out) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data(), r.words, RECORD_BYTES);
        return;
    }
    for (std::size_t w = 0; w < RECORD_WORDS; ++w) {
        std::uint8_t* b = out.data() + 4 * w;
        b[0] = static_cast<std::uint8_t>(r.words[w]);
        b[1] = static_cast<std::uint8_t>(r.words[w] >> 8);
        b[2] = static_cast<std::uint8_t>(r.words[w] >> 16);
        b[3] = static_cast<std::uint8_t>(r.words[w] >> 24);
    }
}

} // namespace quorbel
