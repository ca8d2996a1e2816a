// The record store and its file: sizes, byte order, what a load refuses and
// what it reports, and the facts of the records it loaded.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/geography.h"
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
    // The bytes of `n` records the program could have written: random spare
    // bits, county and Q68, every answer 0 (not asked).
    static std::vector<std::uint8_t> record_bytes(std::size_t n, unsigned seed) {
        std::vector<std::uint8_t> b = random_bytes(n * RECORD_BYTES, seed);
        for (std::size_t i = 0; i < n; ++i) {
            const std::span<std::uint8_t, RECORD_BYTES> bytes(b.data() + i * RECORD_BYTES,
                                                              RECORD_BYTES);
            RespondentRecord r;
            record_from_bytes(bytes, r);
            const std::uint32_t county = read_field(r, Field::Q67) % 256;
            for (std::size_t f = 0; f < FIELD_COUNT; ++f)
                if (static_cast<Field>(f) != Field::Q68) store_field(r, static_cast<Field>(f), 0);
            store_field(r, Field::Q67, county);
            record_to_bytes(r, bytes);
        }
        return b;
    }

    TempDir dir;
};

TEST_F(StoreFile, RecordCountIsSizeDividedBy80) {
    const struct {
        std::size_t bytes;
        std::uint32_t records;
    } cases[] = {{0, 0}, {80, 1}, {80 * 20, 20}, {80 * 5000, 5000}};
    for (const auto& c : cases) {
        record_store.record_count = 77;
        write_file(dir.path("f.lto"), record_bytes(c.bytes / RECORD_BYTES, 1));
        FileStatus status;
        status.error = FileError::cannot_open;
        RecordCheck check;
        ASSERT_TRUE(load_record_file(dir.path("f.lto"), &status, &check)) << c.bytes;
        EXPECT_EQ(status.error, FileError::none);
        EXPECT_EQ(record_store.record_count, c.records) << c.bytes;
        EXPECT_EQ(check.records, c.records) << c.bytes;
    }
}

TEST_F(StoreFile, LoadThenSaveIsByteIdentical) {
    const auto bytes = record_bytes(37, 2); // spare bits set too
    write_file(dir.path("in.lto"), bytes);
    ASSERT_TRUE(load_record_file(dir.path("in.lto")));
    ASSERT_TRUE(save_record_file(dir.path("out.lto")));
    EXPECT_EQ(read_bytes(dir.path("out.lto")), bytes);
}

TEST_F(StoreFile, LoadReadsLittleEndianWordsAndHighCountyCodes) {
    std::vector<std::uint8_t> bytes(80, 0);
    // Word 19 starts at byte 19 * 4 = 76. FF 01 read low byte first is 0x01FF = 511, which needs
    // all 9 bits of Q67, so a county code cut to 8 bits would read as 255. The code is off the
    // map, yet the load still succeeds.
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
    write_file(dir.path("20.lto"), record_bytes(20, 3));
    write_file(dir.path("10.lto"), record_bytes(10, 4));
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
    // The count is made non-zero again, so that the 0 below must come from the load. An empty file
    // is a valid file of no records, not an error.
    record_store.record_count = 3;
    ASSERT_TRUE(load_record_file(dir.path("empty.lto")));
    EXPECT_EQ(record_store.record_count, 0u);
}

