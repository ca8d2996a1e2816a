// quorbel-cli chartdata: the charts' counts as a table, for scripts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "survey/record.h"
#include "tests/scene/picture/respondents.h"
#include "tests/support/test_files.h"

namespace quorbel {
namespace {

using test::MISSING;
using test::Respondent;
using test::run_command;
using test::split_csv;
using test::split_lines;
using test::TempDir;
using test::write_file;
using test::write_respondents;

const std::string CLI = test::shell_quote(QUORBEL_CLI);
unsigned first_county_of(unsigned district) {
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        if (county_table[row].district == district) return row;
    }
    return 0;
}

class ChartsData : public ::testing::Test {
  protected:
    std::string write_records(const std::vector<Respondent>& rows) {
        write_respondents(dir.path("r.lto"), rows);
        return dir.path("r.lto");
    }

    TempDir dir;
};

// (row, code, group, key) -> count
using Key = std::tuple<unsigned, unsigned, std::string, unsigned>;

TEST_F(ChartsData, EveryAnswerOfEveryQuestionInOrderWithTheCatalogueTexts) {
    const auto r = run_command(CLI + " chartdata " + write_records({{1, 1, 1, 1, 2}}));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "row,question,slot,label,code,group,key,name,count");

    // Per answer: the state, districts 1 to 10, genders and birth-year
    // classes, in this order, with the names the viewer gives them.
    struct Group {
        std::string group;
        unsigned key;
        std::string name;
    };
    std::vector<Group> groups{{"state", 0, ""}};
    for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
        groups.push_back({"district", d, district_table[d].name});
    }
    ASSERT_EQ(std::size(GENDER_ITEMS), 2u);
    for (const DemographicItem& g : GENDER_ITEMS) groups.push_back({"gender", g.code, g.label});
    groups.push_back({"birth_year", 1, "Up to 1900"}); // the one class the panel has no item for
    for (const DemographicItem& b : BIRTH_YEAR_ITEMS)
        groups.push_back({"birth_year", b.code, b.label});

    std::size_t i = 1;
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& q = question_table[row];
        for (std::size_t slot = 0; slot < q.answer_count; ++slot) {
            for (const auto& [group, key, name] : groups) {
                ASSERT_LT(i, lines.size()) << "the table ends early";
                const auto f = split_csv(lines[i++]);
                ASSERT_EQ(f.size(), 9u) << lines[i - 1];
                EXPECT_EQ(f[0], std::to_string(row));
                EXPECT_EQ(f[1], q.text);
                EXPECT_EQ(f[2], std::to_string(slot));
                EXPECT_EQ(f[3], q.answers[slot].label) << "labels with commas are quoted";
                EXPECT_EQ(f[4], std::to_string(q.answers[slot].code));
                EXPECT_EQ(f[5], group);
                EXPECT_EQ(f[6], std::to_string(key));
                EXPECT_EQ(f[7], name);
            }
        }
    }
    EXPECT_EQ(i, lines.size()) << "nothing after the last answer";
}

