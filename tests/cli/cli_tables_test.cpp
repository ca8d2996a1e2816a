#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "survey/catalogue.h"
#include "survey/geography.h"
#include "survey/record.h"
#include "tally/stats.h"
#include "tests/support/test_files.h"

namespace quorbel {
namespace {

using test::run_command;
using test::split_csv;
using test::split_lines;
using test::TempDir;
using test::write_file;
using test::write_record_file;

// Quoted for the shell, since every command line here starts with it.
const std::string CLI = test::shell_quote(QUORBEL_CLI);

// GoogleTest builds a new fixture for each test, so each test has a folder of its own and no
// record file carries over.
class CliTally : public ::testing::Test {
  protected:
    // Writes records as a record file: (county, Q1, GEND) each.
    std::string write_records(const std::vector<std::array<unsigned, 3>>& rows) {
        std::vector<RespondentRecord> records;
        for (const auto& row : rows) {
            // Fields not stored below stay 0, so the records differ only in county, Q1 and GEND.
            RespondentRecord r{};
            store_field(r, Field::Q67, row[0]);
            store_field(r, Field::Q1, row[1]);
            store_field(r, Field::GEND, row[2]);
            records.push_back(r);
        }
        // The file name is fixed: a second call in the same test replaces the records, and the
        // path returned earlier then names the new ones. Tests that loop over cases write and run
        // in turn for this reason.
        write_record_file(dir.path("r.lto"), records);
        return dir.path("r.lto");
    }

