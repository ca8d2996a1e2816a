// The import's own reading of lines and fields, which looks at a line many
// bytes at a time: a comma, CR or LF at every position of those blocks,
// lines of only commas, text after the 92nd field, a last line without LF,
// lines that outgrow a read, lines at and over the longest a line may be,
// files read in small pieces, bytes an earlier import left in the buffer,
// and county names near the table's limits. Every file is checked against
// the same lines cut up with plain string operations and recoded by
// recode_line, and its findings against the same lines counted by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "survey/csv_import.h"
#include "survey/csv_scan.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tests/survey/csv_test_support.h"

namespace quorbel {

// A scanner is shown by its name in the tests' output.
void PrintTo(const CsvScanner& scanner, std::ostream* out) {
    *out << scanner.name;
}

namespace {

using test::split;
using test::SurveyLine;

const std::string HEADER = "RESPID,COUNTY,Q1\n";

struct Imported {
    std::vector<RespondentRecord> records;
    std::string printed;
    ImportReport report;
};

// A line every file below starts with, so that each has a line with the
// survey's 92 fields and a county of the table, as a survey file must.
const std::string SOUND_LINE = SurveyLine().set(2, "Anderson").set(17, "1").text();

// What importing `text` must give: every line after the first, less one
// CR at its end, that is not empty or blanks, split at every comma and
// recoded from an all-zero record; for each line with fewer than 92 fields
// a warning, and for each county name recode_line does not find its
// message, with the line number after it; then a note of the lines with
// more than 92, and a line for each column with empty or non-numeric
// values or numbers too wide for a copied field.
Imported expected_import(const std::string& text) {
    Imported out;
    ImportReport& r = out.report;
    const std::vector<std::string> lines = split(text, '\n');
    for (std::size_t i = 0; i < CSV_COLUMNS.size(); ++i) r.columns[i].field = CSV_COLUMNS[i].field;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t\r\v\f") == std::string::npos) continue;
        const std::string number = std::to_string(i + 1);
        const std::vector<std::string> cells = split(line, ',');
        if (cells.size() < 92) {
            out.printed += "Warning: line " + number + " has " + std::to_string(cells.size()) +
                           " fields, not 92\n";
        } else if (cells.size() > 92 && r.wide_lines++ == 0) {
            r.first_wide_line = i + 1;
        }
        const std::vector<std::string_view> fields(cells.begin(), cells.end());
        RespondentRecord record{};
        ::testing::internal::CaptureStdout();
        recode_line(fields, record);
        std::string county = ::testing::internal::GetCapturedStdout();
        if (!county.empty()) {
            county.resize(county.size() - 1); // the LF
            out.printed += county + " (line " + number + ")\n";
        }
        for (std::size_t c = 0; c < CSV_COLUMNS.size(); ++c) {
            const CsvColumn& col = CSV_COLUMNS[c];
            const std::string cell = col.column <= cells.size() ? cells[col.column - 1] : "";
            bool given = false;
            const std::int32_t v = csv_value(cell, given);
            ColumnFindings& f = r.columns[c];
            if (!given) ++f.defaulted;
            if (col.rule.kind == RecodeKind::copy && v != -1 &&
                static_cast<std::uint32_t>(v) > field_mask(col.field) && f.cut++ == 0)
                f.first_cut = v;
        }
        out.records.push_back(record);
    }
    if (r.wide_lines > 0) {
        out.printed += "Note: " + std::to_string(r.wide_lines) +
                       (r.wide_lines == 1 ? " line has" : " lines have") +
                       " more than 92 fields (first: line " + std::to_string(r.first_wide_line) +
                       "); the fields after the 92nd are ignored\n";
    }
    for (const std::string& line : describe_column_findings(r)) out.printed += line + "\n";
    return out;
}

// Every test runs once with each scanner this build holds and this
// processor can run (portable, SSE2, AVX2), named after the scanner.
class CsvScan : public ::testing::TestWithParam<CsvScanner> {
  protected:
    bool import(std::string_view bytes, FileStatus* status = nullptr,
                ImportReport* report = nullptr, std::size_t piece = 0) {
        return import_csv_bytes_with(GetParam(), bytes, status, report, piece);
    }

