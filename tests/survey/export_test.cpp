// Exporting the store as CSV: header, column order, values and what a
// failed export leaves behind.
#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "survey/csv_export.h"
#include "survey/csv_import.h"
#include "survey/store.h"
#include "tests/survey/csv_test_support.h"

namespace quorbel {
namespace {

using test::read_file;
using test::split;
using test::SurveyLine;
using test::TempDir;
using test::write_file;

// Every line of the export ends so: as the platform's text files do.
#if defined(_WIN32)
const std::string LINE_END = "\r\n";
#else
const std::string LINE_END = "\n";
#endif

// The header line as the export's documentation spells it: Q1 to Q74, then
// GEND.
std::string documented_header() {
    std::string h;
    for (int q = 1; q <= 74; ++q) h += "Q" + std::to_string(q) + ",";
    return h + "GEND" + LINE_END;
}

// The lines of an export, each ended with LINE_END and given without it; a
// text with another line end (or none after its last line) fails the test.
std::vector<std::string> export_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(LINE_END, at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "no line end after the last line";
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + LINE_END.size();
    }
    for (const std::string& l : lines)
        EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << "another line end in " << l;
    return lines;
}

class CsvExport : public ::testing::Test {
  protected:
    void SetUp() override { std::memset(&record_store, 0, sizeof record_store); }

    // Exports the store and returns the data lines (header checked and
    // removed, each line without its line end).
    std::vector<std::vector<std::string>> export_rows() {
        FileStatus status;
        status.error = FileError::cannot_open;
        EXPECT_TRUE(export_csv_file(dir.path("out.csv"), &status));
        EXPECT_EQ(status.error, FileError::none);
        const std::string text = read_file(dir.path("out.csv"));
        EXPECT_EQ(text.substr(0, documented_header().size()), documented_header());
        std::vector<std::vector<std::string>> rows;
        for (const auto& l : export_lines(text.substr(documented_header().size())))
            rows.push_back(split(l, ','));
        return rows;
    }

    // The store holds the first `n` records of `exported`, field by field.
    static void expect_store_holds(const RecordStore& exported, std::size_t n) {
        ASSERT_EQ(record_store.record_count, n);
        for (std::size_t i = 0; i < n; ++i)
            for (const Field f : CSV_EXPORT_COLUMNS)
                ASSERT_EQ(read_field(record_store.records[i], f),
                          read_field(exported.records[i], f))
                    << "record " << i << " field " << field_layout(f).name;
    }

    TempDir dir;
};

TEST_F(CsvExport, EmptyStoreGivesTheHeaderAlone) {
    ASSERT_TRUE(export_csv_file(dir.path("out.csv")));
    EXPECT_EQ(read_file(dir.path("out.csv")), documented_header());
}

TEST_F(CsvExport, ZeroRecordGives75Zeros) {
    record_store.record_count = 1;
    ASSERT_TRUE(export_csv_file(dir.path("out.csv")));
    std::string zeros;
    for (int i = 0; i < 74; ++i) zeros += "0,";
    EXPECT_EQ(read_file(dir.path("out.csv")), documented_header() + zeros + "0" + LINE_END);
}

// Each column holds the field its header names: every field set to a value
// of its own, read back through the field of the column's name.
TEST_F(CsvExport, ColumnsHoldTheFieldsTheyName) {
    record_store.record_count = 2;
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const Field f = static_cast<Field>(i);
        store_field(record_store.records[0], f, static_cast<std::uint32_t>(i * 37 + 5));
        store_field(record_store.records[1], f, field_mask(f)); // widest values
    }
    std::memset(reinterpret_cast<char*>(&record_store.records[1]) + 76, 0xFF, 4); // spare bits set
    const auto rows = export_rows();
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string> names = split(export_lines(documented_header())[0], ',');
    for (std::size_t r = 0; r < 2; ++r) {
        ASSERT_EQ(rows[r].size(), 75u);
        for (std::size_t col = 0; col < 75; ++col) {
            const auto field = find_field(names[col]);
            ASSERT_TRUE(field.has_value());
            EXPECT_EQ(rows[r][col], std::to_string(read_field(record_store.records[r], *field)))
                << "row " << r << " column " << col + 1 << " (" << names[col] << ")";
        }
    }
}