    TempDir dir;
};

// Three of the four records have Q1 = 1: one in county 1, one in county 2 and one in the unknown
// county. The state total is therefore 3, and each of them is a third of it.
TEST_F(CliTally, PrintsEveryCountyDistrictAndTheState) {
    const std::string file = write_records({{1, 1, 2}, {1, 2, 2}, {2, 1, 1}, {0, 1, 2}});
    const auto r = run_command(CLI + " tally " + file + " --where Q1=1");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = split_lines(r.out);
    // The header, 254 counties, 10 districts, and the unknown, not-found and state rows. Counties
    // without respondents are printed too, which keeps the line numbers fixed.
    ASSERT_EQ(rows.size(), 1u + 254 + 10 + 3) << "with the unknown and not-found rows";
    EXPECT_EQ(rows[0], "level,code,name,count,percent,base,base_percent,not_answered,ci_low,"
                       "ci_high,flag,p_value,vs_state")
        << "the first seven columns stay where they were";
    const auto first = split_csv(rows[1]);
    EXPECT_EQ(first[0], "county");
    EXPECT_EQ(first[1], "1");
    EXPECT_EQ(first[2], county_table[1].name);
    EXPECT_EQ(first[3], "1");
    EXPECT_EQ(first[4], "33.33") << "1 of 3 matching respondents";
    EXPECT_EQ(split_csv(rows[2])[4], "33.33");
    // County 3 has no record, yet its share of the state is a plain 0.00, because the state total
    // is not 0.
    EXPECT_EQ(split_csv(rows[3])[4], "0.00");
    EXPECT_EQ(split_csv(rows[255])[0], "district");
    EXPECT_EQ(split_csv(rows[255])[1], "1");
    // Wilson's 3 of 4 is 30.0642 to 95.4413 % (tests/tally/reference_values.py).
    EXPECT_EQ(rows.back(), "state,0,,3,100.00,4,75.00,0,30.06,95.44,too_small,,")
        << "UNKNOWN counts in the state";
    // The one record is a third of the state's 3 matches but 1 of 1 in its own base, hence 33.33
    // beside 100.00. Wilson's lower bound for 1 of 1 is 1 / (1 + 1.96 squared), about 20.65 %.
    EXPECT_EQ(rows[rows.size() - 3],
              "unknown,0,UNKNOWN,1,33.33,1,100.00,0,20.65,100.00,too_small,,");
    // With a base of 0 the share of the base and both interval ends are empty, while the share of
    // the state still prints 0.00.
    EXPECT_EQ(rows[rows.size() - 2], "not_found,255,,0,0.00,0,,0,,,too_small,,")
        << "names not found apart from the unknown county";
}

// Criteria on different fields must all hold: of the three records with Q1 = 1 the man drops out,
// which leaves 2 of a base of 2.
TEST_F(CliTally, CriteriaCombineAndNoMatchGivesZeroPercent) {
    const std::string file = write_records({{1, 1, 2}, {1, 1, 1}, {2, 1, 2}});
    auto r = run_command(CLI + " tally " + file + " --where Q1=1 --where GEND=2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(split_lines(r.out).back(), "state,0,,2,100.00,2,100.00,0,34.24,100.00,too_small,,");
    // Code 7 fits the GEND field although no record here holds it, so the run succeeds and gives
    // an empty result instead of a refusal.
    r = run_command(CLI + " tally " + file + " --where GEND=7");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(split_lines(r.out).back(), "state,0,,0,0.00,0,,0,,,too_small,,")
        << "no base: no share of it, no interval";
    EXPECT_EQ(split_csv(split_lines(r.out)[1])[4], "0.00");
    r = run_command(CLI + " tally " + file);
    EXPECT_EQ(split_lines(r.out).back(), "state,0,,3,100.00,3,100.00,0,43.85,100.00,too_small,,")
        << "no --where matches everyone";
}

// Several codes of a field match any of them: the counts against the
// records written, with a group on the question, on a demographic field,
// and on both.
TEST_F(CliTally, ACodeListMatchesAnyOfItsCodes) {
    // Every Q1 code here is an answer, so only the GEND criteria change the base. Q1=8,9 with
    // GEND=2 leaves three women, of whom one answered 9: 1 of 3. GEND=1,2 drops the sixth record,
    // whose gender is 0, which gives 5.
    const std::string file =
        write_records({{1, 1, 2}, {1, 2, 2}, {1, 8, 1}, {2, 9, 2}, {2, 2, 1}, {3, 1, 0}});
    const struct {
        const char* where;
        const char* state_row;
    } cases[] = {
        // The base is everyone who answered Q1 (all of them here): the
        // group decides only who is counted.
        {"--where Q1=1,2", "state,0,,4,100.00,6,66.67,0,"},
        {"--where Q1=2,1", "state,0,,4,100.00,6,66.67,0,"}, // any order
        {"--where Q1=8,9 --where GEND=2", "state,0,,1,100.00,3,33.33,0,"},
        {"--where GEND=1,2", "state,0,,5,100.00,5,100.00,0,"},
        {"--where Q1=1,2 --where GEND=1,2", "state,0,,3,100.00,5,60.00,0,"},
        {"--where GEND=4,5", "state,0,,0,0.00,0,,0,"}, // codes nobody holds
    };
    for (const auto& c : cases) {
        const auto r = run_command(CLI + " tally " + file + " " + c.where);
        ASSERT_EQ(r.status, 0) << c.where << ": " << r.err;
        // rfind from position 0 is a test of the beginning only, so the interval and flag columns
        // after it are not compared.
        EXPECT_EQ(split_lines(r.out).back().rfind(c.state_row, 0), 0u)
            << c.where << ": " << split_lines(r.out).back();
    }
    const auto r = run_command(CLI + " tally " + file + " --where Q1=1,2");
    EXPECT_EQ(split_csv(split_lines(r.out)[1])[3], "2") << "county 1: Q1 1 and 2, not 8";
    EXPECT_EQ(split_csv(split_lines(r.out)[2])[3], "1") << "county 2: Q1 2, not 9";
}

// The share in hundredths of a percent, rounded half away from zero in
// whole numbers; empty of nobody.
std::string hundredths(unsigned n, unsigned of) {
    // The table leaves a share empty when its base is 0, and the division below needs a nonzero
    // divisor.
    if (of == 0) return "";
    // This is 10000 n / of plus one half, rounded down, worked on whole numbers so that ties are
    // exact. 1 of 32: (20000 + 32) / 64 = 313, which reads 3.13.
    const unsigned long h = (20000ul * n + of) / (2ul * of);
    const std::string cents = std::to_string(h % 100);
    // Hundredths below 10 need their leading zero: 9805 splits into 98 and 5 and must read 98.05.
    return std::to_string(h / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

// Two groups compared: a row per county, district and the state, each
// group's count, base and share, the difference in points with its
// interval, the test and its verdict; refusals of what is no comparison.
TEST_F(CliTally, CompareSetsTwoGroupsSideBySide) {
    // Men answer 1, 2 in county 1 and 1 in county 2. Women answer 1, 2, 2 in county 1, 1 in county
    // 2 and 8 in county 3. The state therefore compares 2 of 3 with 2 of 5.
    const std::string file = write_records(
        {{1, 1, 1}, {1, 2, 1}, {1, 1, 2}, {1, 2, 2}, {1, 2, 2}, {2, 1, 1}, {2, 1, 2}, {3, 8, 2}});
    const auto r = run_command(CLI + " compare " + file + " --where Q1=1 --a GEND=1 --b GEND=2");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = split_lines(r.out);
    // One line after the districts, the state's: compare prints no unknown and not-found rows,
    // unlike tally.
    ASSERT_EQ(lines.size(), 1u + 254 + 10 + 1);
    EXPECT_EQ(lines[0], "level,code,name,count_a,base_a,share_a,count_b,base_b,share_b,"
                        "difference,diff_low,diff_high,p_value,significant");
    // County 1: men 1 of 2, women 1 of 3 (Q1 8, Don't know, is an answer:
    // county 3's woman is in its base).
    EXPECT_EQ(lines[1], std::string("county,1,") + county_table[1].name +
                            ",1,2,50.00,1,3,33.33,16.67,-44.58,65.48,1.000,no");
    EXPECT_EQ(split_csv(lines[3])[7], "1") << "county 3: one woman answered";
    EXPECT_EQ(split_csv(lines[3])[3], "0");
    // A difference needs a share on both sides, and group A has a base of 0 here.
    EXPECT_EQ(split_csv(lines[3])[9], "") << "no man answered there: no difference";
    // 66.67 less 40.00 is 26.67 points. The interval runs from below 0 to above 0, in line with
    // the verdict "no".
    EXPECT_EQ(lines.back(), "state,0,,2,3,66.67,2,5,40.00,26.67,-32.24,65.86,1.000,no");

    write_file(dir.path("big.lto"), std::string(80, '\0'));
    const struct {
        std::string args;
        const char* fault;
    } refusals[] = {
        {"compare " + file + " --a Q1=1", "a group's own answer criterion"},
        {"compare " + file + " --where GEND=1 --a GEND=2", "a field for both and for A"},
        {"compare " + file + " --b GEND=8", "a code that does not fit"},
        {"compare " + file + " --a GEND=1 --a GEND=2", "A's field named twice"},
        {"compare", "no file"},
    };
    // Each of these must be turned down before any comparison is printed as a result; the fault
    // text names the failing case.
    for (const auto& c : refusals)
        test::expect_refusal(run_command(CLI + " " + c.args), "quorbel-cli: ", c.fault);
}

// The base columns against a recount of the records written: each row's
// base is its respondents with GEND = 2 who answered Q1 (1, 2, 8 or 9),
// its count those who answered 1, its not answered the other women.
TEST_F(CliTally, BaseColumnsAgreeWithARecountOfTheRecords) {
    // Every county code used here stands for one edge case, so a wrong line points to its cause.
    // The men are there to be filtered out by GEND=2.
    const std::vector<std::array<unsigned, 3>> records = {
        {1, 1, 2},    {1, 1, 2},   {1, 2, 2},   // 2 of a base of 3
        {2, 1, 2},                              // count = base
        {3, 2, 1},                              // a base of 0: no share
        {4, 2, 2},                              // 0 of a base of 1
        {0, 1, 2},    {255, 1, 1},              // unknown county: one in the base
        {300, 1, 2},                            // a code past the table counts as row 255
        {200, 1, 2},  {201, 1, 2}, {201, 3, 2}, // 3 is no answer of Q1
        {202, 15, 2}, {202, 9, 2},              // missing, and Refused, which is an answer
    };
    const std::string file = write_records(records);
    const auto r = run_command(CLI + " tally " + file + " --where Q1=1 --where GEND=2");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 1u + 254 + 10 + 3);

    // Codes past the table count as row 255, so 300 and 255 land in the same row.
    auto row_of = [](unsigned code) { return code < 256 ? code : 255; };
    auto in_district = [&row_of](unsigned code, unsigned d) {
        // The clamp comes first, because the raw code 300 would index past the table. Rows 0 and
        // 255 have district 0, so they belong to none of the districts 1 to 10.
        return county_table[row_of(code)].district == d;
    };
    // Codes 3 and 15 both fit the field but are no answers of Q1, so they count as not answered.
    auto is_answer = [](unsigned q1) { return q1 == 1 || q1 == 2 || q1 == 8 || q1 == 9; };
    unsigned state = 0;
    // The state's matches, the divisor of the percent column: 7 of these records are women who
    // answered 1.
    for (const auto& rec : records) state += rec[1] == 1 && rec[2] == 2;
    // Expected count, base and not answered of output line i.
    auto expect_line = [&](std::size_t i, const std::string& level, unsigned code,
                           const std::function<bool(unsigned)>& member) {
        // Recounts one output line from the raw rows. Each woman in the row goes into either the
        // base or not_answered, and the count is a part of the base because 1 is an answer.
        unsigned count = 0, base = 0, not_answered = 0;
        for (const auto& rec : records) {
            if (!member(rec[0]) || rec[2] != 2) continue;
            base += is_answer(rec[1]);
            not_answered += !is_answer(rec[1]);
            count += rec[1] == 1;
        }
        const auto f = split_csv(lines[i]);
        // In a lambda a failed ASSERT leaves only the lambda, so the loops below still check the
        // remaining lines.
        ASSERT_EQ(f.size(), 13u) << lines[i];
        EXPECT_EQ(f[0], level) << lines[i];
        EXPECT_EQ(f[1], std::to_string(code)) << lines[i];
        EXPECT_EQ(f[3], std::to_string(count)) << lines[i];
        // The two share columns treat a zero divisor differently: the share of the state prints
        // 0.00, the share of the base prints nothing. County 1 has 2 of 7 here, 28.57, against 2
        // of 3 in its base.
        EXPECT_EQ(f[4], state == 0 ? "0.00" : hundredths(count, state)) << lines[i];
        EXPECT_EQ(f[5], std::to_string(base)) << lines[i];
        EXPECT_EQ(f[6], hundredths(count, base)) << lines[i];
        EXPECT_EQ(f[7], std::to_string(not_answered)) << lines[i];
        // wilson_interval gives fractions, so they are scaled by 100 before printing. The literal
        // intervals expected in the other tests do not depend on this function.
        const Interval ci = wilson_interval(count, base);
        EXPECT_EQ(f[8], base == 0 ? "" : fixed_text(ci.low * 100, 2)) << lines[i];
        EXPECT_EQ(f[9], base == 0 ? "" : fixed_text(ci.high * 100, 2)) << lines[i];
        // The default limits: below 10 is too small, 10 to 29 small, and 30 or more has no flag.
        EXPECT_EQ(f[10], base < 10 ? "too_small" : base < 30 ? "small" : "") << lines[i];
        EXPECT_EQ(f[12], "") << "nothing stands out of bases this small: " << lines[i];
    };
    for (unsigned row = 1; row <= 254; ++row)
        expect_line(row, "county", row, [row, &row_of](unsigned c) { return row_of(c) == row; });
    for (unsigned d = 1; d <= 10; ++d)
        expect_line(254 + d, "district", d,
                    [d, &in_district](unsigned c) { return in_district(c, d); });
    // 265 is the header, 254 counties and 10 districts. Row 0 is matched by its raw code, row 255
    // through the clamp, so that 300 is included.
    expect_line(265, "unknown", 0, [](unsigned c) { return c == 0; });
    expect_line(266, "not_found", 255, [&row_of](unsigned c) { return row_of(c) == 255; });
    expect_line(267, "state", 0, [](unsigned) { return true; });
    // The rows of the edge cases, spelled out.
    EXPECT_EQ(split_csv(lines[1])[6], "66.67") << "2 of 3";
    EXPECT_EQ(split_csv(lines[2])[6], "100.00") << "count = base";
    EXPECT_EQ(split_csv(lines[3])[5], "0");
    EXPECT_EQ(split_csv(lines[3])[6], "") << "a base of 0 has no share";
    EXPECT_EQ(split_csv(lines[3])[11], "") << "nor a test";
    EXPECT_EQ(split_csv(lines[4])[6], "0.00") << "0 of 1";
    // The base of 1 is flagged too small, but the p-value is still printed: the flag does not
    // suppress the test.
    EXPECT_NE(split_csv(lines[4])[11], "") << "a county with a base is tested";
    // Two women are in county 201, one with answer 1 and one with code 3, which splits them into a
    // base of 1 and 1 not answered.
    EXPECT_EQ(split_csv(lines[201])[5], "1") << "a code that is no answer is out of the base";
    EXPECT_EQ(split_csv(lines[201])[7], "1") << "and counted as not answered";
    EXPECT_EQ(split_csv(lines[202])[5], "1") << "Refused is an answer, a missing code none";
    EXPECT_EQ(split_csv(lines[265])[2], "UNKNOWN");
    EXPECT_EQ(split_csv(lines[265])[3], "1") << "county row 0 alone";
    EXPECT_EQ(split_csv(lines[266])[3], "1") << "row 255 and a code past the table";
    EXPECT_EQ(split_csv(lines[266])[5], "1");
    EXPECT_EQ(split_csv(lines[265])[11], "") << "the unknown rows are not tested";
}

// Shares are rounded half away from zero from the exact fraction, one
// rule for every figure: where the Info panel's single-precision float
// prints 1462 of 1491 as 98.06, the table gives the 98.05 of 98.0549...,
// and the tie 1 of 32 = 3.125 is 3.13 where %.2f gives 3.12.
TEST_F(CliTally, SharesRoundTheExactFractionHalfAwayFromZero) {
    // Finds the first county outside county 1's district. The other respondents are placed there,
    // so that county 1's district holds county 1's respondents alone and must show the same share.
    // The search needs a second district in the table to end.
    unsigned other = 2;
    while (county_table[other].district == county_table[1].district) ++other;
    const struct {
        unsigned in_county_1, in_other;
        const char *county_1, *district;
    } cases[] = {
        {1462, 29, "98.05", "98.05"},
        {1, 31, "3.13", "3.13"},
        {1, 7, "12.50", "12.50"},
    };
    for (const auto& c : cases) {
        // The first call makes the county 1 rows and resize appends the others: 1462 and 29 make
        // the 1491 of the first case.
        std::vector<std::array<unsigned, 3>> rows(c.in_county_1, {1, 1, 1});
        rows.resize(c.in_county_1 + c.in_other, {other, 1, 1});
        const auto r = run_command(CLI + " tally " + write_records(rows));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = split_lines(r.out);
        ASSERT_EQ(lines.size(), 1u + 254 + 10 + 3);
        EXPECT_EQ(split_csv(lines[1])[4], c.county_1) << c.in_county_1 << " of the state";
        EXPECT_EQ(split_csv(lines[254 + county_table[1].district])[4], c.district)
            << "county 1's district";
        // This column divides by the county's own base, not by the state. Without criteria
        // everyone in it counts, whatever the share beside it.
        EXPECT_EQ(split_csv(lines[1])[6], "100.00");
    }
}

// --small-base and --min-base set the flags of this run; the defaults
// flag the same bases otherwise.
TEST_F(CliTally, ThresholdsFromTheCommandLineFlagEveryRow) {
    // County 1: a base of 3; county 2: 1; the state: 4.
    const std::string file = write_records({{1, 1, 2}, {1, 2, 2}, {1, 1, 1}, {2, 1, 2}});
    // A base is too small below --min-base and small below --small-base, and a base equal to a
    // limit passes it. With limits 4 and 2, the base of 3 is small, 1 is too small and 4 has no
    // flag. An option left out keeps its default, so --min-base 1 alone still flags all three as
    // small.
    const struct {
        std::string options;
        const char* county_1;
        const char* county_2;
        const char* state;
    } cases[] = {
        {"", "too_small", "too_small", "too_small"},
        {" --small-base 4 --min-base 2", "small", "too_small", ""},
        {" --small-base 3 --min-base 1", "", "small", ""},
        {" --min-base 1", "small", "small", "small"},
    };
    for (const auto& c : cases) {
        const auto r = run_command(CLI + " tally " + file + " --where Q1=1" + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = split_lines(r.out);
        EXPECT_EQ(split_csv(lines[1])[10], c.county_1) << c.options;
        EXPECT_EQ(split_csv(lines[2])[10], c.county_2) << c.options;
        EXPECT_EQ(split_csv(lines.back())[10], c.state) << c.options;
    }
    // 40 is above the default small base of 30, so the option is refused even though --small-base
    // is not given.
    test::expect_refusal(run_command(CLI + " tally " + file + " --min-base 40"),
                         "quorbel-cli: ", "a too-small base above the small one");
}

// Covers the wrong ways to write a criterion, such as an unknown field, a code too wide for its
// field or a broken code list, then files that cannot be loaded and unknown commands.
TEST_F(CliTally, BadArgumentsFailWithOneLineAndStatus2) {
    const std::string file = write_records({{1, 1, 2}});
    // 5001 blocks of 80 zero bytes, for the case of more records than the store holds.
    write_file(dir.path("big.lto"), std::string(80 * 5001, '\0'));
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
        {"tally " + file + " --where Q1=0", "0, which the filter reads as any answer"},
        {"tally " + file + " --where Q1=15", "15 fits 4 bits but is no answer of Q1"},
        {"tally " + file + " --where Q13=97", "97 is none of Q13's answers"},
        {"tally " + file + " --where GEND=00", "0 written with two digits"},
        {"tally " + file + " --where", "--where without its value"},
        {"tally " + file + " --where Q1=1,", "a group ending in a comma"},
        {"tally " + file + " --where Q1=,1", "a group starting with one"},
        {"tally " + file + " --where Q1=1,1", "a code given twice in a group"},
        {"tally " + file + " --where Q1=1,16", "a group's code that does not fit"},
        {"tally " + file + " --where Q1=1,0", "0 inside a group"},
        {"tally " + file + " --where Q1=1,2 --where Q1=8", "a group's field named again"},
        {"tally " + file + " --where Q1=1,3", "a group's code that is no answer of Q1"},
        {"tally " + file + " extra", "unexpected argument"},
        {"tally " + dir.path("missing.lto"), "a file it cannot load"},
        {"tally " + dir.path("big.lto"), "more records than the store holds"},
        {"counties extra", "counties takes no arguments"},
        {"no-such-command", "unknown command"},
    };
    for (const auto& c : cases) {
        const auto r = run_command(CLI + " " + c.args);
        test::expect_refusal(r, "quorbel-cli: ", c.fault);
    }
    // The refusal lists the valid codes, so both the code's rejection and the list are pinned.
    // Code 0 below gets a different text, because 0 in a filter field means any value.
    EXPECT_NE(run_command(CLI + " tally " + file + " --where Q1=15")
                  .err.find("code 15 is no answer of Q1 (its answers: 1, 2, 8, 9)"),
              std::string::npos);
    EXPECT_NE(run_command(CLI + " tally " + file + " --where Q1=0")
                  .err.find("codes start at 1; leave the field out to match every answer"),
              std::string::npos);
}

// A file whose records hold codes no answer has is counted, with one
// warning line on standard error saying how many and which kind.
TEST_F(CliTally, SuspectRecordsAreCountedAndTold) {
    // County 0 is the ordinary unknown county and gives no warning, while 255 and 300 are above
    // 254 and do. The last record has both a bad county and GEND 4, and is counted under both
    // kinds.
    const struct {
        std::vector<std::array<unsigned, 3>> rows; // county, Q1, GEND
        std::string warning;                       // "" for none
    } cases[] = {
        {{{1, 1, 2}, {254, 2, 1}}, ""},
        {{{1, 1, 2}, {0, 1, 2}, {255, 1, 1}}, "3 records read, 1 with a county code above 254"},
        {{{1, 3, 2}, {2, 1, 2}},
         "2 records read, 1 with an answer code outside its question's "
         "answers"},
        {{{300, 1, 4}},
         "1 records read, 1 with a county code above 254 and 1 with an "
         "answer code outside its question's answers"},
    };
    for (const auto& c : cases) {
        const std::string file = write_records(c.rows);
        const auto r = run_command(CLI + " tally " + file);
        // A suspect record is only warned about; the run still succeeds.
        EXPECT_EQ(r.status, 0) << r.err;
        // No --where: everyone is in the base, answered or not.
        const auto state = split_csv(split_lines(r.out).back());
        // The first seven fields are copied below, so the row must have at least that many.
        ASSERT_GE(state.size(), 7u);
        const std::string n = std::to_string(c.rows.size());
        // The expected count and base are both the number of rows, including the record whose Q1
        // code is no answer.
        EXPECT_EQ(std::vector<std::string>(state.begin(), state.begin() + 7),
                  (std::vector<std::string>{"state", "0", "", n, "100.00", n, "100.00"}));
        const std::string expected =
            c.warning.empty() ? "" : "quorbel-cli: warning: " + file + ": " + c.warning + "\n";
        // Compares the whole of standard error, so a second line or a warning about a sound file
        // fails too.
        EXPECT_EQ(r.err, expected);
    }
}

// The command line without a command, asking for help, asking for the
// version: where the text goes and the status.
TEST(CliUsage, HelpVersionAndNoCommand) {
    // Help that was asked for goes to standard output with status 0. The same text after a missing
    // command goes to standard error with status 2.
    const struct {
        std::string args;
        int status;
        bool on_stdout;
        std::string starts;
    } cases[] = {
        {"", 2, false, "usage: quorbel-cli COMMAND"},
        {"help", 0, true, "usage: quorbel-cli COMMAND"},
        {"--help", 0, true, "usage: quorbel-cli COMMAND"},
        {"-h", 0, true, "usage: quorbel-cli COMMAND"},
        {"--version", 0, true, std::string("quorbel-cli ") + QUORBEL_VERSION + "\n"},
    };
    for (const auto& c : cases) {
        const auto r = run_command(CLI + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // Picks the stream that should hold the text; the other one must stay empty.
        const std::string& text = c.on_stdout ? r.out : r.err;
        const std::string& other = c.on_stdout ? r.err : r.out;
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << c.args << ": " << text;
        EXPECT_EQ(other, "") << c.args;
    }
    // The table above checks only how the text begins; here the version line must be the entire
    // output.
    EXPECT_EQ(run_command(CLI + " --version").out,
              std::string("quorbel-cli ") + QUORBEL_VERSION + "\n");
    EXPECT_NE(run_command(CLI + " help").out.find("  import SURVEY.csv OUT.lto"),
              std::string::npos);
#if !defined(_WIN32) // a full device and the POSIX shell
    // Help that cannot be written is no success.
    for (const char* args : {"help", "--version", "counties"}) {
        // /dev/full accepts the open but fails writes for lack of space. Only the tool's output is
        // sent there. The shell's own status would be that of echo, so the tool's status is
        // printed to standard error and read from it.
        const auto r = run_command("{ " + CLI + " " + args + " >/dev/full; echo status=$? >&2; }");
        EXPECT_NE(r.err.find("status=2\n"), std::string::npos) << args << ": " << r.err;
    }
#endif
}

TEST(CliTables, CountiesAndDistrictsListEveryRow) {
    auto r = run_command(CLI + " counties");
    ASSERT_EQ(r.status, 0);
    auto rows = split_lines(r.out);
    // The header and every table row, including the placeholder rows 0 and 255, which the next
    // checks spell out.
    ASSERT_EQ(rows.size(), 1u + COUNTY_ROWS);
    EXPECT_EQ(rows[0], "row,name,map_x,map_y,district");
    EXPECT_EQ(rows[1], "0,UNKNOWN,0,0,0");
    EXPECT_EQ(rows.back(), "255,,0,0,0");
    for (std::size_t row = 1; row <= LAST_COUNTY; ++row) {
        // The header shifts the lines by one: county n is at line n + 1.
        const auto f = split_csv(rows[row + 1]);
        ASSERT_EQ(f.size(), 5u);
        EXPECT_EQ(f[1], county_table[row].name);
        EXPECT_EQ(f[2], std::to_string(county_table[row].map_x));
        EXPECT_EQ(f[4], std::to_string(county_table[row].district));
    }
    r = run_command(CLI + " districts");
    ASSERT_EQ(r.status, 0);
    rows = split_lines(r.out);
    ASSERT_EQ(rows.size(), 1u + DISTRICT_ROWS);
    EXPECT_EQ(rows[1], "0,UNKNOWN");
}

// Reads the listing back through split_csv and compares each line with the question table it was
// made from.
TEST(CliTables, CatalogueIsValidCsvWithEveryAnswer) {
    const auto r = run_command(CLI + " catalogue");
    ASSERT_EQ(r.status, 0);
    const auto rows = split_lines(r.out);
    EXPECT_EQ(rows[0], "row,question,slot,label,code");
    std::size_t answers = 0;
    // The catalogue prints one line per answer, so the expected length is the sum over the
    // questions.
    for (const QuestionEntry& q : question_table) answers += q.answer_count;
    ASSERT_EQ(rows.size(), 1 + answers);
    bool saw_comma = false;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto f = split_csv(rows[i]);
        ASSERT_EQ(f.size(), 5u) << rows[i];
        // The row and slot columns are used as indexes into the table, so the label and code are
        // checked against the very entry the line names.
        const QuestionEntry& q = question_table[std::stoul(f[0])];
        const AnswerEntry& a = q.answers[std::stoul(f[2])];
        EXPECT_EQ(f[1], q.text);
        EXPECT_EQ(f[3], a.label);
        EXPECT_EQ(f[4], std::to_string(a.code));
        // An unquoted comma would split a label and break the count of 5 fields. The flag proves
        // that at least one such label was really met.
        saw_comma = saw_comma || f[3].find(',') != std::string::npos;
    }
    EXPECT_TRUE(saw_comma) << "labels such as \"1 year, less than 2 years\" are quoted";
}

} // namespace
} // namespace quorbel
