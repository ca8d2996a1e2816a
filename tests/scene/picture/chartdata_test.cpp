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

// Commands below are built by joining text onto this value, so the program's path is quoted here
// once; a space in the build folder would otherwise split it into two words.
const std::string CLI = test::shell_quote(QUORBEL_CLI);
// Scans the county table, both ends included, and gives the first row in the wanted district. A
// result of 0 means no county was found. That is also the number a respondent of county UNKNOWN
// carries, so a caller that relies on the district has to rule 0 out first.
unsigned first_county_of(unsigned district) {
    for (unsigned row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) {
        if (county_table[row].district == district) return row;
    }
    return 0;
}

// GoogleTest builds a new fixture object for each test, so no test sees another's temporary
// folder. Within one test, write_records uses the same path at each call, so two different record
// files can't be held side by side through it.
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

// Builds the expected table from the program's own question, district and demographic tables, then
// walks the output in step with it: question, then answer, then group. A row that is missing,
// extra or out of order therefore shows up as a mismatch at its own place.
TEST_F(ChartsData, EveryAnswerOfEveryQuestionInOrderWithTheCatalogueTexts) {
    const auto r = run_command(CLI + " chartdata " + write_records({{1, 1, 1, 1, 2}}));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "row,question,slot,label,code,group,key,name,count,n,percent,flag")
        << "the first nine columns where they were";

    // Per answer: the state, districts 1 to 10, genders and birth-year
    // classes, in this order, with the names the viewer gives them.
    struct Group {
        std::string group;
        unsigned key;
        std::string name;
    };
    // The state row comes first, with key 0 and an empty name. Key 0 comes back below for the rows
    // without a district, gender or birth year, so a key means something only together with its
    // group.
    std::vector<Group> groups{{"state", 0, ""}};
    for (unsigned d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d) {
        groups.push_back({"district", d, district_table[d].name});
    }
    groups.push_back({"district", 0, "No district"}); // the row chart 2 draws for them
    // The gender rows are taken from the item table itself, so an item lost or added there would
    // change both sides alike. Pinning the number to two catches that.
    ASSERT_EQ(std::size(GENDER_ITEMS), 2u);
    for (const DemographicItem& g : GENDER_ITEMS) groups.push_back({"gender", g.code, g.label});
    groups.push_back({"gender", 0, "not stated"});
    groups.push_back({"birth_year", 1, "Up to 1900"}); // the one class the panel has no item for
    for (const DemographicItem& b : BIRTH_YEAR_ITEMS)
        groups.push_back({"birth_year", b.code, b.label});
    groups.push_back({"birth_year", 0, "not stated"});

    // Starts past the header line. From here on, i counts the lines already consumed.
    std::size_t i = 1;
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& q = question_table[row];
        for (std::size_t slot = 0; slot < q.answer_count; ++slot) {
            for (const auto& [group, key, name] : groups) {
                // An assertion that stops the test, because the next line reads lines[i] and would
                // run past the end of a short table.
                ASSERT_LT(i, lines.size()) << "the table ends early";
                const auto f = split_csv(lines[i++]);
                // The twelve columns are indexed directly below, so a short line has to end the
                // test here. As i has already moved on, the messages name lines[i - 1].
                ASSERT_EQ(f.size(), 12u) << lines[i - 1];
                EXPECT_EQ(f[0], std::to_string(row));
                EXPECT_EQ(f[1], q.text);
                EXPECT_EQ(f[2], std::to_string(slot));
                EXPECT_EQ(f[3], q.answers[slot].label) << "labels with commas are quoted";
                EXPECT_EQ(f[4], std::to_string(q.answers[slot].code));
                EXPECT_EQ(f[5], group);
                EXPECT_EQ(f[6], std::to_string(key));
                EXPECT_EQ(f[7], name);
                // One respondent, who answered every question: n is 1 in
                // the rows that hold them, the share 100 or 0, the flag
                // too small everywhere.
                const unsigned n = std::stoul(f[9]);
                EXPECT_LE(n, 1u);
                // An empty group has no share at all, which must stay distinct from 0.00. With n
                // 1, the answer this respondent chose reads 100.00 and the other answers of the
                // question 0.00.
                EXPECT_EQ(f[10], n == 0 ? "" : f[8] == "1" ? "100.00" : "0.00") << lines[i - 1];
                EXPECT_EQ(f[11], "too_small");
            }
        }
    }
    EXPECT_EQ(i, lines.size()) << "nothing after the last answer";
}

