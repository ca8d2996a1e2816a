// The committed sample survey: its import matches the committed record
// file, and import, save, load and export carry every respondent's answers
// through the recoding rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "survey/csv_export.h"
#include "survey/csv_import.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tests/survey/csv_test_support.h"

namespace quorbel {
namespace {

using test::read_file;
using test::split;
using test::TempDir;

const std::string SAMPLE_CSV = std::string(QUORBEL_SOURCE_DIR) + "/data/samples/survey.csv";
const std::string SAMPLE_LTO = std::string(QUORBEL_SOURCE_DIR) + "/data/samples/survey.lto";

// The sample's raw lines, header dropped, each split into its columns.
std::vector<std::vector<std::string>> raw_rows() {
    std::string text = read_file(SAMPLE_CSV);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> lines = split(text, '\n');
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) rows.push_back(split(line, ','));
    }
    return rows;
}

// Independent readings of a few of the rules.
int raw_value(const std::string& text) {
    return text == "VOID" ? -1 : std::atoi(text.c_str());
}

std::uint32_t ladder(int v, std::initializer_list<unsigned> bounds,
                     std::initializer_list<int> kept) {
    for (int k : kept)
        if (v == k) return static_cast<std::uint32_t>(v);
    std::uint32_t cls = 1;
    for (unsigned b : bounds) {
        if (static_cast<unsigned>(v) <= b) return cls;
        ++cls;
    }
    return cls;
}

std::uint32_t county_code(const std::string& name) {
    for (unsigned row = 0; row < 255; ++row)
        if (name == county_table[row].name) return row;
    return 255;
}

struct Check {
    int raw_column;    // 1-based column of the survey file
    int export_column; // 1-based column of the export
    std::uint32_t (*expected)(const std::string&);
    const char* what;
};

const Check CHECKS[] = {
    {2, 67, [](const std::string& t) { return county_code(t); }, "county by name"},
    {17, 1, [](const std::string& t) { return static_cast<std::uint32_t>(raw_value(t)) & 15u; },
     "Q1 copied"},
    {20, 4,
     [](const std::string& t) {
         return ladder(raw_value(t), {0, 4, 9}, {-1, 98, 99}) & 127u;
     },
     "Q4 count 4"},
    {29, 13,
     [](const std::string& t) {
         return ladder(raw_value(t), {0, 4, 9, 19, 49, 99, 499}, {-1, 98, 99}) & 1023u;
     },
     "Q13 count 8"},
    {52, 36,
     [](const std::string& t) {
         return ladder(raw_value(t), {0, 4, 9, 19, 49, 99, 499}, {-1, 998, 999}) & 1023u;
     },
     "Q36 dollars, count 8"},
    {64, 48,
     [](const std::string& t) {
         return ladder(raw_value(t), {0, 4, 9, 19, 49, 99}, {-1, 998, 999}) & 1023u;
     },
     "Q48 count 7 keeping 998"},
    {84, 68,
     [](const std::string& t) { return static_cast<std::uint32_t>(raw_value(t)) & 131071u; },
     "Q68 copied"},
    {85, 69,
     [](const std::string& t) {
         return ladder(raw_value(t), {0, 1, 2, 3, 5, 7}, {-1, 99}) & 127u;
     },
     "children"},
    {88, 72,
     [](const std::string& t) {
         return ladder(raw_value(t), {1900, 1919, 1939, 1959, 1979}, {-1, 1999}) & 2047u;
     },
     "birth year"},
    {90, 74, [](const std::string& t) { return static_cast<std::uint32_t>(raw_value(t)) & 127u; },
     "income copied"},
    {92, 75, [](const std::string& t) { return static_cast<std::uint32_t>(raw_value(t)) & 7u; },
     "gender copied"},
};

TEST(CsvSample, RoundTripFollowsTheRecodingRules) {
    TempDir dir;
    const auto raw = raw_rows();
    ASSERT_GE(raw.size(), 2000u) << SAMPLE_CSV;

    ::testing::internal::CaptureStdout();
    FileStatus status;
    const bool imported = import_csv_file(SAMPLE_CSV, &status);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(imported) << describe_file_error(status, SAMPLE_CSV);
    ASSERT_EQ(record_store.record_count, raw.size());

    // Exactly the names the table lacks are reported, in file order, each
    // with its line (the sample has no blank lines: row i is line i + 2).
    std::string expected_printed;
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (county_code(raw[i][1]) == 255)
            expected_printed += "Error: didn't find county: " + raw[i][1] + "! (line " +
                                std::to_string(i + 2) + ")\n";
    EXPECT_EQ(printed, expected_printed);
    EXPECT_FALSE(expected_printed.empty()) << "the sample should carry a few misspelt counties";

    ASSERT_TRUE(save_record_file(dir.path("s.lto")));
    EXPECT_EQ(read_file(dir.path("s.lto")), read_file(SAMPLE_LTO))
        << "data/samples/survey.lto is not the import of survey.csv";
    std::memset(&record_store, 0, sizeof record_store);
    ASSERT_TRUE(load_record_file(dir.path("s.lto")));
    ASSERT_TRUE(export_csv_file(dir.path("s.csv")));

    std::string exported = read_file(dir.path("s.csv"));
    std::erase(exported, '\r'); // CR LF on Windows; the export's own tests check line ends
    std::vector<std::string> lines = split(exported, '\n');
    ASSERT_EQ(lines.size(),
              raw.size() + 2); // header, the records, the empty text after the last LF
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::vector<std::string> out = split(lines[i + 1], ',');
        ASSERT_EQ(out.size(), 75u) << "export line " << i + 2;
        ASSERT_EQ(raw[i].size(), 92u) << "sample line " << i + 2;
        for (const Check& c : CHECKS) {
            const std::string& text = raw[i][static_cast<std::size_t>(c.raw_column - 1)];
            ASSERT_EQ(out[static_cast<std::size_t>(c.export_column - 1)],
                      std::to_string(c.expected(text)))
                << c.what << ", sample line " << i + 2 << ", raw \"" << text << '"';
        }
    }
}

// What the sample promises about its respondents: no game played, no
// purchases of it; a "No" to Q1 plays no game.
TEST(CsvSample, NonPlayersHaveNoPurchases) {
    std::memset(&record_store, 0, sizeof record_store);
    ASSERT_TRUE(load_record_file(SAMPLE_LTO)) << SAMPLE_LTO;
    ASSERT_GT(record_store.record_count, 0u);
    std::size_t non_players = 0;
    for (std::size_t i = 0; i < record_store.record_count; ++i) {
        const RespondentRecord& r = record_store.records[i];
        for (int game = 0; game < 8; ++game) {
            const std::size_t often = 2 + 7 * static_cast<std::size_t>(game);
            if (read_field(r, question_field(often)) == 4 || read_field(r, Field::Q1) == 2) {
                if (read_field(r, Field::Q1) == 2) {
                    EXPECT_EQ(read_field(r, question_field(often)), 4u);
                }
                for (std::size_t k = 1; k <= 5; ++k)
                    EXPECT_EQ(read_field(r, question_field(often + k)), 1u)
                        << "record " << i << " game " << game + 1 << " kind " << k + 1;
                ++non_players;
            }
        }
    }
    EXPECT_GT(non_players, 0u);
}

} // namespace
} // namespace quorbel
