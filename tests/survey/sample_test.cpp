// The committed sample survey: it has what a real telephone survey's export
// has (skip patterns, missing answers, both line ends, notes after the last
// column, every county), its import matches the committed record file, and
// import, save, load and export carry every respondent's answers through the
// recoding rules at the store's full capacity.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "survey/csv_export.h"
#include "survey/csv_import.h"
#include "survey/geography.h"
#include "survey/limits.h"
#include "survey/store.h"
#include "tests/survey/csv_test_support.h"

namespace quorbel {
namespace {

using test::read_file;
using test::split;
using test::TempDir;

const std::string SAMPLE_CSV = std::string(QUORBEL_SOURCE_DIR) + "/data/samples/survey.csv";
const std::string SAMPLE_LTO = std::string(QUORBEL_SOURCE_DIR) + "/data/samples/survey.lto";

// One data line of the sample: its columns (more than 92 where a note
// follows the last one) and whether it ended in CR LF.
struct RawLine {
    std::vector<std::string> cells;
    bool crlf;
};

// The sample's data lines, header dropped, in file order.
std::vector<RawLine> raw_lines() {
    std::string text = read_file(SAMPLE_CSV);
    std::vector<RawLine> rows;
    std::vector<std::string> lines = split(text, '\n');
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string line = lines[i];
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) line.pop_back();
        if (!line.empty()) rows.push_back({split(line, ','), crlf});
    }
    return rows;
}

std::vector<std::vector<std::string>> raw_rows() {
    std::vector<std::vector<std::string>> rows;
    for (RawLine& line : raw_lines()) rows.push_back(std::move(line.cells));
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
    {18, 2, [](const std::string& t) { return static_cast<std::uint32_t>(raw_value(t)) & 15u; },
     "Q2 copied, empty when Q1 is Yes"},
    {19, 3, [](const std::string& t) { return static_cast<std::uint32_t>(raw_value(t)) & 15u; },
     "Q3 how often copied, empty for non-players"},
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
    {58, 42,
     [](const std::string& t) {
         return ladder(raw_value(t), {0, 4, 9, 19, 49}, {-1, 998, 999}) & 1023u;
     },
     "Q42 dollars, count 6"},
    {64, 48,
     [](const std::string& t) {
         return ladder(raw_value(t), {0, 4, 9, 19, 49, 99}, {-1, 998, 999}) & 1023u;
     },
     "Q48 count 7 keeping 998"},
    {76, 60, [](const std::string& t) { return static_cast<std::uint32_t>(raw_value(t)) & 7u; },
     "enrollment copied into 3 bits"},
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
    ASSERT_EQ(raw.size(), MAX_RECORDS)
        << SAMPLE_CSV
        << ": the sample fills the store, so its import, load and export run at "
           "the store's capacity";

    ::testing::internal::CaptureStdout();
    FileStatus status;
    ImportReport report;
    const bool imported = import_csv_file(SAMPLE_CSV, &status, &report);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(imported) << describe_file_error(status, SAMPLE_CSV);
    ASSERT_EQ(record_store.record_count, raw.size());

    // Exactly the names the table lacks are reported, in file order, each
    // with its line (the sample has no blank lines: row i is line i + 2).
    std::string expected_printed;
    std::uint32_t off_width = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (county_code(raw[i][1]) == 255)
            expected_printed += "Error: didn't find county: " + raw[i][1] + "! (line " +
                                std::to_string(i + 2) + ")\n";
        off_width += raw[i].size() != 92;
    }
    std::string county_lines;
    for (const std::string& line : split(printed, '\n'))
        if (line.rfind("Error: didn't find county: ", 0) == 0) county_lines += line + "\n";
    EXPECT_EQ(county_lines, expected_printed);
    EXPECT_FALSE(expected_printed.empty()) << "the sample should carry a few misspelt counties";
    // The lines with a note after the 92nd column are counted, and imported
    // as if cut after it (the round trip below).
    EXPECT_EQ(report.short_lines + report.wide_lines, off_width);
    EXPECT_EQ(report.short_lines, 0u) << "every sample line has the survey's 92 fields at least";
    EXPECT_GT(off_width, 0u) << "the sample should carry a few lines of more than 92 fields";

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
        ASSERT_GE(raw[i].size(), 92u) << "sample line " << i + 2;
        for (const Check& c : CHECKS) {
            const std::string& text = raw[i][static_cast<std::size_t>(c.raw_column - 1)];
            ASSERT_EQ(out[static_cast<std::size_t>(c.export_column - 1)],
                      std::to_string(c.expected(text)))
                << c.what << ", sample line " << i + 2 << ", raw \"" << text << '"';
        }
    }
}

