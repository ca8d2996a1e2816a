// quorbel-cli crosstab: on the sample survey its rows by state, district,
// gender and birth year are chartdata's (the charts' numbers), its county
// columns add up to the state, and bad arguments are refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/test_files.h"

namespace quorbel {
namespace {

using test::run_command;
using test::split_csv;
using test::split_lines;

// Quoted once here, because the tests paste it straight into shell command lines.
const std::string CLI = test::shell_quote(QUORBEL_CLI);
const std::string SAMPLE =
    test::shell_quote(std::string(QUORBEL_SOURCE_DIR) + "/data/samples/survey.lto");

// Column numbers of the crosstab's rows.
enum Column { QUESTION, CODE, ANSWER, BY, BY_CODE, BY_LABEL, COUNT, BASE, PERCENT, FLAG = 11 };

// What both tables give a cell: count, base (chartdata's n), percent, flag.
using Figures = std::tuple<std::string, std::string, std::string, std::string>;
// (answer code, group, key) -> the cell's figures.
using Cells = std::map<std::tuple<std::string, std::string, std::string>, Figures>;

// chartdata's rows of catalogue row `row`, by its groups' names.
Cells chartdata_cells(const std::string& out, unsigned row) {
    // The key is answer code, group and key within the group. The figures stay text, so a later
    // comparison is exact to the last printed digit.
    Cells cells;
    const auto lines = split_lines(out);
    // Starts at 1 to pass over the header line.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = split_csv(lines[i]);
        // Column 0 is the catalogue row, counted from 0. A line that does not split into 12 fields
        // is dropped as well, so a malformed row shows up later as a cell chartdata does not have.
        if (f.size() != 12 || f[0] != std::to_string(row)) continue;
        cells[{f[4], f[5], f[6]}] = {f[8], f[9], f[10], f[11]};
    }
    return cells;
}

// The crosstab's by-names as chartdata names its groups.
const std::map<std::string, std::string> GROUP_OF = {
    {"state", "state"}, {"district", "district"}, {"GEND", "gender"}, {"Q72", "birth_year"}};

// Runs chartdata and crosstab under the same criteria, turns both outputs into Cells with the same
// keys, and compares them cell by cell. The crosstab's by-names go through GROUP_OF first, for
// example Q72 becomes birth_year.
TEST(CliCrosstab, GivesTheChartsNumbersAsChartdataDoes) {
    const struct {
        unsigned question; // 1 to 58
        std::string where;
        const char* what;
    } cases[] = {
        {3, "", "Q3, everyone: No district and not stated columns"},
        {1, "--where Q74=89", "Q1 among income Don't know"},
        {48, "--where GEND=2 --where Q73=1", "a question with 998 and 999 under two criteria"},
        {7, "--where GEND=7", "among those whose gender is missing: only not stated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chart = run_command(CLI + " chartdata " + SAMPLE + " " + c.where);
        ASSERT_EQ(chart.status, 0) << chart.err;
        // The crosstab numbers questions from 1 and chartdata from 0: --question 3 is catalogue
        // row 2.
        const Cells expected = chartdata_cells(chart.out, c.question - 1);
        // With no expected cells the comparison loop below would check nothing.
        ASSERT_FALSE(expected.empty());
        const auto r =
            run_command(CLI + " crosstab " + SAMPLE + " --question " + std::to_string(c.question) +
                        " --by state --by district --by GEND --by Q72 " + c.where);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = split_lines(r.out);
        ASSERT_GT(lines.size(), 1u);
        EXPECT_EQ(lines[0], "question,answer_code,answer,by,by_code,by_label,count,base,percent,"
                            "ci_low,ci_high,flag,not_answered");
        Cells got;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto f = split_csv(lines[i]);
            // The columns are read by position below, so a row of another width must stop the test
            // before it is indexed.
            ASSERT_EQ(f.size(), 13u) << lines[i];
            EXPECT_EQ(f[QUESTION], std::to_string(c.question));
            // Checked first because at() throws on a name that is not in the map.
            ASSERT_EQ(GROUP_OF.count(f[BY]), 1u) << lines[i];
            // Only four figures are kept. The two interval columns and not_answered have no place
            // in Figures and are not compared here.
            got[{f[CODE], GROUP_OF.at(f[BY]), f[BY_CODE]}] = {f[COUNT], f[BASE], f[PERCENT],
                                                              f[FLAG]};
        }
        // Every crosstab row is chartdata's; chartdata's rows that the
        // crosstab leaves out are the empty No district and not-stated ones.
        for (const auto& [key, figures] : expected) {
            const auto at = got.find(key);
            // A cell may be absent from the crosstab only if its key is 0 and its base is 0. The
            // two expectations check exactly that, and the cell is then skipped because there is
            // nothing to compare.
            if (at == got.end()) {
                EXPECT_EQ(std::get<2>(key), "0") << "a unit's row left out";
                EXPECT_EQ(std::get<1>(figures), "0") << "a row with respondents left out";
                continue;
            }
            EXPECT_EQ(at->second, figures)
                << std::get<0>(key) << " " << std::get<1>(key) << " " << std::get<2>(key);
        }
        // The crosstab may have fewer cells, since empty ones may be left out, but not more.
        EXPECT_LE(got.size(), expected.size()) << "rows chartdata does not have";
    }
}

// Breaks Q13 down by county and by state in one run, adds up the county counts of each answer
// code, and expects the state's count for that code.
TEST(CliCrosstab, CountyColumnsAddUpToTheState) {
    const auto r = run_command(CLI + " crosstab " + SAMPLE +
                               " --question 13 --by county --by state --where Q64=1");
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, unsigned> by_county, state;
    std::map<std::string, unsigned> columns;
    for (const std::string& line : split_lines(r.out)) {
        // The header line passes through here too. Its fourth field is "by", which is neither
        // "county" nor "state", so it adds nothing.
        const auto f = split_csv(line);
        if (f[BY] == "county") {
            // Many county rows share an answer code, so their counts are summed, while the state
            // row of a code is simply stored.
            by_county[f[CODE]] += static_cast<unsigned>(std::stoul(f[COUNT]));
            ++columns[f[CODE]];
        } else if (f[BY] == "state") {
            state[f[CODE]] = static_cast<unsigned>(std::stoul(f[COUNT]));
        }
    }
    // Two empty maps would compare equal, so the state rows must be there before the sums mean
    // anything.
    ASSERT_FALSE(state.empty());
    // Comparing whole maps also demands the same set of answer codes on both sides.
    EXPECT_EQ(by_county, state);
    // The sample has respondents of unknown counties and of names not
    // found: 254 counties and both of theirs for every answer.
    for (const auto& [code, n] : columns) EXPECT_EQ(n, 256u) << "answer " << code;
    // The commas on both sides tie the match to whole fields: by, by_code and by_label.
    EXPECT_NE(r.out.find(",county,0,UNKNOWN,"), std::string::npos);
    EXPECT_NE(r.out.find(",county,255,County not found,"), std::string::npos);
}

// Each case breaks one rule of the command line or names a file that cannot be loaded; the second
// member tells which case failed.
TEST(CliCrosstab, BadArgumentsFailWithOneLineAndStatus2) {
    const std::string file = SAMPLE;
    const struct {
        std::string args;
        const char* fault;
    } cases[] = {
        {"crosstab " + file + " --by district", "no --question"},
        {"crosstab " + file + " --question 3", "no --by"},
        {"crosstab " + file + " --question 0 --by district", "question 0"},
        {"crosstab " + file + " --question 59 --by district", "question past the catalogue"},
        {"crosstab " + file + " --question 3 --by Q5", "a question is no breakdown"},
        {"crosstab " + file + " --question 3 --by Q67", "the county code by its column name"},
        {"crosstab " + file + " --question 3 --by gend", "names are exact"},
        {"crosstab " + file + " --question 3 --by district --by district", "a --by twice"},
        {"crosstab " + file + " --question 3 --by district --where Q3=1", "its own answer"},
        {"crosstab " + file + " --question 3 --by district --where Q1=1", "another question"},
        {"crosstab " + file + " --question 3 --by district --where GEND=0", "code 0"},
        {"crosstab " + file + " --question 3 --by district --min-base 40", "min above small"},
        {"crosstab missing.lto --question 3 --by district", "a file it cannot load"},
    };
    for (const auto& c : cases) {
        const auto r = run_command(CLI + " " + c.args);
        test::expect_refusal(r, "quorbel-cli: ", c.fault);
    }
    // Q5 is a real field, so the message has to say what --by accepts instead of calling the name
    // unknown.
    EXPECT_NE(run_command(CLI + " crosstab " + file + " --question 3 --by Q5")
                  .err.find("--by needs state, district, county or a demographic field"),
              std::string::npos);
}

} // namespace
} // namespace quorbel
