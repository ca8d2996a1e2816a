#include "survey/store.h"
#include "survey/os_file.h"

#include <cstdio>
#include <memory>

namespace quorbel {

RecordStore record_store{};

namespace {

void set_error(FileError* out, FileError e) {
    if (out != nullptr) *out = e;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One static buffer the size of a full store, so a load is a single read and
// the store changes only once the whole file has been read.
std::uint8_t file_bytes[MAX_RECORDS * RECORD_BYTES];

} // namespace

bool load_record_file(const std::string& path, FileError* error) {
    FilePtr f(os_fopen(path, "rb"));
    if (!f) {
        set_error(error, FileError::cannot_open);
        return false;
    }
    if (std::fseek(f.get(), 0, SEEK_END) != 0) {
        set_error(error, FileError::read_failed);
        return false;
    }
    const long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) {
        set_error(error, FileError::read_failed);
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(size) / RECORD_BYTES;
    if (count > MAX_RECORDS) {
        set_error(error, FileError::too_many_records);
        return false;
    }
    const std::size_t bytes = count * RECORD_BYTES;
    if (std::fread(file_bytes, 1, bytes, f.get()) != bytes) {
        set_error(error, FileError::read_failed);
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        record_from_bytes(std::span<const std::uint8_t, RECORD_BYTES>(file_bytes + i * RECORD_BYTES,
                                                                      RECORD_BYTES),
                          record_store.records[i]);
    }
    record_store.record_count = static_cast<std::uint32_t>(count);
    set_error(error, FileError::none);
    return true;
}

bool save_record_file(const std::string& path, FileError* error) {
    const std::size_t count = record_store.record_count;
    for (std::size_t i = 0; i < count; ++i) {
        record_to_bytes(record_store.records[i], std::span<std::uint8_t, RECORD_BYTES>(
                                                     file_bytes + i * RECORD_BYTES, RECORD_BYTES));
    }
    const std::size_t bytes = count * RECORD_BYTES;
    const FileError e = write_file_atomically(path, [&](std::FILE* f) {
        return bytes == 0 || std::fwrite(file_bytes, 1, bytes, f) == bytes;
    });
    set_error(error, e);
    return e == FileError::none;
}

} // namespace quorbel