TEST_F(ChartsData, CountsFollowTheFilterAndTheCountyTable) {
    const unsigned d1 = first_county_of(1), d2 = first_county_of(2), d10 = first_county_of(10);
    ASSERT_NE(d1, 0u);
    ASSERT_NE(d2, 0u);
    ASSERT_NE(d10, 0u);
    // county, Q1, Q13, GEND, Q72
    const std::string file = write_records({
        {d1, 1, 8, 2, 1999},            // R1
        {d1, 1, 98, 1, 1},              // R2
        {d2, 2, MISSING, MISSING, 6},   // R3
        {0, 1, 1, 2, MISSING},          // R4: county UNKNOWN
        {300, 9, 8, 1, 4},              // R5: a code past the table
        {d10, MISSING, 99, 2, 4},       // R6
        {COUNTY_NOT_FOUND, 8, 7, 2, 2}, // R7
    });
    const auto r = run_command(CLI + " chartdata " + file);
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<Key, unsigned> got;
    const auto lines = split_lines(r.out);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = split_csv(lines[i]);
        ASSERT_EQ(f.size(), 9u);
        got[{std::stoul(f[0]), std::stoul(f[4]), f[5], std::stoul(f[6])}] = std::stoul(f[8]);
    }

    const struct {
        Key key;
        unsigned count;
        const char* fault;
    } nonzero[] = {
        {{0, 1, "state", 0}, 3, "Q1 Yes: R1, R2 and R4 (UNKNOWN counts in the state)"},
        {{0, 1, "district", 1}, 2, "R1 and R2 live in district 1"},
        {{0, 1, "gender", 1}, 1, "R2 is male"},
        {{0, 1, "gender", 2}, 2, "the gender criterion combines with the answer"},
        {{0, 1, "birth_year", 1}, 1, "birth-year class 1 has no panel item but is counted"},
        {{0, 1, "birth_year", 1999}, 1, "refused birth year is 1999 in 11 bits"},
        {{0, 2, "state", 0}, 1, "Q1 No: R3"},
        {{0, 2, "district", 2}, 1, "R3 in district 2"},
        {{0, 2, "birth_year", 6}, 1, "a missing gender still counts by birth year"},
        {{0, 8, "state", 0}, 1, "Q1 Don't know: R7"},
        {{0, 8, "gender", 2}, 1, "not-found county still counts by gender"},
        {{0, 8, "birth_year", 2}, 1, "R7 born 1901 to 1919"},
        {{0, 9, "state", 0}, 1, "county code 300 counts in the state"},
        {{0, 9, "gender", 1}, 1, "R5 male"},
        {{0, 9, "birth_year", 4}, 1, "R5 born 1940 to 1959"},
        {{12, 1, "state", 0}, 1, "Q13 is row 12, its own field"},
        {{12, 1, "gender", 2}, 1, "R4 female"},
        {{12, 7, "state", 0}, 1, "Q13 100 - 499: R7"},
        {{12, 7, "gender", 2}, 1, "R7 female"},
        {{12, 7, "birth_year", 2}, 1, "R7 class 2"},
        {{12, 8, "state", 0}, 2, "Q13 500 or more is code 8: R1 and R5"},
        {{12, 8, "district", 1}, 1, "R5 is in no district"},
        {{12, 8, "gender", 1}, 1, "R5"},
        {{12, 8, "gender", 2}, 1, "R1"},
        {{12, 8, "birth_year", 4}, 1, "R5"},
        {{12, 8, "birth_year", 1999}, 1, "R1"},
        {{12, 98, "state", 0}, 1, "Q13 Don't know is 98, not 8"},
        {{12, 98, "district", 1}, 1, "R2"},
        {{12, 98, "gender", 1}, 1, "R2"},
        {{12, 98, "birth_year", 1}, 1, "R2"},
        {{12, 99, "state", 0}, 1, "R6, whose Q1 is missing"},
        {{12, 99, "district", 10}, 1, "the last district is listed"},
        {{12, 99, "gender", 2}, 1, "R6"},
        {{12, 99, "birth_year", 4}, 1, "R6"},
    };
    for (const auto& c : nonzero) {
        const auto it = got.find(c.key);
        ASSERT_NE(it, got.end()) << c.fault;
        EXPECT_EQ(it->second, c.count) << c.fault;
        got.erase(it);
    }
    for (const auto& [key, count] : got) {
        EXPECT_EQ(count, 0u) << "row " << std::get<0>(key) << " code " << std::get<1>(key) << " "
                             << std::get<2>(key) << " " << std::get<3>(key)
                             << ": missing answers and other answers count nowhere";
    }
}

TEST_F(ChartsData, BadArgumentsFailWithOneLineAndStatus2) {
    const std::string file = write_records({{1, 1, 1, 1, 2}});
    write_file(dir.path("big.lto"), std::string(80 * 5001, '\0'));
    const struct {
        std::string args;
        const char* fault;
    } cases[] = {
        {"chartdata", "no record file"},
        {"chartdata " + file + " " + file, "two record files"},
        {"chartdata " + dir.path("missing.lto"), "a file it cannot open"},
        {"chartdata " + dir.path().string(), "a folder for a file"},
        {"chartdata " + dir.path("big.lto"), "more records than the store holds"},
    };
    for (const auto& c : cases) {
        const auto r = run_command(CLI + " " + c.args);
        test::expect_refusal(r, "quorbel-cli: ", c.fault);
    }
}

} // namespace
} // namespace quorbel