// Every kind of file that is no record file (or cannot be read) is refused
// with its reason and the store keeps its records, and the message names
// the file and the reason.
TEST_F(StoreFile, RefusedLoadsLeaveTheStoreUnchanged) {
    const auto original = record_bytes(5, 5);
    write_file(dir.path("good.lto"), original);
    write_file(dir.path("big.lto"), random_bytes(80 * 5001, 6));
    std::string text = "A text file, not records.\n";
    text.resize(38, '.');
    write_file(dir.path("text.lto"), text);
    write_file(dir.path("79.lto"), random_bytes(79, 7));
    write_file(dir.path("81.lto"), random_bytes(81, 7));
    write_file(dir.path("1679.lto"), random_bytes(80 * 20 + 79, 7));
#if defined(_WIN32)
    // A named pipe with a server waiting: opening it connects at once.
    const std::string fifo = "\\\\.\\pipe\\quorbel-store-test";
    const HANDLE server = CreateNamedPipeA(fifo.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                           PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string device = "NUL";
    const int through_a_file = ENOENT; // the system says such a path is not there
#else
    const std::string fifo = dir.path("fifo.lto");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = "/dev/zero";
    const int through_a_file = ENOTDIR;
#endif
    const std::string long_name = dir.path(std::string(300, 'n') + ".lto");
    struct Case {
        std::string file;
        FileError error;
        int cause;                 // errno named, or 0
        FileKind kind;             // for not_regular
        std::uint64_t size;        // for not_whole_records
        std::string_view mentions; // a text the message holds
        const char* fault;
    };
    const Case cases[] = {
        {dir.path("missing.lto"), FileError::cannot_open, ENOENT, FileKind::regular, 0,
         "can't open", "a missing file loaded"},
        {dir.path("good.lto/x.lto"), FileError::cannot_open, through_a_file, FileKind::regular, 0,
         "can't open", "a path through a file"},
        {long_name, FileError::cannot_open, ENAMETOOLONG, FileKind::regular, 0, "can't open",
         "a name too long"},
        {dir.path("big.lto"), FileError::too_many_records, 0, FileKind::regular, 0, "5000",
         "5001 records would overrun the store"},
        {dir.path().string(), FileError::not_regular, 0, FileKind::folder, 0, "a folder",
         "a folder taken for a record file"},
        {fifo, FileError::not_regular, 0, FileKind::fifo, 0, "FIFO", "a FIFO hanging the open"},
        {device, FileError::not_regular, 0, FileKind::character_device, 0, "character device",
         "a device loaded as an empty store"},
        {dir.path("text.lto"), FileError::not_whole_records, 0, FileKind::regular, 38, "38 bytes",
         "a text file renamed .lto loaded as an empty store"},
        {dir.path("79.lto"), FileError::not_whole_records, 0, FileKind::regular, 79, "79 bytes",
         "a file short of one record loaded as none"},
        {dir.path("81.lto"), FileError::not_whole_records, 0, FileKind::regular, 81, "81 bytes",
         "one byte after a record ignored"},
        {dir.path("1679.lto"), FileError::not_whole_records, 0, FileKind::regular, 1679,
         "1679 bytes", "a cut last record ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(load_record_file(dir.path("good.lto")));
        FileStatus status;
        EXPECT_FALSE(load_record_file(c.file, &status));
        EXPECT_EQ(status.error, c.error);
        EXPECT_EQ(status.cause, c.cause);
        if (c.error == FileError::not_regular) {
            EXPECT_EQ(status.kind, c.kind);
        }
        if (c.error == FileError::not_whole_records) {
            EXPECT_EQ(status.size, c.size);
        }
        const std::string text = describe_file_error(status, c.file);
        EXPECT_NE(text.find(c.file), std::string::npos) << text;
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
        if (c.cause != 0) {
            EXPECT_NE(text.find(std::strerror(c.cause)), std::string::npos) << text;
        }
        EXPECT_EQ(record_store.record_count, 5u);
        ASSERT_TRUE(save_record_file(dir.path("check.lto")));
        EXPECT_EQ(read_bytes(dir.path("check.lto")), original);
    }
#if defined(_WIN32)
    CloseHandle(server);
#endif
}

#if defined(__linux__)
// A system file says it is 0 bytes long but is not: what it really holds is
// no record file, and a load of "0 records" would empty the store.
TEST_F(StoreFile, FileLargerThanItsSizeIsRefused) {
    write_file(dir.path("good.lto"), record_bytes(2, 9));
    ASSERT_TRUE(load_record_file(dir.path("good.lto")));
    FileStatus status;
    EXPECT_FALSE(load_record_file("/proc/self/status", &status));
    EXPECT_EQ(status.error, FileError::changed);
    EXPECT_EQ(record_store.record_count, 2u);
}
#endif

// The in-memory load refuses as the file load does.
TEST_F(StoreFile, BytesInMemoryLoadAsAFileWould) {
    // One buffer serves both halves of the test: all 241 bytes are refused for the odd byte at the
    // end, and the first 240 then load as three records.
    const auto bytes = random_bytes(80 * 3 + 1, 11);
    // A count that neither load would give, so that a refused load which touched it is noticed.
    record_store.record_count = 4;
    FileStatus status;
    EXPECT_FALSE(load_record_bytes(std::span(bytes.data(), bytes.size()), &status));
    EXPECT_EQ(status.error, FileError::not_whole_records);
    EXPECT_EQ(status.size, 241u);
    EXPECT_EQ(record_store.record_count, 4u);
    RecordCheck check;
    ASSERT_TRUE(load_record_bytes(std::span(bytes.data(), 240), &status, &check));
    EXPECT_EQ(record_store.record_count, 3u);
    EXPECT_EQ(check.records, 3u);
}

// A record with one field set to `value` over an otherwise sound record:
// county 1, every answer 0 (not asked).
RespondentRecord with_field(Field f, std::uint32_t value) {
    RespondentRecord r{};
    // The county is stored before `f`, so that a row testing Q67 itself replaces the 1. In the
    // other order each such row would test county 1.
    store_field(r, Field::Q67, 1);
    store_field(r, f, value);
    return r;
}

// The check counts records whose codes no answer has: one row per rule.
TEST(RecordCheck, CountsCodesOutsideTheAnswers) {
    const struct {
        RespondentRecord record;
        std::uint32_t county_out, answer_out, impossible;
        const char* rule;
    } cases[] = {
        {with_field(Field::Q67, 1), 0, 0, 0, "the first county"},
        {with_field(Field::Q67, 254), 0, 0, 0, "the last county"},
        {with_field(Field::Q67, 0), 0, 0, 0, "county 0 (UNKNOWN), a row of the table, suspect"},
        {with_field(Field::Q67, 255), 1, 0, 0, "county 255 (name not found) not suspect"},
        {with_field(Field::Q67, 256), 1, 0, 1, "a county code past the table possible"},
        {with_field(Field::Q67, 511), 1, 0, 1, "the widest county code possible"},
        {with_field(Field::Q1, 1), 0, 0, 0, "Q1 Yes"},
        {with_field(Field::Q1, 9), 0, 0, 0, "Q1 Refused"},
        {with_field(Field::Q1, 3), 0, 1, 1, "Q1 has no answer 3"},
        {with_field(Field::Q1, 15), 0, 0, 0, "a missing answer (all ones) is no fault"},
        {with_field(Field::Q4, 98), 0, 0, 0, "Don't know of a count question"},
        {with_field(Field::Q4, 5), 0, 1, 1, "class 5 of a four-class question"},
        {with_field(Field::Q7, 998), 0, 0, 0, "Don't know of a dollar question"},
        {with_field(Field::Q7, 98), 0, 1, 1, "98 in a question that keeps 998"},
        {with_field(Field::Q72, 1), 0, 0, 0, "born up to 1900, a class the import stores"},
        {with_field(Field::Q72, 7), 0, 1, 1, "a birth-year class past the last"},
        {with_field(Field::Q72, 1999), 0, 0, 0, "birth year refused"},
        {with_field(Field::GEND, 2), 0, 0, 0, "Female"},
        {with_field(Field::GEND, 3), 0, 1, 1, "gender 3"},
        {with_field(Field::Q74, 89), 0, 0, 0, "income Don't know"},
        {with_field(Field::Q63, 15), 0, 0, 0, "occupation Don't know/Refused"},
        {with_field(Field::Q63, 16), 0, 1, 1, "an occupation past the last"},
        {with_field(Field::Q68, 131070), 0, 0, 0, "Q68 is a number, not an answer"},
    };
    for (const auto& c : cases) {
        for (const bool one_by_one : {false, true}) {
            const RecordCheck check = one_by_one ? check_records_one_by_one(std::span(&c.record, 1))
                                                 : check_records(std::span(&c.record, 1));
            EXPECT_EQ(check.records, 1u) << c.rule;
            EXPECT_EQ(check.county_out_of_range, c.county_out) << c.rule;
            EXPECT_EQ(check.answer_out_of_range, c.answer_out) << c.rule;
            EXPECT_EQ(check.impossible, c.impossible) << c.rule;
        }
    }
    // A record with two bad answers counts once; the counts add up.
    RespondentRecord two_bad = with_field(Field::Q1, 3);
    store_field(two_bad, Field::GEND, 3);
    store_field(two_bad, Field::Q67, 300);
    const RespondentRecord set[] = {two_bad, with_field(Field::Q1, 1), two_bad};
    const RecordCheck check = check_records(set);
    EXPECT_EQ(check.records, 3u);
    EXPECT_EQ(check.county_out_of_range, 2u);
    EXPECT_EQ(check.answer_out_of_range, 2u);
    EXPECT_EQ(check.impossible, 2u);
}

// The check eight fields at a time (where the processor has AVX2) gives
// what the one-by-one check gives: every value of every field, each alone
// in a sound record, and records of random bits.
TEST(RecordCheck, EightAtATimeAgreesWithOneByOne) {
    std::vector<RespondentRecord> records;
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const Field f = static_cast<Field>(i);
        for (std::uint32_t v = 0; v <= field_mask(f); ++v) records.push_back(with_field(f, v));
    }
    std::mt19937 rng(21);
    for (int i = 0; i < 20000; ++i) {
        RespondentRecord r;
        for (auto& w : r.words) w = static_cast<std::uint32_t>(rng());
        // Mostly sound fields, so a record's one bad field decides.
        if (i % 2 == 0) {
            const RespondentRecord sound = with_field(Field::Q1, 1);
            const Field f = static_cast<Field>(rng() % FIELD_COUNT);
            const std::uint32_t v = read_field(r, f);
            r = sound;
            store_field(r, f, v);
        }
        records.push_back(r);
    }
    // Each record alone, so a fault in one lane shows as that record.
    std::uint32_t outside = 0;
    for (const RespondentRecord& r : records) {
        const RecordCheck a = check_records(std::span(&r, 1));
        const RecordCheck b = check_records_one_by_one(std::span(&r, 1));
        ASSERT_EQ(a.county_out_of_range, b.county_out_of_range);
        ASSERT_EQ(a.answer_out_of_range, b.answer_out_of_range)
            << "record words " << r.words[0] << " " << r.words[16] << " " << r.words[17];
        ASSERT_EQ(a.impossible, b.impossible);
        outside += b.answer_out_of_range;
    }
    EXPECT_GT(outside, 1000u) << "the records should hold bad codes to tell apart";
    EXPECT_LT(outside, records.size());
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_TRUE(check_records_eight_at_a_time())
            << "an answer set no longer has the shape the eight-lane check takes";
    }
#endif
}