// A line of the import with VOID in every answer column, and a county the
// table lacks, exported by column.
TEST_F(CsvExport, AllVoidLineGivesAllOnesByWidth) {
    SurveyLine line;
    line.set(2, "Nowhere County");
    for (int c = 17; c <= 92; ++c) line.set(c, "VOID");
    // A second line names a county, as a survey file must somewhere.
    write_file(dir.path("in.csv"), "header\n" + line.text() + "\n" + SurveyLine().text() + "\n");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(import_csv_file(dir.path("in.csv")));
    ::testing::internal::GetCapturedStdout();
    const auto rows = export_rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 75u);
    // Questions: 4-bit general and how-often/years, 7-bit times a week and
    // a month, 10-bit times a year and dollars.
    const char* by_kind[] = {"15", "127", "127", "1023", "1023", "1023", "15"};
    for (int q = 1; q <= 58; ++q) {
        const char* expected = q <= 2 ? "15" : by_kind[(q - 3) % 7];
        EXPECT_EQ(rows[0][static_cast<std::size_t>(q - 1)], expected) << "column " << q;
    }
    const struct {
        int column;
        const char* value;
    } demographics[] = {{59, "15"},  {60, "7"},  {61, "15"}, {62, "15"},   {63, "31"},
                        {64, "15"},  {65, "15"}, {66, "15"}, {67, "255"},  {68, "131071"},
                        {69, "127"}, {70, "15"}, {71, "15"}, {72, "2047"}, {73, "15"},
                        {74, "127"}, {75, "7"}};
    for (const auto& d : demographics)
        EXPECT_EQ(rows[0][static_cast<std::size_t>(d.column - 1)], d.value)
            << "column " << d.column;
}

TEST_F(CsvExport, ExportingTwiceGivesTheSameFileAndKeepsTheStore) {
    record_store.record_count = 50;
    for (std::size_t i = 0; i < MAX_RECORDS; ++i)
        for (std::size_t w = 0; w < RECORD_WORDS; ++w)
            record_store.records[i].words[w] =
                static_cast<std::uint32_t>(i * 2654435761u + w * 40503u);
    const auto before = std::make_unique<RecordStore>(record_store);
    ASSERT_TRUE(export_csv_file(dir.path("a.csv")));
    ASSERT_TRUE(export_csv_file(dir.path("b.csv")));
    const std::string a = read_file(dir.path("a.csv"));
    EXPECT_EQ(a, read_file(dir.path("b.csv")));
    EXPECT_EQ(export_lines(a).size(), 51u);
    EXPECT_EQ(std::memcmp(&record_store, before.get(), sizeof record_store), 0);
}

// Failures are reported and never leave a half-written or missing target.
TEST_F(CsvExport, FailureLeavesTheOldFileIntact) {
    record_store.record_count = 200;
    FileStatus status;
    EXPECT_FALSE(export_csv_file(dir.path("no-such-folder/out.csv"), &status));
    EXPECT_EQ(status.error, FileError::cannot_create);
    EXPECT_FALSE(std::filesystem::exists(dir.path("no-such-folder")));

    // A folder in the target's place is neither replaced nor written.
    std::filesystem::create_directory(dir.path("taken.csv"));
    status = FileStatus{};
    EXPECT_FALSE(export_csv_file(dir.path("taken.csv"), &status));
    EXPECT_NE(status.error, FileError::none);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("taken.csv")));

    write_file(dir.path("old.csv"), "the old export\n");
#ifdef _WIN32
    // A target another program holds open without sharing is not replaced.
    {
        const test::HeldOpen held(dir.path("old.csv"));
        EXPECT_FALSE(export_csv_file(dir.path("old.csv"), &status));
        EXPECT_EQ(status.error, FileError::cannot_replace);
    }
