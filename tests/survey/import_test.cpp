// Importing survey files: lines, fields, line ends, sizes and what the store
// holds after a success or a refusal.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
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

using test::line_findings;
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
        {HEADER + a + "\n,\n", 2, "a line of one comma (two empty fields) dropped"},
        {HEADER + a + "\n \t \r\n" + b + "\n", 2, "a line of blanks making a record"},
        {HEADER + a + "\n\f\v \n  ", 1, "blanks before and after the last LF making records"},
        {HEADER + a + "\n ,\n", 2, "a blank and a comma taken for blanks only"},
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
    EXPECT_EQ(line_findings(printed), "") << "the county read as \"UNKNOWN\\r\"";
    EXPECT_EQ(read_field(record_store.records[1], Field::Q67), 0u);
    // A CR anywhere else is field text.
    ASSERT_TRUE(import_text(HEADER + SurveyLine().set(2, "UNKNOWN\r").text() + "\n" +
                            unknown_cr.text() + "\n"));
    EXPECT_EQ(line_findings(printed), "Error: didn't find county: UNKNOWN\r! (line 2)\n");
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
    // A name far longer than any county's is shown cut, so that a file of
    // junk cannot make the findings as long as itself.
    EXPECT_EQ(line_findings(printed), "Error: didn't find county: unknown! (line 3)\n"
                                      "Error: didn't find county: UNKNOWN ! (line 4)\n"
                                      "Error: didn't find county: " +
                                          long_name.substr(0, 64) + "...! (line 6)\n");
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
    // Random spare bits, but codes the program writes: a record file.
    for (RespondentRecord& r : record_store.records)
        for (std::size_t f = 0; f < FIELD_COUNT; ++f) store_field(r, static_cast<Field>(f), 0);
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
    // A file one byte over the largest a CSV file may be (sparse: no bytes
    // are written), refused by its size before it is read.
    {
        std::ofstream(dir.path("huge.csv")) << HEADER;
        std::filesystem::resize_file(dir.path("huge.csv"), CSV_FILE_MAX + 1);
    }
    const std::string readme = "# Quorbel\n\nA viewer for a survey of lottery players, "
                               "with a map, charts and a command-line tool.\n\n## Set-up\n"
                               "make run, then make test\n";
    std::string no_county = HEADER;
    for (int i = 0; i < 3; ++i) no_county += full_line(i).set(2, "Atlantis").text() + "\n";
    std::string export_lines = HEADER;
    for (int i = 0; i < 3; ++i) export_lines += std::string(74, ',') + "\n";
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
        {From::path, dir.path("huge.csv"), FileError::file_too_large, 0, "268435457 bytes",
         "a file of hundreds of megabytes read to the end"},
        {From::text, readme, FileError::no_survey_columns, 0, "none of its 3 data lines",
         "a text file of another kind imported as junk records"},
        {From::text, no_county, FileError::no_known_county, 0, "names a county",
         "lines of the survey's width naming no county imported as junk"},
        {From::text, export_lines, FileError::no_survey_columns, 0, "export's header",
         "an export without its header read as survey lines"},
#ifndef _WIN32
        {From::path, "/proc/self/status", FileError::no_survey_columns, 0, "not a survey export",
         "a system file whose size says 0 imported as junk"},
#endif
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
    const std::string known = full_line(5).text();
    ASSERT_TRUE(import_text(HEADER + line.text() + "\n" + known + "\n"));
    EXPECT_EQ(record_store.record_count, 2u);
    EXPECT_EQ(line_findings(printed), "Error: didn't find county: UNKNOWN\"! (line 2)\n");
    // The header is skipped whatever it holds, quotes too.
    ASSERT_TRUE(import_text("\"RESPID\",\"COUNTY\"\n" + line.text() + "\n" + known + "\n"));
    EXPECT_EQ(record_store.record_count, 2u);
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
    // The line with more than 92 fields, which the survey's format allows,
    // is told once in a note of all such lines, after the lines' findings.
    const std::string findings = "Warning: line 3 has 3 fields, not 92\n"
                                 "Error: didn't find county: Atlantis! (line 6)\n"
                                 "Note: 1 line has more than 92 fields (first: line 4); the "
                                 "fields after the 92nd are ignored\n";
    EXPECT_EQ(printed.substr(0, findings.size()), findings);
    EXPECT_EQ(report.records, 4u);
    EXPECT_EQ(report.short_lines, 1u);
    EXPECT_EQ(report.first_short_line, 3u);
    EXPECT_EQ(report.wide_lines, 1u);
    EXPECT_EQ(report.first_wide_line, 4u);
    EXPECT_EQ(report.counties_not_found, 1u);
    EXPECT_EQ(report.first_county_line, 6u);
    EXPECT_FALSE(report.export_file);
    EXPECT_FALSE(report.diagnostics_failed);

    // Findings go where the caller says, or nowhere.
    report = ImportReport{};
    report.diagnostics = nullptr;
    ASSERT_TRUE(import_text(text, nullptr, &report));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(report.short_lines, 1u) << "counted even when not printed";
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

