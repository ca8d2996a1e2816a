// Importing survey files: lines, fields, line ends, sizes and what the store
// holds after a success or a refusal.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "survey/csv_import.h"
#include "survey/store.h"
#include "tests/survey/csv_test_support.h"

namespace quorbel {
namespace {

using test::SurveyLine;
using test::TempDir;
using test::write_file;

const std::string HEADER = "RESPID,COUNTY,Q1\n";

// A line whose answers are all set, so a column that goes missing shows.
SurveyLine full_line(int id) {
    SurveyLine line;
    line.set(1, std::to_string(id));
    for (int c = 17; c <= 92; ++c) line.set(c, std::to_string((id + c) % 7 + 1));
    line.set(84, std::to_string(id)); // Q68: tells the records apart
    return line;
}

void fill_store_randomly(unsigned seed, std::uint32_t count) {
    std::mt19937 rng(seed);
    for (auto& r : record_store.records)
        for (auto& w : r.words) w = static_cast<std::uint32_t>(rng());
    record_store.record_count = count;
}

bool same_store(const RecordStore& a, const RecordStore& b) {
    return a.record_count == b.record_count &&
           std::memcmp(a.records, b.records, sizeof a.records) == 0;
}

class CsvImport : public ::testing::Test {
  protected:
    void SetUp() override { std::memset(&record_store, 0, sizeof record_store); }

    // Imports `text` from a file and returns whether it succeeded; the
    // standard output of the import goes to `printed`.
    bool import_text(const std::string& text, FileStatus* status = nullptr,
                     ImportReport* report = nullptr) {
        write_file(dir.path("in.csv"), text);
        ::testing::internal::CaptureStdout();
        const bool ok = import_csv_file(dir.path("in.csv"), status, report);
        printed = ::testing::internal::GetCapturedStdout();
        return ok;
    }
    std::uint32_t q68(std::size_t slot) const {
        return read_field(record_store.records[slot], Field::Q68);
    }