#else
    // A write that fails midway (the file size limit stands in for a full
    // disk, and works even for root; Windows has no such limit).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = export_csv_file(dir.path("old.csv"), &status);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(ok);
    EXPECT_EQ(status.error, FileError::write_failed);
#endif
    EXPECT_EQ(read_file(dir.path("old.csv")), "the old export\n");

    // No temporary file is left beside the targets.
    std::vector<std::string> names = dir.entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"old.csv", "taken.csv"}));
}

// An export read back by the import: the header tells it apart from a
// survey file, and every record comes back as it was, spare bits aside
// (the import keeps those of the slot it fills), with LF or CR LF lines.
TEST_F(CsvExport, ImportOfAnExportGivesTheRecordsBack) {
    std::mt19937 rng(17);
    record_store.record_count = 300;
    for (std::size_t i = 0; i < 300; ++i)
        for (auto& w : record_store.records[i].words) w = static_cast<std::uint32_t>(rng());
    const auto exported = std::make_unique<RecordStore>(record_store);
    ASSERT_TRUE(export_csv_file(dir.path("out.csv")));
    std::string lf, crlf;
    for (const std::string& line : export_lines(read_file(dir.path("out.csv")))) {
        lf += line + "\n";
        crlf += line + "\r\n";
    }
    for (const std::string& file : {lf, crlf}) {
        std::memset(&record_store, 0, sizeof record_store);
        FileStatus status;
        ImportReport report;
        ASSERT_TRUE(import_csv_bytes(file, &status, &report)) << describe_file_error(status, "");
        EXPECT_TRUE(report.export_file);
        expect_store_holds(*exported, 300);
    }
}

// A file with the export's header whose lines are not the export's codes
// is refused, naming the line and what is wrong, the store as it was.
TEST_F(CsvExport, ExportLinesThatAreNotCodesAreRefused) {
    record_store.record_count = 1;
    ASSERT_TRUE(export_csv_file(dir.path("one.csv")));
    const std::vector<std::string> lines = export_lines(read_file(dir.path("one.csv")));
    ASSERT_EQ(lines.size(), 2u);
    const std::string header = lines[0] + "\n";
    const std::string& line = lines[1];
    const auto with_field = [&](std::size_t column, const std::string& value) {
        std::vector<std::string> fields = split(line, ',');
        fields[column - 1] = value;
        std::string out;
        for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
        return out;
    };
    const struct {
        std::string bad_line;
        std::uint64_t fields;  // the count named, or 0
        std::string_view name; // the column named, or empty
        const char* catches;
    } cases[] = {
        {line + ",0", 76, "", "a 76th field ignored"},
        {line.substr(0, line.rfind(',')), 74, "", "a missing GEND read as 0"},
        {with_field(1, "16"), 0, "Q1", "a code too wide for its 4 bits cut"},
        {with_field(67, "512"), 0, "Q67", "a county code past 9 bits"},
        {with_field(68, "131072"), 0, "Q68", "Q68 past 17 bits"},
        {with_field(2, ""), 0, "Q2", "an empty field read as 0"},
        {with_field(3, "-1"), 0, "Q3", "a sign"},
        {with_field(4, " 1"), 0, "Q4", "a space"},
        {with_field(5, "1x"), 0, "Q5", "trailing text"},
        {with_field(75, "99999999999999999999"), 0, "GEND", "an overlong number wrapping"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catches);
        std::memset(&record_store, 0, sizeof record_store);
        record_store.record_count = 9;
        FileStatus status;
        EXPECT_FALSE(import_csv_bytes(header + line + "\n" + c.bad_line + "\n", &status));
        EXPECT_EQ(status.error, FileError::bad_export_line);
        EXPECT_EQ(status.line, 3u);
        EXPECT_EQ(status.fields, c.fields);
        EXPECT_EQ(status.name, c.name);
        EXPECT_EQ(record_store.record_count, 9u);
        const std::string message = describe_file_error(status, "x.csv");
        EXPECT_NE(message.find("line 3 of x.csv"), std::string::npos) << message;
    }
    // The same line under a survey header is read as a survey line, whose
    // 75 fields are not the survey's 92: the file is refused, saying that
    // its lines look like the export's.
    std::memset(&record_store, 0, sizeof record_store);
    FileStatus status;
    ImportReport report;
    report.diagnostics = nullptr;
    EXPECT_FALSE(import_csv_bytes("RESPID\n" + with_field(1, "16") + "\n", &status, &report));
    EXPECT_EQ(status.error, FileError::no_survey_columns);
    EXPECT_TRUE(status.export_width);
    EXPECT_FALSE(report.export_file);
}