// What the rules did is counted per column and told once the file is in:
// values that gave nothing (empty, a word) and were stored as the rule's
// first class or as 0, and numbers too wide for a copied field, cut to its
// width, with the first of them. The records stay as the rules make them.
TEST_F(CsvImport, DefaultsAndCutsAreCountedPerColumn) {
    const struct {
        int column;
        Field field;
        const char* text;
        std::uint32_t defaulted, cut;
        std::uint32_t stored;
        const char* catches;
    } cases[] = {
        {17, Field::Q1, "", 1, 0, 0, "an empty copied field not counted"},
        {17, Field::Q1, "yes", 1, 0, 0, "a word in a copied field not counted"},
        {17, Field::Q1, "VOID", 0, 0, 15, "VOID, the missing answer, counted as a default"},
        {17, Field::Q1, "12abc", 0, 0, 12, "a number followed by text counted as no number"},
        {17, Field::Q1, "17", 0, 1, 1, "a number too wide for 4 bits not counted as cut"},
        {17, Field::Q1, "15", 0, 0, 15, "the widest code that fits counted as cut"},
        {17, Field::Q1, "-5", 0, 1, 11, "a negative number in a copied field not counted as cut"},
        {17, Field::Q1, "-1", 0, 0, 15, "-1, the value of VOID, counted as cut"},
        {20, Field::Q4, "", 1, 0, 1, "an empty count stored as class 1 not counted"},
        {20, Field::Q4, "many", 1, 0, 1, "a word in a count column not counted"},
        {20, Field::Q4, "99999", 0, 0, 4, "a large count, put in the top class, counted as cut"},
        {88, Field::Q72, "", 1, 0, 1, "an empty birth year not counted"},
        {92, Field::GEND, "9", 0, 1, 1, "a refusal coded 9 in the 3-bit gender not counted"},
        {84, Field::Q68, "131072", 0, 1, 0, "a 17-bit number past its width not counted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catches);
        SurveyLine line = full_line(3);
        line.set(c.column, c.text);
        ImportReport report;
        report.diagnostics = nullptr;
        ASSERT_TRUE(
            import_text(HEADER + line.text() + "\n" + line.text() + "\n", nullptr, &report));
        std::size_t index = 0;
        while (CSV_COLUMNS[index].column != c.column) ++index;
        const ColumnFindings& f = report.columns[index];
        EXPECT_EQ(f.field, c.field);
        EXPECT_EQ(f.defaulted, 2 * c.defaulted);
        EXPECT_EQ(f.cut, 2 * c.cut);
        if (c.cut > 0) {
            EXPECT_EQ(f.first_cut, csv_value(c.text));
        }
        EXPECT_EQ(read_field(record_store.records[1], c.field), c.stored);
        // full_line fills every other column with a small code.
        for (std::size_t i = 0; i < report.columns.size(); ++i) {
            if (i == index) continue;
            EXPECT_EQ(report.columns[i].defaulted + report.columns[i].cut, 0u) << i;
        }
    }
}

// The lines that tell what the rules did: one per column where it
// happened, in column order, with the class's label, the field's width and
// the first cut value with what it became; written after the lines'
// findings, and only for a file that was imported.
TEST_F(CsvImport, WhatTheRulesDidIsToldPerColumn) {
    SurveyLine line = full_line(2);
    line.set(20, "").set(88, "").set(92, "9").set(17, "x");
    SurveyLine other = full_line(6);
    other.set(92, "12").set(88, "").set(2, "Atlantis");
    ASSERT_TRUE(import_text(HEADER + line.text() + "\n" + other.text() + "\n"));
    EXPECT_EQ(printed, "Error: didn't find county: Atlantis! (line 3)\n"
                       "Q1: 1 empty or non-numeric value was stored as 0\n"
                       "Q4: 1 empty or non-numeric value was stored as class 1 (0)\n"
                       "Q72: 2 empty or non-numeric values were stored as class 1 (Up to 1900)\n"
                       "GEND: 2 values did not fit 3 bits and were cut (9 became 1)\n");
    ImportReport report;
    report.diagnostics = nullptr;
    ASSERT_TRUE(import_text(HEADER + line.set(76, "").text() + "\n" + line.set(76, "12").text(),
                            nullptr, &report));
    const std::vector<std::string> told = describe_column_findings(report);
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "Q60: 1 empty or non-numeric value was stored as 0; 1 value did not fit 3 "
                        "bits and was cut (12 became 4)"),
              told.end())
        << "both findings of one column on its line";
    // A refused file tells nothing of its lines.
    ASSERT_FALSE(import_text(HEADER + other.text() + "\n\"quoted\",1\n"));
    EXPECT_EQ(printed, "");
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