    TempDir dir;
    std::string printed;
};

// How many records a file gives, by the shape of its lines.
TEST_F(CsvImport, RecordsAreTheNonEmptyLinesAfterTheFirst) {
    const std::string a = full_line(1).text();
    const std::string b = full_line(2).text();
    const struct {
        std::string text;
        std::uint32_t records;
        const char* catches;
    } cases[] = {
        {HEADER, 0, "the header read as data"},
        {"RESPID,COUNTY", 0, "a header without LF read as data"},
        {a + "\n" + b + "\n", 1, "the first line not skipped when it looks like data"},
        {"\n" + a + "\n", 1, "an empty header line not counting as the header"},
        {HEADER + a + "\n" + b + "\n", 2, "plain LF lines"},
        {HEADER + a + "\n" + b, 2, "the last line without LF dropped"},
        {HEADER + a + "\r\n" + b + "\r\n", 2, "CR LF lines"},
        {HEADER + a + "\n\n" + b + "\n\n\n", 2, "an empty line making a record"},
        {HEADER + a + "\r\n\r\n" + b + "\r\n", 2, "an empty CR LF line making a record"},
        {HEADER + a + "\n\r", 1, "a lone CR at the end making a record"},
        {HEADER + "\n", 0, "an empty line after the header making a record"},
        {HEADER + ",\n", 1, "a line of one comma (two empty fields) dropped"},
    };
    for (const auto& c : cases) {
        record_store.record_count = 99;
        ASSERT_TRUE(import_text(c.text)) << c.catches;
        EXPECT_EQ(record_store.record_count, c.records) << c.catches;
    }
}

TEST_F(CsvImport, RecordsFollowTheLinesInOrder) {
    std::string text = HEADER;
    for (int id = 1; id <= 40; ++id) text += full_line(id * 1000).text() + "\n";
    ASSERT_TRUE(import_text(text));
    ASSERT_EQ(record_store.record_count, 40u);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(q68(i), (i + 1) * 1000) << "slot " << i;
}

// Lines that must give the same record as the plain 92-field line.
TEST_F(CsvImport, LinesThatMeanTheSameGiveTheSameRecord) {
    const SurveyLine base = full_line(7);
    std::string extra8 = base.text();
    for (int i = 93; i <= 100; ++i) extra8 += "," + std::to_string(i);
    std::string many = base.text();
    for (int i = 0; i < 5000; ++i) many += ",VOID";
    const std::string huge_ignored = base.text() + "," + std::string(100000, '7') + ",x";
    SurveyLine long_field = base;
    long_field.set(3, std::string(10000, 'a')); // an ignored column of any length
    const struct {
        std::string line;
        const char* catches;
    } cases[] = {
        {extra8, "a line of 100 fields read past field 92"},
        {many, "thousands of fields after field 92 overflowing"},
        {huge_ignored, "a long field after field 92 split into records"},
        {long_field.text(), "a long field split or cut, shifting the columns after it"},
        {base.text() + "\r", "the CR before LF kept in the last field"},
    };
    ASSERT_TRUE(import_text(HEADER + base.text() + "\n"));
    const RespondentRecord expected = record_store.records[0];
    for (const auto& c : cases) {
        for (const char* end : {"\n", "\r\n", ""}) {
            ASSERT_TRUE(import_text(HEADER + c.line + end)) << c.catches;
            ASSERT_EQ(record_store.record_count, 1u) << c.catches;
            EXPECT_EQ(std::memcmp(&record_store.records[0], &expected, sizeof expected), 0)
                << c.catches << " (line end \"" << end << "\")";
        }
    }
}

// The CR before LF is part of the line end, not of the last field: "VOID"
// in column 92 must still read as VOID and a county name as itself.
TEST_F(CsvImport, CrBeforeLfBelongsToTheLineEnd) {
    const std::string void_last = SurveyLine().set(92, "VOID").text();
    ASSERT_TRUE(import_text(HEADER + void_last + "\r\n" + void_last + "\r\n" + void_last));
    ASSERT_EQ(record_store.record_count, 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(read_field(record_store.records[i], Field::GEND), 7u);

    SurveyLine unknown_cr = SurveyLine().set(1, "1");
    ASSERT_TRUE(import_text(HEADER + unknown_cr.text() + "\r\n" + unknown_cr.text() + "\r\n"));
    EXPECT_EQ(printed, "") << "the county read as \"UNKNOWN\\r\"";
    EXPECT_EQ(read_field(record_store.records[1], Field::Q67), 0u);
    // A CR anywhere else is field text.
    ASSERT_TRUE(import_text(HEADER + SurveyLine().set(2, "UNKNOWN\r").text() + "\n"));
    EXPECT_EQ(printed, "Error: didn't find county: UNKNOWN\r! (line 2)\n");
}

// A short line's missing columns are empty, whatever the line before held.
TEST_F(CsvImport, ShortLineTakesEmptyColumns) {
    SurveyLine all_void;
    for (int c = 17; c <= 92; ++c) all_void.set(c, "VOID");
    ASSERT_TRUE(import_text(HEADER + all_void.text() + "\n1,UNKNOWN,x\n" + all_void.text() + "\n"));
    ASSERT_EQ(record_store.record_count, 3u);
    RespondentRecord empty_line{};
    recode_line(std::vector<std::string_view>{"1", "UNKNOWN"}, empty_line);
    EXPECT_EQ(std::memcmp(&record_store.records[1], &empty_line, sizeof empty_line), 0);
    EXPECT_EQ(read_field(record_store.records[1], Field::Q4), 1u) << "count column not class 1";
    EXPECT_EQ(read_field(record_store.records[1], Field::Q1), 0u) << "copy column not 0";
    EXPECT_EQ(read_field(record_store.records[1], Field::GEND), 0u)
        << "copied from the line before";
    EXPECT_EQ(read_field(record_store.records[2], Field::GEND), 7u);
}

// The import reads short numbers eight bytes at a time; every kind of text
// must give what recode_line gives for the same columns, whatever stands
// next to the field.
TEST_F(CsvImport, ValuesReadAsRecodeLineReadsThem) {
    const char* texts[] = {"",          "0",          "7",       "12",       "123",      "1234",
                           "12345",     "123456",     "1234567", "12345678", "99999999", "00000001",
                           "123456789", "4294967297", "131071",  "131072",   "1a",       "a1",
                           " 5",        "-5",         "+5",      "5 ",       "VOID",     "VOIDS",
                           "9:",        "/9",         "0x10",    "98",       "998",      "1999"};
    std::string text = HEADER;
    std::vector<SurveyLine> lines;
    for (const char* t : texts) {
        for (const char* neighbour : {"", "9", "99999999"}) {
            SurveyLine line;
            line.set(17, t).set(23, t).set(84, t).set(85, t).set(88, t).set(92, t);
            line.set(16, neighbour).set(18, neighbour).set(22, neighbour).set(24, neighbour);
            line.set(83, neighbour);
            lines.push_back(line);
            text += line.text() + (lines.size() % 2 ? "\n" : "\r\n");
        }
    }
    ASSERT_TRUE(import_text(text));
    ASSERT_EQ(record_store.record_count, lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string_view> fields(lines[i].cells.begin(), lines[i].cells.end());
        RespondentRecord expected{};
        recode_line(fields, expected);
        EXPECT_EQ(std::memcmp(&record_store.records[i], &expected, sizeof expected), 0)
            << "text \"" << lines[i].cells[16] << "\" next to \"" << lines[i].cells[17] << '"';
    }
}

TEST_F(CsvImport, VoidIsOnlyTheExactText) {
    const struct {
        const char* text;
        std::uint32_t q1;
    } cases[] = {{"VOID", 15}, {"void", 0}, {" VOID", 0}, {"VOID ", 0}, {"Void", 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(import_text(HEADER + SurveyLine().set(17, c.text).text() + "\n"));
        EXPECT_EQ(read_field(record_store.records[0], Field::Q1), c.q1) << '"' << c.text << '"';
    }
}

TEST_F(CsvImport, MissingCountiesArePrintedAndStoredAs255) {
    std::string text = HEADER;
    for (const char* county : {"UNKNOWN", "unknown", "UNKNOWN ", "UNKNOWN"})
        text += SurveyLine().set(2, county).text() + "\n";
    const std::string long_name(5000, 'Z');
    text += SurveyLine().set(2, long_name).text() + "\n";
    ASSERT_TRUE(import_text(text));
    ASSERT_EQ(record_store.record_count, 5u);
    const std::uint32_t codes[] = {0, 255, 255, 0, 255};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(read_field(record_store.records[i], Field::Q67), codes[i]);
    EXPECT_EQ(printed, "Error: didn't find county: unknown! (line 3)\n"
                       "Error: didn't find county: UNKNOWN ! (line 4)\n"
                       "Error: didn't find county: " +
                           long_name + "! (line 6)\n");
}

// Lines far longer than any read, so they cross the reads and the buffer
// must grow; the records after them must still be whole.
TEST_F(CsvImport, LongLinesAreReadWhole) {
    SurveyLine big = full_line(3);
    big.set(5, std::string(700000, 'q'));
    const std::string text = HEADER + full_line(1).text() + "\n" + big.text() + "\n" +
                             std::string(1, ',') + std::string(300000, ' ') + "\n" +
                             full_line(2).text() + "\n";
    ASSERT_TRUE(import_text(text));
    ASSERT_EQ(record_store.record_count, 4u);
    EXPECT_EQ(q68(0), 1u);
    EXPECT_EQ(q68(1), 3u);
    EXPECT_EQ(read_field(record_store.records[1], Field::GEND),
              static_cast<std::uint32_t>((3 + 92) % 7 + 1));
    EXPECT_EQ(q68(3), 2u);
}

// An import after a load of a larger record file holds only its own lines;
// a failed one keeps the loaded records.
TEST_F(CsvImport, ReplacesALoadedStore) {
    fill_store_randomly(5, 100);
    ASSERT_TRUE(save_record_file(dir.path("hundred.lto")));
    fill_store_randomly(6, 7);
    ASSERT_TRUE(load_record_file(dir.path("hundred.lto")));
    ASSERT_EQ(record_store.record_count, 100u);
    const auto loaded = std::make_unique<RecordStore>(record_store);

    EXPECT_FALSE(import_csv_file(dir.path("missing.csv")));
    EXPECT_TRUE(same_store(record_store, *loaded));

    std::string text = HEADER;
    for (int id = 1; id <= 30; ++id) text += full_line(id).text() + "\n";
    ASSERT_TRUE(import_text(text));
    EXPECT_EQ(record_store.record_count, 30u);
    EXPECT_EQ(q68(29), 30u);
}

TEST_F(CsvImport, KeepsEachSlotsSpareBits) {
    fill_store_randomly(11, 100);
    const auto saved = std::make_unique<RecordStore>(record_store);
    const RecordStore& before = *saved;
    std::uint32_t used[RECORD_WORDS]{};
    for (const FieldLayout& s : FIELD_TABLE)
        used[s.word] |=
            static_cast<std::uint32_t>(((std::uint64_t{1} << s.width) - 1) << s.first_bit);
    std::string text = HEADER;
    for (int id = 1; id <= 3; ++id) text += full_line(id).text() + "\n";
    ASSERT_TRUE(import_text(text));
    ASSERT_EQ(record_store.record_count, 3u);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t w = 0; w < RECORD_WORDS; ++w)
            EXPECT_EQ(record_store.records[i].words[w] & ~used[w],
                      before.records[i].words[w] & ~used[w])
                << "slot " << i << " word " << w;
    EXPECT_EQ(std::memcmp(record_store.records + 3, before.records + 3,
                          sizeof(RespondentRecord) * (MAX_RECORDS - 3)),
              0)
        << "slots past the import changed";
}

// Every file that cannot be imported, by the kind of fault: refused with
// the reason (and the line, where one is at fault), the store exactly as it
// was, and a message that names the file and says why.
TEST_F(CsvImport, FailuresLeaveTheStoreAsItWas) {
    std::string full = HEADER;
    const std::string line = full_line(9).text() + "\n";
    for (std::size_t i = 0; i < MAX_RECORDS; ++i) full += line;
    const std::string a = full_line(1).text();
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(dir.path("fifo.csv").c_str(), 0600), 0);
#endif
    enum class From { text, path };
    const struct {
        From from;
        std::string text; // the file's bytes, or the path to import
        FileError error;
        std::uint64_t line; // the line named, 0 for none
        const char* mentions;
        const char* catches;
    } cases[] = {
        {From::path, dir.path("missing.csv"), FileError::cannot_open, 0, "No such file",
         "a missing file clearing the store"},
        {From::path, dir.path().string(), FileError::not_regular, 0, "a folder",
         "a folder read as an empty file"},
#ifdef _WIN32
        {From::path, "NUL", FileError::not_regular, 0, "character device",
         "the null device read as an empty file"},
#else
        {From::path, dir.path("fifo.csv"), FileError::not_regular, 0, "FIFO",
         "a FIFO hanging the open"},
        {From::path, "/dev/zero", FileError::not_regular, 0, "character device",
         "an endless device filling the memory"},
#endif
        {From::text, full + line, FileError::too_many_records, 0, "5000",
         "5001 data lines cut to 5000 or overrunning the store"},
        {From::text, full + "\n" + line, FileError::too_many_records, 0, "5000",
         "the refusal counting only up to an empty line"},
        {From::text, "", FileError::empty_file, 0, "empty", "a 0-byte file giving an empty store"},
        {From::text, HEADER + a + "\n" + a.substr(0, 10) + std::string(1, '\0') + "\n",
         FileError::nul_bytes, 3, "NUL", "a binary file read as text"},
        {From::text, "RESPID,COUNTY\r" + a + "\r" + a + "\r", FileError::cr_line_ends, 0, "CR",
         "lines ending in CR alone giving no records"},
        {From::text, HEADER + a + "\n\"Smith, John\"," + a + "\n", FileError::quoted_field, 3,
         "line 3", "a quoted first field shifting the answers"},
        {From::text, HEADER + a + "\n" + a + "\n1,UNKNOWN,\"x,y\"\n", FileError::quoted_field, 4,
         "line 4", "a quoted field in the middle"},
        {From::text, HEADER + SurveyLine().set(92, "\"2\"").text() + "\n", FileError::quoted_field,
         2, "line 2", "a quoted last field"},
        {From::text, HEADER + a + "\n" + a + "," + std::string(CSV_LINE_MAX, '7') + "\n",
         FileError::line_too_long, 3, "line 3", "a line past the cap read whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catches);
        fill_store_randomly(3, 100);
        const auto before = std::make_unique<RecordStore>(record_store);
        FileStatus status;
        bool ok;
        std::string path = dir.path("in.csv");
        if (c.from == From::path) {
            path = c.text;
            ok = import_csv_file(path, &status);
        } else {
            ok = import_text(c.text, &status);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(status.error, c.error);
        EXPECT_EQ(status.line, c.line);
        EXPECT_TRUE(same_store(record_store, *before));
        const std::string text = describe_file_error(status, path);
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
    }
}

// A double quote inside a field is text; only one that starts a field
// could be quoting.
TEST_F(CsvImport, QuotesInsideFieldsAreText) {
    SurveyLine line = full_line(4);
    line.set(3, "say \"hi\"").set(2, "UNKNOWN\"");
    ASSERT_TRUE(import_text(HEADER + line.text() + "\n"));
    EXPECT_EQ(record_store.record_count, 1u);
    EXPECT_EQ(printed, "Error: didn't find county: UNKNOWN\"! (line 2)\n");
    // The header is skipped whatever it holds, quotes too.
    ASSERT_TRUE(import_text("\"RESPID\",\"COUNTY\"\n" + line.text() + "\n"));
    EXPECT_EQ(record_store.record_count, 1u);
}

// Lines without the survey's 92 fields are imported (missing columns
// empty, extra ones ignored) and each is reported with its number and its
// field count; the report counts them and the counties not found.
TEST_F(CsvImport, LinesWithoutTheSurveysFieldsAreReported) {
    const std::string a = full_line(1).text();
    std::string extra = a;
    for (int i = 0; i < 8; ++i) extra += ",x";
    const std::string text = HEADER + a + "\n" + "5,UNKNOWN,3\n" + extra + "\r\n\n" +
                             SurveyLine().set(2, "Atlantis").text() + "\n";
    ImportReport report;
    ASSERT_TRUE(import_text(text, nullptr, &report));
    EXPECT_EQ(record_store.record_count, 4u);
    EXPECT_EQ(printed, "Warning: line 3 has 3 fields, not 92\n"
                       "Warning: line 4 has 100 fields, not 92\n"
                       "Error: didn't find county: Atlantis! (line 6)\n");
    EXPECT_EQ(report.records, 4u);
    EXPECT_EQ(report.lines_off_width, 2u);
    EXPECT_EQ(report.first_line_off_width, 3u);
    EXPECT_EQ(report.counties_not_found, 1u);
    EXPECT_EQ(report.first_county_line, 6u);
    EXPECT_FALSE(report.export_file);
    EXPECT_FALSE(report.diagnostics_failed);

    // Findings go where the caller says, or nowhere.
    report = ImportReport{};
    report.diagnostics = nullptr;
    ASSERT_TRUE(import_text(text, nullptr, &report));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(report.lines_off_width, 2u) << "counted even when not printed";
    // A stream that cannot take them is told to the caller.
    std::FILE* full_disk = std::fopen("/dev/full", "w");
    ASSERT_NE(full_disk, nullptr);
    std::setvbuf(full_disk, nullptr, _IONBF, 0);
    report = ImportReport{};
    report.diagnostics = full_disk;
    ASSERT_TRUE(import_text(text, nullptr, &report));
    EXPECT_TRUE(report.diagnostics_failed);
    std::fclose(full_disk);
}

// recode_line with fewer fields than the county column: every column
// empty, the county not found, nothing read from outside the span.
TEST_F(CsvImport, RecodeLineOfFewFields) {
    const struct {
        std::vector<std::string_view> fields;
        const char* what;
    } cases[] = {
        {{}, "no fields at all"},
        {{"1"}, "one field"},
        {{std::string_view()}, "one null view"},
        {{"1", std::string_view()}, "a null view for the county"},
    };
    for (const auto& c : cases) {
        RespondentRecord r{};
        ::testing::internal::CaptureStdout();
        recode_line(c.fields, r);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error: didn't find county: !\n")
            << c.what;
        EXPECT_EQ(read_field(r, Field::Q67), COUNTY_NOT_FOUND) << c.what;
        EXPECT_EQ(read_field(r, Field::Q4), 1u) << c.what << ": an empty count column is class 1";
        EXPECT_EQ(read_field(r, Field::Q1), 0u) << c.what;
    }
}

TEST_F(CsvImport, FullStoreIsAccepted) {
    std::string text = HEADER;
    for (std::size_t i = 0; i < MAX_RECORDS; ++i)
        text += full_line(static_cast<int>(i)).text() + "\n";
    text += "\n\r\n\n"; // empty lines at the end are no records
    FileStatus status;
    status.error = FileError::cannot_open;
    ASSERT_TRUE(import_text(text, &status));
    EXPECT_EQ(status.error, FileError::none);
    EXPECT_EQ(record_store.record_count, MAX_RECORDS);
    EXPECT_EQ(q68(MAX_RECORDS - 1), MAX_RECORDS - 1);
}

#if defined(_WIN32) || !defined(__SANITIZE_ADDRESS__)
// A survey file whose second line holds 96 MB in one field.
void write_huge_line(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("HEADER\nx,UNKNOWN,", f);
    const std::string block(1 << 20, '7');
    for (int i = 0; i < 96; ++i) std::fwrite(block.data(), 1, block.size(), f);
    std::fputs("\n", f);
    ASSERT_EQ(std::fclose(f), 0);
}

#ifdef _WIN32
// A line too long for the memory the process may have is refused, the store
// unchanged, instead of ending the program: the cap on a line's length
// refuses it long before the memory runs out. A 32-bit process has 2 GB of
// addresses: all of them but 32 MB are reserved (in pieces of 1 MB, so no
// large block stays free) while the file is read.
TEST_F(CsvImport, LineTooLongForMemoryIsRefused) {
    const std::string path = dir.path("huge.csv");
    write_huge_line(path);
    fill_store_randomly(5, 7);
    const auto before = std::make_unique<RecordStore>(record_store);
    std::vector<void*> reserved;
    reserved.reserve(8192);
    while (reserved.size() < reserved.capacity()) {
        void* block = VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_NOACCESS);
        if (block == nullptr) break;
        reserved.push_back(block);
    }
    for (int i = 0; i < 32 && !reserved.empty(); ++i) {
        VirtualFree(reserved.back(), 0, MEM_RELEASE);
        reserved.pop_back();
    }
    FileStatus status;
    const bool ok = import_csv_file(path, &status);
    for (void* block : reserved) VirtualFree(block, 0, MEM_RELEASE);
    ASSERT_LT(reserved.size(), reserved.capacity()) << "the address space was not used up";
    EXPECT_FALSE(ok);
    EXPECT_EQ(status.error, FileError::line_too_long);
    EXPECT_EQ(status.line, 2u);
    EXPECT_EQ(std::memcmp(before.get(), &record_store, sizeof record_store), 0);
}
#else
// A line too long for the memory the process may have is refused, the store
// unchanged, instead of ending the program: the cap on a line's length
// refuses it long before the memory runs out. Run in a child whose address
// space is capped just above what it uses, so the test needs no real memory
// pressure. (AddressSanitizer reserves far more address space than any cap
// would allow, so this build leaves it out.)
TEST_F(CsvImport, LineTooLongForMemoryIsRefused) {
    const std::string path = dir.path("huge.csv");
    write_huge_line(path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        fill_store_randomly(5, 7);
        const RecordStore before = record_store;
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t cap = static_cast<rlim_t>(pages) * 4096 + (48u << 20);
        const struct rlimit limit { cap, cap };
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        FileStatus status;
        const bool ok = import_csv_file(path, &status);
        const bool kept = std::memcmp(&before, &record_store, sizeof before) == 0;
        ::_exit(!ok && status.error == FileError::line_too_long && status.line == 2 && kept ? 0
                                                                                            : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the import ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "refused as line_too_long with the store unchanged";
}
#endif
#endif

} // namespace
} // namespace quorbel