TEST_F(ChartsData, CountsFollowTheFilterAndTheCountyTable) {
    const unsigned d1 = first_county_of(1), d2 = first_county_of(2), d10 = first_county_of(10);
    // With 0 here, R1 and R2 would become respondents of county UNKNOWN like R4, and the district
    // rows below would fail for a misleading reason.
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
    std::map<Key, std::vector<std::string>> line_of;
    const auto lines = split_lines(r.out);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = split_csv(lines[i]);
        ASSERT_EQ(f.size(), 12u);
        // The answer is identified by its code in column 4, not by its slot in column 2. So "500
        // or more" of Q13 is looked up as 8 and "Don't know" as 98, wherever they stand in the
        // list of answers.
        const Key key{std::stoul(f[0]), std::stoul(f[4]), f[5], std::stoul(f[6])};
        got[key] = std::stoul(f[8]);
        line_of[key] = f;
    }

    // Each row's n: those in it who answered the question, whatever their
    // answer; the share of it and its flag.
    const struct {
        Key key;
        // Kept as text and compared as printed, so the two decimals are checked as well: 1 of 6
        // has to read 16.67.
        const char* n;
        const char* percent;
        const char* why;
    } bases[] = {
        {{0, 1, "state", 0}, "6", "50.00", "Q1: all but R6, whose Q1 is missing; 3 said Yes"},
        {{0, 2, "state", 0}, "6", "16.67", "the same n for every answer"},
        {{0, 1, "district", 1}, "2", "100.00", "R1 and R2"},
        {{0, 1, "district", 0}, "3", "33.33", "R4, R5 and R7 in no district"},
        {{0, 2, "gender", 0}, "1", "100.00", "R3's gender is not stated"},
        {{0, 1, "birth_year", 0}, "1", "100.00", "R4's birth year is not stated"},
        {{0, 1, "district", 5}, "0", "", "no one in district 5: no share"},
        {{12, 1, "state", 0}, "6", "16.67", "Q13: all but R3"},
    };
    // Q1 has six answers: three of code 1 and one each of 2, 8 and 9. "Don't know" thus belongs to
    // n, and Yes is 3 of 6, or 50.00. Only a missing answer, as in R6, lowers n.
    for (const auto& b : bases) {
        const auto it = line_of.find(b.key);
        ASSERT_NE(it, line_of.end()) << b.why;
        EXPECT_EQ(it->second[9], b.n) << b.why;
        EXPECT_EQ(it->second[10], b.percent) << b.why;
        // The largest n here is 6 and is still too small, so this also holds the default minimum
        // above 6.
        EXPECT_EQ(it->second[11], "too_small") << b.why;
    }
    // Thresholds of the command line: under 2 too small, under 3 small.
    const auto low = run_command(CLI + " chartdata " + file + " --small-base 3 --min-base 2");
    ASSERT_EQ(low.status, 0) << low.err;
    std::map<Key, std::string> flag_of;
    for (const std::string& line : split_lines(low.out)) {
        const auto f = split_csv(line);
        // The header has to be passed over before the conversions below, as std::stoul throws on
        // text such as "row".
        if (f[0] == "row") continue;
        flag_of[{std::stoul(f[0]), std::stoul(f[4]), f[5], std::stoul(f[6])}] = f[11];
    }
    for (const auto& b : bases) {
        const unsigned n = std::stoul(b.n);
        // Both limits are exclusive: n 0 and 1 are too small, 2 is small, and 3 and 6 carry no
        // flag. The bases above include each of these values, so both edges are tested.
        EXPECT_EQ(flag_of.at(b.key), n < 2 ? "too_small" : n < 3 ? "small" : "") << b.why;
    }

    const struct {
        // This has to list each row with a count above zero, since the rest are expected to be 0
        // afterwards. One more respondent above usually means new or changed rows in state,
        // district, gender and birth_year, for Q1 and Q13 alike.
        Key key;
        unsigned count;
        const char* fault;
    } nonzero[] = {
        {{0, 1, "state", 0}, 3, "Q1 Yes: R1, R2 and R4 (UNKNOWN counts in the state)"},
        {{0, 1, "district", 1}, 2, "R1 and R2 live in district 1"},
        {{0, 1, "district", 0}, 1, "R4, of county UNKNOWN, in no district"},
        {{0, 9, "district", 0}, 1, "R5, of a code past the table"},
        {{0, 8, "district", 0}, 1, "R7, of a county name not found"},
        {{0, 2, "gender", 0}, 1, "R3's missing gender: not stated"},
        {{0, 1, "birth_year", 0}, 1, "R4's missing birth year: not stated"},
        {{12, 1, "district", 0}, 1, "R4"},
        {{12, 1, "birth_year", 0}, 1, "R4"},
        {{12, 7, "district", 0}, 1, "R7"},
        {{12, 8, "district", 0}, 1, "R5"},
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
        // Removing what has been checked leaves just the rows that should be empty. A key listed
        // twice would fail at its second look-up.
        got.erase(it);
    }
    // The remainder also covers the questions other than rows 0 and 12, so an answer counted under
    // the wrong question is caught too.
    for (const auto& [key, count] : got) {
        EXPECT_EQ(count, 0u) << "row " << std::get<0>(key) << " code " << std::get<1>(key) << " "
                             << std::get<2>(key) << " " << std::get<3>(key)
                             << ": missing answers and other answers count nowhere";
    }
}