// A file of whole records none of which the program could have written (a
// text file renamed) is no record file: refused, with the store as it was.
// Nine such records say too little and load; a file mostly of them loads,
// but the caller may decline it once shown the check.
TEST_F(StoreFile, FilesOfRecordsTheProgramNeverWritesAreRefusedOrAskedAbout) {
    std::string text;
    while (text.size() < 76 * 80) text += "Quorbel reads record files. This is a README file.\n";
    text.resize(76 * 80);
    write_file(dir.path("README.lto"), text);
    write_file(dir.path("good.lto"), record_bytes(5, 12));
    ASSERT_TRUE(load_record_file(dir.path("good.lto")));
    FileStatus status;
    RecordCheck check;
    EXPECT_FALSE(load_record_file(dir.path("README.lto"), &status, &check));
    EXPECT_EQ(status.error, FileError::not_record_file);
    EXPECT_EQ(status.size, 76u);
    EXPECT_EQ(check.impossible, 76u) << "ASCII text fits no record's answers";
    EXPECT_EQ(record_store.record_count, 5u);
    const std::string message = describe_file_error(status, dir.path("README.lto"));
    EXPECT_NE(message.find("is no record file"), std::string::npos) << message;

    const auto bad = [](std::size_t n) {
        std::vector<std::uint8_t> b(n * RECORD_BYTES, 0);
        for (std::size_t i = 0; i < n; ++i) b[i * RECORD_BYTES] = 0x03; // Q1 = 3, no answer
        return b;
    };
    // Nine impossible records: too few to tell.
    ASSERT_TRUE(load_record_bytes(bad(9), &status, &check));
    EXPECT_EQ(check.impossible, 9u);
    EXPECT_FALSE(mostly_impossible(check)) << "nine records asked about";
    // Ten: refused.
    EXPECT_FALSE(load_record_bytes(bad(10), &status, &check));
    EXPECT_EQ(status.error, FileError::not_record_file);
    // Six of ten: the caller is shown the check first and may decline.
    std::vector<std::uint8_t> mixed = bad(10);
    for (std::size_t i = 6; i < 10; ++i) mixed[i * RECORD_BYTES] = 0x01;
    ASSERT_TRUE(load_record_file(dir.path("good.lto")));
    std::uint32_t shown = 0;
    EXPECT_FALSE(load_record_bytes(mixed, &status, &check, [&](const RecordCheck& c) {
        shown = c.impossible;
        return false;
    }));
    EXPECT_EQ(shown, 6u);
    EXPECT_EQ(status.error, FileError::declined);
    EXPECT_EQ(record_store.record_count, 5u) << "a declined file replaced the store";
    EXPECT_TRUE(load_record_bytes(mixed, &status, &check, [](const RecordCheck&) { return true; }));
    EXPECT_EQ(record_store.record_count, 10u);
    EXPECT_TRUE(mostly_impossible(check));
    // Five of ten is not more than half.
    for (std::size_t i = 5; i < 10; ++i) mixed[i * RECORD_BYTES] = 0x01;
    ASSERT_TRUE(load_record_bytes(mixed, &status, &check));
    EXPECT_FALSE(mostly_impossible(check));
}