    // Imports `text` into a zeroed store and checks records and messages
    // against expected_import.
    // The text is given SOUND_LINE as its first data line.
    void expect_import_as_split(const std::string& file, const std::string& what) {
        SCOPED_TRACE(what);
        const std::size_t header_end = file.find('\n') + 1;
        const std::string text =
            file.substr(0, header_end) + SOUND_LINE + "\n" + file.substr(header_end);
        const Imported expected = expected_import(text);
        std::memset(&record_store, 0, sizeof record_store);
        FileStatus status;
        status.error = FileError::cannot_open;
        ImportReport report;
        ::testing::internal::CaptureStdout();
        const bool ok = import(text, &status, &report);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << describe_file_error(status, "in.csv");
        ASSERT_EQ(record_store.record_count, expected.records.size());
        for (std::size_t i = 0; i < expected.records.size(); ++i) {
            ASSERT_EQ(std::memcmp(&record_store.records[i], &expected.records[i],
                                  sizeof(RespondentRecord)),
                      0)
                << "record " << i;
        }
        EXPECT_EQ(printed, expected.printed);
        EXPECT_EQ(report.wide_lines, expected.report.wide_lines);
        for (std::size_t c = 0; c < CSV_COLUMNS.size(); ++c) {
            EXPECT_EQ(report.columns[c].defaulted, expected.report.columns[c].defaulted) << c;
            EXPECT_EQ(report.columns[c].cut, expected.report.columns[c].cut) << c;
            EXPECT_EQ(report.columns[c].first_cut, expected.report.columns[c].first_cut) << c;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Scanners, CsvScan,
                         ::testing::ValuesIn(csv_scanners().begin(), csv_scanners().end()),
                         [](const ::testing::TestParamInfo<CsvScanner>& info) {
                             return std::string(info.param.name);
                         });

// A line whose stored columns hold texts of every kind the value reader
// tells apart, chosen by `seed`, with column 3 padded by `pad` bytes so
// that every later comma and the line end move by one byte per pad.
std::string shifted_line(int pad, int seed) {
    static const char* const texts[] = {"",      "7",    "12",        "998", "1999",
                                        "12345", "VOID", "123456789", "5a",  "00000042"};
    static const char* const counties[] = {"UNKNOWN", "Nowhere", "Anderson", ""};
    SurveyLine line;
    line.set(1, std::to_string(seed));
    line.set(2, counties[seed % 4]);
    line.set(3, std::string(static_cast<std::size_t>(pad), 'x'));
    for (int c = 17; c <= 92; ++c) line.set(c, texts[(seed + c) % 10]);
    return line.text();
}

// Every comma, CR and LF of a line at every byte offset of the blocks the
// scan reads (the pads cover more than two blocks of any size up to 64).
TEST_P(CsvScan, BoundariesAtEveryBlockOffset) {
    std::string lf_lines = HEADER;
    std::string crlf_lines = HEADER;
    for (int pad = 0; pad < 140; ++pad) {
        lf_lines += shifted_line(pad, pad) + "\n";
        crlf_lines += shifted_line(pad, pad + 1) + "\r\n";
    }
    expect_import_as_split(lf_lines, "LF lines: a comma or the LF at a block edge");
    expect_import_as_split(crlf_lines, "CR LF lines: the CR at a block edge kept in a field");
}

// A double quote that starts a field refuses the file wherever it stands
// in the blocks the scan reads: the first field, a middle one, the last,
// one after the 92nd; a double quote inside a field is text.
TEST_P(CsvScan, QuotesAtEveryBlockOffset) {
    std::string inside = HEADER;
    for (int pad = 0; pad < 140; ++pad) {
        inside += SurveyLine()
                      .set(3, std::string(static_cast<std::size_t>(pad) + 1, 'x') + "\"2")
                      .set(40, "7\"")
                      .text() +
                  "\n";
        const std::string line = shifted_line(pad, pad);
        std::vector<std::size_t> field_starts{0};
        for (std::size_t at = 0; (at = line.find(',', at)) != std::string::npos; ++at)
            field_starts.push_back(at + 1);
        const std::size_t last = field_starts.size() - 1;
        for (const std::size_t field : {std::size_t{0}, std::size_t{16}, std::size_t{50}, last}) {
            std::string quoted = line;
            quoted.insert(field_starts[field], "\"");
            for (const std::string& text : {quoted, line + ",\"x\""}) {
                for (const std::size_t piece : {std::size_t{0}, std::size_t{82}}) {
                    FileStatus status;
                    ImportReport report;
                    report.diagnostics = nullptr;
                    EXPECT_FALSE(import(HEADER + shifted_line(1, 1) + "\n" + text + "\n", &status,
                                        &report, piece))
                        << "pad " << pad << ", field " << field + 1;
                    EXPECT_EQ(status.error, FileError::quoted_field) << "pad " << pad;
                    EXPECT_EQ(status.line, 3u) << "pad " << pad;
                }
            }
        }
    }
    expect_import_as_split(inside, "double quotes inside fields");
}

// Every stored column given, line after line, each value a rule tells
// apart: the bounds of every ladder and one past them, the values kept as
// they are, four-digit values past any class table, leading zeros, signs,
// spaces and digits followed by other bytes.
TEST_P(CsvScan, EveryRuleBoundaryInEveryColumn) {
    static const char* const texts[] = {
        "0",    "1",    "2",    "3",    "4",    "5",    "6",    "7",    "8",    "9",    "10",
        "19",   "20",   "49",   "50",   "98",   "99",   "100",  "499",  "500",  "997",  "998",
        "999",  "1000", "1023", "1024", "1899", "1900", "1901", "1919", "1920", "1939", "1940",
        "1959", "1960", "1979", "1980", "1998", "1999", "2000", "2047", "2048", "9999", "0098",
        "0000", "-1",   "+7",   " 7",   "7 ",   "VOID", "void", "",     "12a",  "4.5",  "99999"};
    constexpr int N = static_cast<int>(std::size(texts));
    std::string text = HEADER;
    for (int seed = 0; seed < N; ++seed) {
        SurveyLine line;
        line.set(1, std::to_string(seed));
        line.set(2, "Anderson");
        for (int c = 17; c <= 92; ++c) line.set(c, texts[(seed + c) % N]);
        text += line.text() + "\n";
    }
    expect_import_as_split(text, "each value in each column against the one-by-one reading");
}

TEST_P(CsvScan, LinesOfManyCommasAndLastLinesWithoutLf) {
    std::string commas_only = HEADER;
    for (int n : {1, 7, 8, 9, 55, 56, 57, 63, 64, 65, 90, 91, 92, 93, 112, 200})
        commas_only += std::string(static_cast<std::size_t>(n), ',') + "\n";
    std::string digits_after_commas = HEADER;
    for (int n : {15, 16, 55, 56, 63, 64, 89, 90, 91, 92})
        digits_after_commas += std::string(static_cast<std::size_t>(n), ',') + "5,17,VOID\n";
    std::string past_92 = HEADER;
    for (int extra : {1, 50, 100, 300}) {
        std::string line = shifted_line(extra % 7, extra);
        for (int i = 0; i < extra; ++i) line += ",9";
        past_92 += line + std::string(static_cast<std::size_t>(extra) * 10, 'y') + "\n";
    }
    const struct {
        std::string text;
        const char* catches;
    } cases[] = {
        {commas_only, "lines of empty fields: more commas in a block than the cuts written "
                      "at once, the 92nd comma anywhere in a block"},
        {digits_after_commas, "values just after a run of commas read from the wrong field"},
        {past_92, "fields after the 92nd shifting the columns or the next line"},
        {HEADER + shifted_line(0, 1), "a last line without LF lost"},
        {HEADER + shifted_line(55, 2), "a last line without LF ending at a block edge"},
        {HEADER + shifted_line(56, 3) + "\r", "the CR of a last line without LF kept"},
        {HEADER + shifted_line(1, 4) + "\n" + shifted_line(64, 5),
         "a last line without LF after a full line"},
        {HEADER + "1,UNKNOWN", "a short last line without LF"},
        {HEADER + std::string(91, ','), "a last line of commas without LF"},
    };
    for (const auto& c : cases) expect_import_as_split(c.text, c.catches);
}

// A NUL byte is no survey text (a UTF-16 file has one in every other
// byte): the file is refused, naming the line of the first NUL, wherever in
// the line or the reads it stands, and the store keeps what it held.
TEST_P(CsvScan, NulBytesRefuseTheFileNamingTheirLine) {
    const std::string nul(1, '\0');
    const struct {
        int column;
        std::string text;
        const char* catches;
    } cases[] = {
        {5, "a" + nul + "b,c", "a NUL in an ignored column taken as field text"},
        {17, "5" + nul, "a NUL after digits read as the end of the number"},
        {18, nul + "5", "a NUL before digits skipped"},
        {84, "12" + nul + "34", "a NUL inside a long number"},
        {2, "UNK" + nul + "NOWN", "a county name cut at a NUL"},
        {2, "UNKNOWN" + nul, "a trailing NUL ignored in a county name"},
        {120, nul, "a NUL after the 92nd field, which the scan skips"},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{0}, std::size_t{7}}) {
            SCOPED_TRACE(c.catches);
            std::string text = HEADER + shifted_line(0, 1) + "\n" + shifted_line(5, 2) + "\r\n";
            const std::string bad =
                c.column <= 92
                    ? SurveyLine().set(c.column, c.text).text()
                    : SurveyLine().text() + std::string(c.column - 92, ',') + c.text; // column c
            text += bad + "\n" + shifted_line(1, 3) + "\n";
            std::memset(&record_store, 0, sizeof record_store);
            record_store.record_count = 9;
            FileStatus status;
            ImportReport report;
            report.diagnostics = nullptr;
            EXPECT_FALSE(import(text, &status, &report, piece)) << "piece " << piece;
            EXPECT_EQ(status.error, FileError::nul_bytes);
            EXPECT_EQ(status.line, 4u) << "the header, two lines, then the one with the NUL";
            EXPECT_EQ(record_store.record_count, 9u);
        }
    }
    // UTF-16 (little-endian, with its byte order mark): NULs from the first line on.
    std::string utf16 = "\xFF\xFE";
    for (char ch : HEADER + shifted_line(0, 1) + "\r\n") utf16 += std::string{ch, '\0'};
    FileStatus status;
    EXPECT_FALSE(import(utf16, &status));
    EXPECT_EQ(status.error, FileError::nul_bytes);
    EXPECT_EQ(status.line, 1u);
}

// A file with two faults is refused for the one on the earlier line, with
// that line's number, however its reads fall: a NUL further on, seen by the
// read that brought it, must not be told first. (Found by fuzzing: an
// export's bad second line was told as NUL bytes when read whole, and as
// the bad line when read in pieces.)
TEST_P(CsvScan, FirstFaultInLineOrderWhateverTheReads) {
    const std::string export_header =
        "Q1,Q2,Q3,Q4,Q5,Q6,Q7,Q8,Q9,Q10,Q11,Q12,Q13,Q14,Q15,Q16,Q17,Q18,Q19,Q20,Q21,Q22,Q23,Q24,"
        "Q25,Q26,Q27,Q28,Q29,Q30,Q31,Q32,Q33,Q34,Q35,Q36,Q37,Q38,Q39,Q40,Q41,Q42,Q43,Q44,Q45,Q46,"
        "Q47,Q48,Q49,Q50,Q51,Q52,Q53,Q54,Q55,Q56,Q57,Q58,Q59,Q60,Q61,Q62,Q63,Q64,Q65,Q66,Q67,Q68,"
        "Q69,Q70,Q71,Q72,Q73,Q74,GEND\n";
    const std::string nul_line = shifted_line(2, 7) + std::string(1, '\0') + "\n";
    const struct {
        std::string text;
        FileError error;
        std::uint64_t line;
        const char* catches;
    } cases[] = {
        {export_header + "1,2,3\n" + nul_line, FileError::bad_export_line, 2,
         "a later NUL told before a bad export line"},
        {HEADER + "\"quoted\"\n" + nul_line, FileError::quoted_field, 2,
         "a later NUL told before a quoted field"},
        {HEADER + shifted_line(0, 1) + "\n" + nul_line + "\"quoted\"\n", FileError::nul_bytes, 3,
         "a later quoted field told before a NUL"},
        {HEADER + std::string(CSV_LINE_MAX - 10, '5') + std::string(1, '\0') +
             std::string(20, '5') + "\n",
         FileError::line_too_long, 2, "a NUL told before its line is known to be too long"},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{82}}) {
            FileStatus status;
            ImportReport report;
            report.diagnostics = nullptr;
            EXPECT_FALSE(import(c.text, &status, &report, piece)) << c.catches;
            EXPECT_EQ(status.error, c.error) << c.catches << ", piece " << piece;
            EXPECT_EQ(status.line, c.line) << c.catches << ", piece " << piece;
        }
    }
}