// Demographic criteria narrow every row: the statewide rows among women
// are the gender rows of women in the table of everyone, and the men's
// rows hold nobody; n follows.
TEST_F(ChartsData, CriteriaNarrowEveryRow) {
    const unsigned d1 = first_county_of(1), d2 = first_county_of(2);
    std::vector<Respondent> people;
    // The remainders of i spread the fields in a repeatable way. For i = 9: county d1, Q1 code 2,
    // Q13 code 98, gender 2 and birth-year class 6. Gender is missing for the 9 multiples of 7,
    // which leaves 25 men and 26 women.
    for (unsigned i = 0; i < 60; ++i) {
        const unsigned codes13[] = {1, 2, 8, 98, 99, MISSING};
        people.push_back({i % 3 == 0   ? d1
                          : i % 3 == 1 ? d2
                                       : 0,
                          1 + i % 2, codes13[i % 6], i % 7 == 0 ? MISSING : 1 + i % 2, 2 + i % 5});
    }
    const std::string file = write_records(people);
    // Keeps count and n together as one pair, so a single comparison further down checks both.
    const auto read = [](const std::string& out) {
        std::map<Key, std::pair<std::string, std::string>> table; // count, n
        const auto lines = split_lines(out);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto f = split_csv(lines[i]);
            table[{std::stoul(f[0]), std::stoul(f[4]), f[5], std::stoul(f[6])}] = {f[8], f[9]};
        }
        return table;
    };
    const auto all = run_command(CLI + " chartdata " + file);
    const auto women = run_command(CLI + " chartdata " + file + " --where GEND=2");
    ASSERT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(women.status, 0) << women.err;
    const auto everyone = read(all.out), female = read(women.out);
    // A filter may empty rows but not drop them; the look-ups with at() below would throw on a row
    // that is gone.
    ASSERT_EQ(everyone.size(), female.size()) << "the same rows";
    for (std::size_t row : {0u, 12u}) {
        const QuestionEntry& q = question_table[row];
        for (std::size_t s = 0; s < q.answer_count; ++s) {
            const unsigned code = q.answers[s].code;
            SCOPED_TRACE("row " + std::to_string(row) + " code " + std::to_string(code));
            // Women all have an odd i and so Q1 code 2: the row for code 2 is 26 of 26, and the
            // one for code 1 is 0 of 26. For Q13, 9 of them have no answer, so n is 17.
            EXPECT_EQ(female.at({row, code, "state", 0}), everyone.at({row, code, "gender", 2}));
            EXPECT_EQ(female.at({row, code, "gender", 2}), everyone.at({row, code, "gender", 2}));
            EXPECT_EQ(female.at({row, code, "gender", 1}).second, "0") << "no men among women";
            // Respondents without a stated gender don't match GEND=2 either, so they leave the
            // table along with the men.
            EXPECT_EQ(female.at({row, code, "gender", 0}).second, "0");
        }
    }
}

TEST_F(ChartsData, BadArgumentsFailWithOneLineAndStatus2) {
    const std::string file = write_records({{1, 1, 1, 1, 2}});
    // The last case is about the number of records, so the length of this file matters and its
    // content is plain zero bytes.
    write_file(dir.path("big.lto"), std::string(80 * 5001, '\0'));
    const struct {
        // Most rows differ from an accepted call in one point. GEND=2 and the thresholds 3 and 2
        // succeed in the tests above, while GEND=8, GEND given twice, or a small base of 5 under a
        // minimum of 6 must be refused.
        std::string args;
        const char* fault;
    } cases[] = {
        {"chartdata", "no record file"},
        {"chartdata " + file + " " + file, "two record files"},
        {"chartdata " + file + " --where Q1=1", "a question's answer: every question is counted"},
        {"chartdata " + file + " --where GEND=8", "a code past the field"},
        {"chartdata " + file + " --where GEND=2 --where GEND=1", "a field named twice"},
        {"chartdata " + file + " --where", "--where without its value"},
        {"chartdata " + file + " --small-base 0", "a small base of 0"},
        {"chartdata " + file + " --small-base 5 --min-base 6", "thresholds the wrong way round"},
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