// What the sample holds, read from its text alone: the format details and
// the item non-response of a real export, every county under its own name,
// and the survey's skip patterns.
TEST(CsvSample, HasWhatARealExportHas) {
    const std::vector<RawLine> lines = raw_lines();
    ASSERT_FALSE(lines.empty());
    std::size_t crlf = 0, lf = 0, long_lines = 0, unknown = 0, not_found = 0;
    std::vector<unsigned> in_county(COUNTY_ROWS, 0);
    // Per block (Q1-Q2, the games, the demographics): VOIDs and blanks
    // outside the skip patterns.
    struct Block {
        const char* name;
        int first, last;
        std::size_t voids, blanks;
    } blocks[] = {
        {"general", 17, 18, 0, 0}, {"games", 19, 74, 0, 0}, {"demographics", 75, 92, 0, 0}};
    std::size_t non_players = 0, games_not_played = 0, yes_to_q1 = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string>& c = lines[i].cells;
        ASSERT_GE(c.size(), 92u) << "sample line " << i + 2;
        const auto col = [&c](int n) -> const std::string& {
            return c[static_cast<std::size_t>(n - 1)];
        };
        ++(lines[i].crlf ? crlf : lf);
        long_lines += c.size() > 92;
        const std::uint32_t code = county_code(col(2));
        ++in_county[code];
        unknown += col(2) == "UNKNOWN";
        not_found += code == 255;

        // A "No" to both general questions skips every game's questions; a
        // "Yes" to Q1 skips Q2; a game not played skips its follow-ups.
        const bool skip_games = col(17) == "2" && col(18) == "2";
        if (skip_games) {
            ++non_players;
            for (int n = 19; n <= 74; ++n)
                EXPECT_EQ(col(n), "") << "non-player, sample line " << i + 2 << " column " << n;
        }
        if (col(17) == "1") {
            EXPECT_EQ(col(18), "") << "Q2 after a Yes to Q1, sample line " << i + 2;
            yes_to_q1 += 1;
        }
        bool games_asked = false;
        for (int n = 19; n <= 74; ++n) games_asked = games_asked || !col(n).empty();
        std::vector<bool> skipped(93, false);
        for (int game = 0; game < 8; ++game) {
            const int often = 19 + 7 * game;
            if (col(often) != "4") continue;
            ++games_not_played;
            for (int n = often + 1; n <= often + 6; ++n) {
                EXPECT_EQ(col(n), "")
                    << "game not played, sample line " << i + 2 << " column " << n;
                skipped[static_cast<std::size_t>(n)] = true;
            }
        }
        for (Block& b : blocks) {
            for (int n = b.first; n <= b.last; ++n) {
                if (n == 83 || n == 91) continue; // not answers
                b.voids += col(n) == "VOID";
                // Blanks the skip patterns do not explain (enrollment and
                // occupation are asked of students and of those at work).
                const bool skip = skipped[static_cast<std::size_t>(n)] ||
                                  (n == 18 && col(17) == "1") ||
                                  (n >= 19 && n <= 74 && !games_asked) || n == 76 || n == 79;
                b.blanks += col(n).empty() && !skip;
            }
        }
    }
    EXPECT_GT(crlf, 0u) << "no line ends in CR LF";
    EXPECT_GT(lf, 0u) << "no line ends in LF alone";
    EXPECT_GT(long_lines, 0u) << "no line with more than 92 fields";
    EXPECT_GT(unknown, 0u) << "no UNKNOWN county";
    EXPECT_GT(not_found, 0u) << "no county name the table lacks";
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
        EXPECT_GT(in_county[row], 0u) << county_table[row].name << " has no respondent";
    EXPECT_GT(non_players, 0u);
    EXPECT_GT(games_not_played, 0u);
    EXPECT_GT(yes_to_q1, 0u);
    for (const Block& b : blocks) {
        EXPECT_GT(b.voids, 0u) << "no VOID among the " << b.name << " answers";
        EXPECT_GT(b.blanks, 0u) << "no blank answer among the " << b.name << " answers";
    }
}

// Through the import: a respondent with no purchases of a game, because the
// game was not played or no game was, holds no count or dollar class but
// "0" ("$0") and no how-often or years answer.
TEST(CsvSample, NonPlayersHaveNoPurchases) {
    std::memset(&record_store, 0, sizeof record_store);
    ASSERT_TRUE(load_record_file(SAMPLE_LTO)) << SAMPLE_LTO;
    ASSERT_GT(record_store.record_count, 0u);
    std::size_t non_players = 0, not_played = 0;
    for (std::size_t i = 0; i < record_store.record_count; ++i) {
        const RespondentRecord& r = record_store.records[i];
        const bool none = read_field(r, Field::Q1) == 2 && read_field(r, Field::Q2) == 2;
        non_players += none;
        for (std::size_t game = 0; game < 8; ++game) {
            const std::size_t often = 2 + 7 * game;
            const std::uint32_t how = read_field(r, question_field(often));
            if (none) {
                EXPECT_EQ(how, 0u) << "record " << i << " game " << game + 1 << ": not asked";
            } else if (how != 4) {
                continue;
            }
            not_played += !none;
            for (std::size_t k = 1; k <= 5; ++k)
                EXPECT_EQ(read_field(r, question_field(often + k)), 1u)
                    << "record " << i << " game " << game + 1 << " kind " << k + 1;
            EXPECT_EQ(read_field(r, question_field(often + 6)), 0u)
                << "record " << i << " game " << game + 1 << ": years playing not asked";
        }
    }
    EXPECT_GT(non_players, 0u);
    EXPECT_GT(not_played, 0u);
}

} // namespace
} // namespace quorbel