// County names found by hashing must be exactly the table's: every named
// row, and texts that differ from a name by one byte, a trailing NUL or
// their length, up to past the longest name the table can hold.
TEST_P(CsvScan, CountyNamesAsTheTableHasThem) {
    std::vector<std::string> names = {"", "UNKNOWN", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNOP"};
    for (unsigned row = 0; row < COUNTY_NOT_FOUND; ++row) {
        const std::string name = county_table[row].name;
        if (name.empty()) continue;
        names.push_back(name);
        names.push_back(name.substr(0, name.size() - 1));
        names.push_back(name + "x");
        names.push_back(std::string(1, static_cast<char>(name[0] ^ 0x20)) + name.substr(1));
        names.push_back(name + std::string(16 - name.size(), ' '));
    }
    std::string text = HEADER;
    for (const std::string& name : names) text += SurveyLine().set(2, name).text() + "\r\n";
    expect_import_as_split(text, "county names");
    // A name with a NUL after it (which a file may not hold, but a caller of
    // recode_line may give) equals no row.
    for (const char* name : {"UNKNOWN", "Anderson"}) {
        RespondentRecord r{};
        const std::string with_nul = std::string(name) + std::string(1, '\0');
        const std::vector<std::string_view> fields{"1", with_nul};
        ::testing::internal::CaptureStdout();
        recode_line(fields, r);
        EXPECT_NE(::testing::internal::GetCapturedStdout(), "") << name;
        EXPECT_EQ(read_field(r, Field::Q67), COUNTY_NOT_FOUND) << name;
    }
}

// Lines far longer than one read of the file, so a read ends within them,
// and a file whose lines cross the end of the first read; the same files
// read a few bytes at a time; then a small file, which must not see the
// bytes the big ones left in the buffer.
TEST_P(CsvScan, LinesOutgrowingTheReads) {
    std::string many_long = HEADER;
    for (int i = 0; i < 2600; ++i) {
        SurveyLine line;
        line.set(1, std::to_string(i)).set(5, std::string(900 + i % 97, 'p'));
        for (int c = 17; c <= 92; ++c) line.set(c, std::to_string((i * c) % 1000));
        many_long += line.text() + (i % 2 ? "\n" : "\r\n");
    }
    const std::string big = std::string(CSV_LINE_MAX - 2000, 'q');
    const std::string long_before_92 = HEADER + shifted_line(0, 1) + "\n" +
                                       SurveyLine().set(5, big).set(17, "3").set(92, "2").text() +
                                       "\r\n" + shifted_line(3, 2) + "\n";
    const std::string long_after_92 =
        HEADER + shifted_line(0, 3) + "," + big + ",7\n" + shifted_line(9, 4) + "\n";
    const struct {
        std::string text;
        const char* catches;
    } cases[] = {
        {many_long, "a line cut by the end of a read losing or repeating bytes"},
        {long_before_92, "a field of almost the longest line cut"},
        {long_after_92, "text after field 92 of almost the longest line split into lines"},
        {HEADER + "1,UNKNOWN", "bytes left by the last import read as missing columns"},
        {HEADER + "1,UNKNOWN,5\n2,Nowhere", "a short last line reading old bytes"},
    };
    for (const auto& c : cases) expect_import_as_split(c.text, c.catches);

    // Read in pieces of a few bytes (a pipe-like reader): every line crosses
    // many reads.
    std::string small_pieces = HEADER;
    for (int i = 0; i < 60; ++i) small_pieces += shifted_line(i % 70, i) + (i % 3 ? "\n" : "\r\n");
    const Imported expected = expected_import(small_pieces);
    for (const std::size_t piece : {1, 3, 64, 1000}) {
        std::memset(&record_store, 0, sizeof record_store);
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(import(small_pieces, nullptr, nullptr, piece)) << piece;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected.printed) << piece;
        ASSERT_EQ(record_store.record_count, expected.records.size()) << piece;
        EXPECT_EQ(std::memcmp(record_store.records, expected.records.data(),
                              expected.records.size() * sizeof(RespondentRecord)),
                  0)
            << piece;
    }
}

