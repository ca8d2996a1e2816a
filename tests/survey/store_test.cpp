#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "survey/store.h"
#include "tests/support/test_files.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

class StoreFile : public ::testing::Test {
  protected:
    void SetUp() override { record_store.record_count = 0; }
    static std::vector<std::uint8_t> read_bytes(const std::string& p) {
        const std::string bytes = read_file(p);
        return {bytes.begin(), bytes.end()};
    }
    static std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<std::uint8_t> b(n);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        return b;
    }

    TempDir dir;
};

TEST_F(StoreFile, RecordCountIsSizeDividedBy80) {
    const struct {
        std::size_t bytes;
        std::uint32_t records;
    } cases[] = {{0, 0}, {79, 0}, {80, 1}, {81, 1}, {80 * 20 + 79, 20}, {80 * 5000, 5000}};
    for (const auto& c : cases) {
        record_store.record_count = 77;
        write_file(dir.path("f.lto"), random_bytes(c.bytes, 1));
        FileError e = FileError::cannot_open;
        ASSERT_TRUE(load_record_file(dir.path("f.lto"), &e)) << c.bytes;
        EXPECT_EQ(e, FileError::none);
        EXPECT_EQ(record_store.record_count, c.records) << c.bytes;
    }
}

TEST_F(StoreFile, LoadThenSaveIsByteIdentical) {
    const auto bytes = random_bytes(80 * 37, 2); // spare bits set too
    write_file(dir.path("in.lto"), bytes);
    ASSERT_TRUE(load_record_file(dir.path("in.lto")));
    ASSERT_TRUE(save_record_file(dir.path("out.lto")));
    EXPECT_EQ(read_bytes(dir.path("out.lto")), bytes);
}

TEST_F(StoreFile, LoadReadsLittleEndianWordsAndHighCountyCodes) {
    std::vector<std::uint8_t> bytes(80, 0);
    bytes[76] = 0xFF; // Q67 = 511: bits 0-8 of word 19
    bytes[77] = 0x01;
    bytes[0] = 0x21; // Q1 = 1, Q2 = 2
    write_file(dir.path("one.lto"), bytes);
    ASSERT_TRUE(load_record_file(dir.path("one.lto")));
    ASSERT_EQ(record_store.record_count, 1u);
    EXPECT_EQ(read_field(record_store.records[0], Field::Q67), 511u);
    EXPECT_EQ(read_field(record_store.records[0], Field::Q1), 1u);
    EXPECT_EQ(read_field(record_store.records[0], Field::Q2), 2u);
}

TEST_F(StoreFile, SmallerLoadReplacesLargerOne) {
    write_file(dir.path("20.lto"), random_bytes(80 * 20, 3));
    write_file(dir.path("10.lto"), random_bytes(80 * 10, 4));
    ASSERT_TRUE(load_record_file(dir.path("20.lto")));
    ASSERT_TRUE(load_record_file(dir.path("10.lto")));
    EXPECT_EQ(record_store.record_count, 10u);
    ASSERT_TRUE(save_record_file(dir.path("out.lto")));
    EXPECT_EQ(read_bytes(dir.path("out.lto")), read_bytes(dir.path("10.lto")));
}

TEST_F(StoreFile, EmptyStoreSavesAnEmptyFile) {
    record_store.record_count = 0;
    ASSERT_TRUE(save_record_file(dir.path("empty.lto")));
    EXPECT_EQ(fs::file_size(dir.path("empty.lto")), 0u);
    record_store.record_count = 3;
    ASSERT_TRUE(load_record_file(dir.path("empty.lto")));
    EXPECT_EQ(record_store.record_count, 0u);
}

TEST_F(StoreFile, RefusedLoadsLeaveTheStoreUnchanged) {
    const auto original = random_bytes(80 * 5, 5);
    write_file(dir.path("good.lto"), original);
    write_file(dir.path("big.lto"), random_bytes(80 * 5001, 6));
    const struct {
        std::string file;
        FileError error;
        const char* fault;
    } cases[] = {
        {dir.path("missing.lto"), FileError::cannot_open, "a missing file is reported, not loaded"},
        {dir.path("big.lto"), FileError::too_many_records, "5001 records would overrun the store"},
        {dir.path().string(), FileError::none, "a folder is not a record file"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(load_record_file(dir.path("good.lto")));
        FileError e = FileError::none;
        EXPECT_FALSE(load_record_file(c.file, &e)) << c.fault;
        if (c.error != FileError::none) {
            EXPECT_EQ(e, c.error) << c.fault;
        }
        EXPECT_NE(e, FileError::none) << c.fault;
        EXPECT_EQ(record_store.record_count, 5u) << c.fault;
        ASSERT_TRUE(save_record_file(dir.path("check.lto")));
        EXPECT_EQ(read_bytes(dir.path("check.lto")), original) << c.fault;
    }
    EXPECT_NE(describe_file_error(FileError::too_many_records, "big.lto").find("5000"),
              std::string::npos);
}

TEST_F(StoreFile, FailedSaveLeavesTheOldFileAndReportsIt) {
    const auto old_bytes = random_bytes(80 * 2, 7);
    write_file(dir.path("keep.lto"), old_bytes);
    write_file(dir.path("new.lto"), random_bytes(80 * 3, 8));
    ASSERT_TRUE(load_record_file(dir.path("new.lto")));

    FileError e = FileError::none;
    EXPECT_FALSE(save_record_file(dir.path("no-such-folder/x.lto"), &e));
    EXPECT_EQ(e, FileError::cannot_create);

#ifdef _WIN32
    // A target another program holds open without sharing cannot be
    // replaced: the save fails and the file stays as it was.
    {
        const test::HeldOpen held(dir.path("keep.lto"));
        EXPECT_FALSE(save_record_file(dir.path("keep.lto"), &e));
        EXPECT_EQ(e, FileError::cannot_replace);
    }
    EXPECT_EQ(read_bytes(dir.path("keep.lto")), old_bytes);
#else
    if (::geteuid() != 0) { // root ignores folder permissions
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(save_record_file(dir.path("keep.lto"), &e));
        fs::permissions(dir.path(), fs::perms::owner_all);
        EXPECT_EQ(read_bytes(dir.path("keep.lto")), old_bytes);
    }
    // A full disk: /dev/full accepts the open but fails every write. It is
    // no regular file, so it is written in place and must stay a device.
    // (Windows has no such device.)
    EXPECT_FALSE(save_record_file("/dev/full", &e));
    EXPECT_EQ(e, FileError::write_failed);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
#endif
    // No temporary files are left behind.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(StoreFile, SaveReplacesAnExistingFileWhole) {
    write_file(dir.path("t.lto"), random_bytes(80 * 9, 9));
    write_file(dir.path("src.lto"), random_bytes(80 * 4, 10));
    ASSERT_TRUE(load_record_file(dir.path("src.lto")));
    ASSERT_TRUE(save_record_file(dir.path("t.lto")));
    EXPECT_EQ(read_bytes(dir.path("t.lto")), read_bytes(dir.path("src.lto")));
}

} // namespace
} // namespace quorbel