// The export's header as other programs save it is still the export's: a
// byte-order mark, other letter case, blanks around the names, CR LF line
// ends. Each gives the records back exactly.
TEST_F(CsvExport, HeaderSavedByOtherProgramsIsTheExportsStill) {
    std::mt19937 rng(5);
    record_store.record_count = 20;
    for (std::size_t i = 0; i < 20; ++i)
        for (auto& w : record_store.records[i].words) w = static_cast<std::uint32_t>(rng());
    const auto exported = std::make_unique<RecordStore>(record_store);
    ASSERT_TRUE(export_csv_file(dir.path("out.csv")));
    const std::string text = read_file(dir.path("out.csv"));
    const std::string header = text.substr(0, text.find('\n'));
    const std::string body = text.substr(header.size());
    std::string lower = header;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    std::string spaced;
    for (char c : header) spaced += c == ',' ? std::string(" ,\t") : std::string(1, c);
    const struct {
        std::string text;
        const char* catches;
    } cases[] = {
        {"\xEF\xBB\xBF" + text, "a UTF-8 byte-order mark before the header"},
        {header + " " + body, "a trailing space"},
        {header + "\r \t" + body, "blanks and a CR after the last name"},
        {"\t " + header + body, "blanks before the first name"},
        {lower + body, "lower-case names"},
        {spaced + body, "blanks around every name"},
        {"\xEF\xBB\xBF" + lower + "\r" + body, "a mark, lower case and CR LF at once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catches);
        std::memset(&record_store, 0, sizeof record_store);
        FileStatus status;
        ImportReport report;
        report.diagnostics = nullptr;
        ASSERT_TRUE(import_csv_bytes(c.text, &status, &report)) << describe_file_error(status, "");
        EXPECT_TRUE(report.export_file);
        expect_store_holds(*exported, 20);
    }
}

// A header that names only the export's fields, but not each once in its
// place, is a changed export: read as a survey it would give garbage, so
// it is refused, saying what differs, and the store stays as it was.
TEST_F(CsvExport, HeaderWithTheExportsFieldsChangedIsRefused) {
    const std::vector<std::string> names =
        split(documented_header().substr(0, documented_header().size() - 1), ',');
    const auto join = [](const std::vector<std::string>& v) {
        std::string out;
        for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + v[i];
        return out;
    };
    std::vector<std::string> swapped = names;
    std::swap(swapped[3], swapped[4]);
    std::vector<std::string> lacking = names;
    lacking.erase(lacking.begin() + 11);
    lacking.pop_back();
    std::vector<std::string> twice = names;
    twice[2] = "q2";
    const struct {
        std::string header;
        const char* says;
        const char* catches;
    } cases[] = {
        {join(swapped), "has Q5 where the export has Q4 (field 4)", "two columns swapped"},
        {join(lacking), "lacks Q12 and GEND", "columns left out"},
        {join(twice), "names Q2 more than once", "a column named twice"},
        {"Q1,Q2,Q3", "lacks Q4, Q5, Q6, Q7, Q8 and 67 more", "a few of the export's columns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catches);
        std::memset(&record_store, 0, sizeof record_store);
        record_store.record_count = 4;
        FileStatus status;
        EXPECT_FALSE(import_csv_bytes(c.header + "\n" + std::string(74, '1') + "\n", &status));
        EXPECT_EQ(status.error, FileError::changed_export_header);
        EXPECT_EQ(record_store.record_count, 4u);
        const std::string message = describe_file_error(status, "x.csv");
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_NE(message.find("line 1 of x.csv"), std::string::npos) << message;
    }
}

} // namespace
} // namespace quorbel