// The longest line is taken whole, with or without its CR, as the last line
// too; one byte more is refused with its line number, wherever the reads
// end, and the store stays as it was.
TEST_P(CsvScan, LinesUpToTheLongestAreTakenAndLongerOnesRefused) {
    const std::string head = shifted_line(0, 5);
    const auto line_of = [&](std::size_t length) {
        return head + "," + std::string(length - head.size() - 1, 'z'); // a 93rd field
    };
    for (const char* end : {"\n", "\r\n", ""}) {
        expect_import_as_split(HEADER + shifted_line(1, 1) + "\n" + line_of(CSV_LINE_MAX) + end,
                               "the longest line refused");
    }
    const struct {
        std::string text;
        std::uint64_t line;
        const char* catches;
    } refused[] = {
        {HEADER + shifted_line(1, 1) + "\n" + line_of(CSV_LINE_MAX + 1) + "\n", 3,
         "a line one byte too long taken"},
        {HEADER + line_of(CSV_LINE_MAX + 1) + "\r\n" + shifted_line(1, 1) + "\n", 2,
         "a CR LF line one byte too long taken"},
        {HEADER + shifted_line(1, 1) + "\n" + std::string(3 * CSV_LINE_MAX + 5, ','), 3,
         "a last line without LF far too long read whole"},
        {std::string(CSV_LINE_MAX + 1, 'h') + "\n" + shifted_line(1, 1) + "\n", 1,
         "a header too long skipped"},
    };
    for (const auto& c : refused) {
        for (const std::size_t piece : {std::size_t{0}, std::size_t{4093}}) {
            std::memset(&record_store, 0, sizeof record_store);
            record_store.record_count = 3;
            FileStatus status;
            ImportReport report;
            report.diagnostics = nullptr;
            EXPECT_FALSE(import(c.text, &status, &report, piece)) << c.catches;
            EXPECT_EQ(status.error, FileError::line_too_long) << c.catches;
            EXPECT_EQ(status.line, c.line) << c.catches;
            EXPECT_EQ(record_store.record_count, 3u) << c.catches;
        }
    }
}

} // namespace
} // namespace quorbel