// Whether `value` is one of `field`'s answers, found by a plain search of
// the catalogue and the demographic items: 0 (not asked) and the all-ones
// value (a missing answer) are every field's, and birth-year class 1 (born
// up to 1900) is the import's though no item offers it.
bool is_answer(Field field, std::uint32_t value) {
    if (value == 0 || value == field_mask(field)) return true;
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        if (question_field(row) != field) continue;
        for (std::size_t i = 0; i < question_table[row].answer_count; ++i)
            if (question_table[row].answers[i].code == value) return true;
        return false;
    }
    for (const DemographicAnswers& d : DEMOGRAPHIC_ANSWERS) {
        if (d.field != field) continue;
        for (const DemographicItem& item : d.items)
            if (item.code == value) return true;
        return field == Field::Q72 && value == 1;
    }
    return true; // Q67 and Q68 are no answers
}

// The sample carries a few keying slips (codes its questions lack) and a few
// counties off the map, as a real export does; the load's check counts the
// very records a plain recount finds.
TEST_F(StoreFile, SampleCheckCountsItsSlipsAndUnknownCounties) {
    RecordCheck check;
    ASSERT_TRUE(load_record_file(std::string(QUORBEL_SOURCE_DIR) + "/data/samples/survey.lto",
                                 nullptr, &check));
    EXPECT_EQ(check.records, record_store.record_count);
    std::uint32_t off_map = 0, slips = 0, impossible = 0;
    for (std::size_t i = 0; i < record_store.record_count; ++i) {
        const RespondentRecord& r = record_store.records[i];
        const std::uint32_t county = read_field(r, Field::Q67);
        // Its misspelt counties (255) are suspect; its UNKNOWN ones (0) are not.
        off_map += county > LAST_COUNTY;
        bool slip = false;
        for (std::size_t f = 0; f < FIELD_COUNT; ++f)
            slip = slip || !is_answer(static_cast<Field>(f), read_field(r, static_cast<Field>(f)));
        slips += slip;
        impossible += slip || county > COUNTY_NOT_FOUND;
    }
    EXPECT_EQ(check.county_out_of_range, off_map);
    EXPECT_EQ(check.answer_out_of_range, slips);
    EXPECT_EQ(check.impossible, impossible);
    EXPECT_GT(off_map, 0u);
    EXPECT_GT(slips, 0u) << "the sample should carry a few keying slips";
    EXPECT_LT(slips, record_store.record_count / 100) << "a few slips, not a broken import";
}

TEST_F(StoreFile, SaveReplacesAnExistingFileWhole) {
    write_file(dir.path("t.lto"), record_bytes(9, 9));
    write_file(dir.path("src.lto"), record_bytes(4, 10));
    ASSERT_TRUE(load_record_file(dir.path("src.lto")));
    ASSERT_TRUE(save_record_file(dir.path("t.lto")));
    EXPECT_EQ(read_bytes(dir.path("t.lto")), read_bytes(dir.path("src.lto")));
}

} // namespace
} // namespace quorbel
