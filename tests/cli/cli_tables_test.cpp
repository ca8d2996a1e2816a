#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "survey/catalogue.h"
#include "survey/geography.h"
#include "survey/record.h"
#include "tests/cli/run_command.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;
using test::run_command;

const std::string CLI = QUORBEL_CLI;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A minimal RFC 4180 reader, enough to check what the tool writes.
std::vector<std::string> split_csv(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

class CliTally : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("quorbel-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes records as a record file: (county, Q1, GEND) each.
    std::string write_records(const std::vector<std::array<unsigned, 3>>& rows) {
        const std::string path = (dir / "r.lto").string();
        std::ofstream f(path, std::ios::binary);
        for (const auto& row : rows) {
            RespondentRecord r{};
            store_field(r, Field::Q67, row[0]);
            store_field(r, Field::Q1, row[1]);
            store_field(r, Field::GEND, row[2]);
            std::array<std::uint8_t, RECORD_BYTES> bytes;
            record_to_bytes(r, bytes);
            f.write(reinterpret_cast<const char*>(bytes.data()), RECORD_BYTES);
        }
        return path;
    }

    fs::path dir;
};

TEST_F(CliTally, PrintsEveryCountyDistrictAndTheState) {
    const std::string file = write_records({{1, 1, 2}, {1, 2, 2}, {2, 1, 1}, {0, 1, 2}});
    const auto r = run_command(CLI + " tally " + file + " --where Q1=1");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines(r.out);
    ASSERT_EQ(rows.size(), 1u + 254 + 10 + 1);
    EXPECT_EQ(rows[0], "level,code,name,count,percent");
    const auto first = split_csv(rows[1]);
    EXPECT_EQ(first[0], "county");
    EXPECT_EQ(first[1], "1");
    EXPECT_EQ(first[2], county_table[1].name);
    EXPECT_EQ(first[3], "1");
    EXPECT_EQ(first[4], "33.33") << "1 of 3 matching respondents";
    EXPECT_EQ(split_csv(rows[2])[4], "33.33");
    EXPECT_EQ(split_csv(rows[3])[4], "0.00");
    EXPECT_EQ(split_csv(rows[255])[0], "district");
    EXPECT_EQ(split_csv(rows[255])[1], "1");
    EXPECT_EQ(rows.back(), "state,0,,3,100.00") << "UNKNOWN counts in the state";
}

TEST_F(CliTally, CriteriaCombineAndNoMatchGivesZeroPercent) {
    const std::string file = write_records({{1, 1, 2}, {1, 1, 1}, {2, 1, 2}});
    auto r = run_command(CLI + " tally " + file + " --where Q1=1 --where GEND=2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).back(), "state,0,,2,100.00");
    r = run_command(CLI + " tally " + file + " --where GEND=7");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).back(), "state,0,,0,0.00");
    EXPECT_EQ(split_csv(lines(r.out)[1])[4], "0.00");
    r = run_command(CLI + " tally " + file);
    EXPECT_EQ(lines(r.out).back(), "state,0,,3,100.00") << "no --where matches everyone";
}

TEST_F(CliTally, BadArgumentsFailWithOneLineAndStatus2) {
    const std::string file = write_records({{1, 1, 2}});
    std::ofstream((dir / "big.lto").string(), std::ios::binary) << std::string(80 * 5001, '\0');
    const struct {
        std::string args;
        const char* fault;
    } cases[] = {
        {"tally", "no file"},
        {"tally " + file + " --where Q75=1", "unknown field"},
        {"tally " + file + " --where q1=1", "field names are exact"},
        {"tally " + file + " --where Q67=1", "the county code is no criterion"},
        {"tally " + file + " --where Q68=1", "the carried number is no criterion"},
        {"tally " + file + " --where Q1=16", "16 does not fit 4 bits"},
        {"tally " + file + " --where Q72=2048", "2048 does not fit 11 bits"},
        {"tally " + file + " --where Q1=-1", "negative code"},
        {"tally " + file + " --where Q1=1x", "trailing junk"},
        {"tally " + file + " --where Q1=", "empty code"},
        {"tally " + file + " --where Q1", "no ="},
        {"tally " + file + " --where Q1=1 --where Q1=2", "a field named twice"},
        {"tally " + file + " --where", "--where without its value"},
        {"tally " + file + " extra", "unexpected argument"},
        {"tally " + (dir / "missing.lto").string(), "a file it cannot load"},
        {"tally " + (dir / "big.lto").string(), "more records than the store holds"},
        {"counties extra", "counties takes no arguments"},
        {"no-such-command", "unknown command"},
    };
    for (const auto& c : cases) {
        const auto r = run_command(CLI + " " + c.args);
        EXPECT_EQ(r.status, 2) << c.fault;
        EXPECT_TRUE(r.out.empty()) << c.fault;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.fault << ": " << r.err;
    }
    EXPECT_EQ(run_command(CLI + " tally " + file + " --where Q1=15").status, 0) << "15 fits 4 bits";
}

TEST(CliTables, CountiesAndDistrictsListEveryRow) {
    auto r = run_command(CLI + " counties");
    ASSERT_EQ(r.status, 0);
    auto rows = lines(r.out);
    ASSERT_EQ(rows.size(), 1u + COUNTY_ROWS);
    EXPECT_EQ(rows[0], "row,name,map_x,map_y,district");
    EXPECT_EQ(rows[1], "0,UNKNOWN,0,0,0");
    EXPECT_EQ(rows.back(), "255,,0,0,0");
    for (std::size_t row = 1; row <= LAST_COUNTY; ++row) {
        const auto f = split_csv(rows[row + 1]);
        ASSERT_EQ(f.size(), 5u);
        EXPECT_EQ(f[1], county_table[row].name);
        EXPECT_EQ(f[2], std::to_string(county_table[row].map_x));
        EXPECT_EQ(f[4], std::to_string(county_table[row].district));
    }
    r = run_command(CLI + " districts");
    ASSERT_EQ(r.status, 0);
    rows = lines(r.out);
    ASSERT_EQ(rows.size(), 1u + DISTRICT_ROWS);
    EXPECT_EQ(rows[1], "0,UNKNOWN");
}

TEST(CliTables, CatalogueIsValidCsvWithEveryAnswer) {
    const auto r = run_command(CLI + " catalogue");
    ASSERT_EQ(r.status, 0);
    const auto rows = lines(r.out);
    EXPECT_EQ(rows[0], "row,question,slot,label,code");
    std::size_t answers = 0;
    for (const QuestionEntry& q : question_table) answers += q.answer_count;
    ASSERT_EQ(rows.size(), 1 + answers);
    bool saw_comma = false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto f = split_csv(rows[i]);
        ASSERT_EQ(f.size(), 5u) << rows[i];
        const QuestionEntry& q = question_table[std::stoul(f[0])];
        const AnswerEntry& a = q.answers[std::stoul(f[2])];
        EXPECT_EQ(f[1], q.text);
        EXPECT_EQ(f[3], a.label);
        EXPECT_EQ(f[4], std::to_string(a.code));
        saw_comma = saw_comma || f[3].find(',') != std::string::npos;
    }
    EXPECT_TRUE(saw_comma) << "labels such as \"1 year, less than 2 years\" are quoted";
}

} // namespace
} // namespace quorbel
