// The crosstab of a question by state, district, county or a demographic
// field, against a recount done here record by record on a random store:
// every cell's count, base and not answered, the share and interval of the
// one rounding rule, which columns there are, and that each answer's
// columns add up to its statewide count.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/crosstab.h"
#include "tally/figures.h"
#include "tally/groups.h"
#include "tally/table.h"

namespace quorbel {
namespace {

// A code of `field` as a survey file holds it: mostly one of `answers`,
// else 0, the missing value or any code the field can hold.
std::uint32_t pick(std::mt19937& rng, Field field, const std::vector<std::uint32_t>& answers) {
    const std::uint32_t mask = field_mask(field);
    switch (rng() % 10) {
    case 0:
        return 0;
    case 1:
        return mask;
    case 2:
        return rng() % (mask + 1);
    default:
        return answers[rng() % answers.size()];
    }
}

std::vector<std::uint32_t> catalogue_codes(std::size_t row) {
    std::vector<std::uint32_t> codes;
    for (std::size_t s = 0; s < question_table[row].answer_count; ++s)
        codes.push_back(question_table[row].answers[s].code);
    return codes;
}

// Every question and demographic field, and county codes of every kind:
// the counties, the unknown county 0, the names not found 255 and codes
// past the table.
void fill_random_store(unsigned seed, std::uint32_t n) {
    std::mt19937 rng(seed);
    record_store.record_count = n;
    for (std::uint32_t i = 0; i < n; ++i) {
        RespondentRecord& r = record_store.records[i];
        r = {};
        for (std::size_t row = 0; row < QUESTION_COUNT; ++row)
            store_field(r, question_field(row),
                        pick(rng, question_field(row), catalogue_codes(row)));
        for (Field f : DEMOGRAPHIC_FIELDS) {
            std::vector<std::uint32_t> codes;
            for (const DemographicItem& item : demographic_classes(f)) codes.push_back(item.code);
            store_field(r, f, pick(rng, f, codes));
        }
        const std::uint32_t county_codes[] = {0, COUNTY_NOT_FOUND, 256, 511};
        store_field(r, Field::Q67,
                    rng() % 20 == 0 ? county_codes[rng() % 4] : 1 + rng() % LAST_COUNTY);
    }
}

// The recount: a cell's count, base and not answered.
struct Cell {
    std::uint32_t count = 0, base = 0, not_answered = 0;
};

bool is_answer(std::size_t row, std::uint32_t code) {
    for (std::uint32_t c : catalogue_codes(row))
        if (c == code) return true;
    return false;
}

// The column code a record falls in under `by`: for a demographic field 0
// when its code is none of the field's classes.
std::uint32_t column_of(const RespondentRecord& r, CrossBy by) {
    const std::uint32_t county = read_field(r, Field::Q67);
    switch (by.kind) {
    case CrossKind::state:
        return 0;
    case CrossKind::district:
        return county >= 1 && county <= 254 ? county_table[county].district : 0;
    case CrossKind::county:
        return county <= 255 ? county : 255;
    case CrossKind::field:
        break;
    }
    const std::uint32_t code = read_field(r, by.field);
    for (const DemographicItem& item : demographic_classes(by.field))
        if (item.code == code) return code;
    return 0;
}

// (answer code, column code) -> the recount's cell.
std::map<std::pair<std::uint32_t, std::uint32_t>, Cell> recount(std::size_t row, CrossBy by,
                                                                const SelectionFilter& criteria) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, Cell> cells;
    for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
        const RespondentRecord& r = record_store.records[i];
        bool meets = true;
        for (Field f : DEMOGRAPHIC_FIELDS) {
            const std::uint32_t want = read_field(criteria, f);
            meets = meets && (want == 0 || read_field(r, f) == want);
        }
        if (!meets) continue;
        const std::uint32_t given = read_field(r, question_field(row));
        const bool answered = is_answer(row, given);
        for (std::uint32_t code : catalogue_codes(row)) {
            Cell& c = cells[{code, column_of(r, by)}];
            c.base += answered ? 1 : 0;
            c.not_answered += answered ? 0 : 1;
            c.count += given == code ? 1 : 0;
        }
    }
    return cells;
}

SelectionFilter criteria_of(std::initializer_list<std::pair<Field, std::uint32_t>> fields) {
    SelectionFilter f{};
    for (const auto& [field, code] : fields) store_field(f, field, code);
    return f;
}

class Crosstabs : public ::testing::Test {
  protected:
    void SetUp() override { fill_random_store(25, 3000); }
    void TearDown() override { record_store.record_count = 0; }
};

TEST_F(Crosstabs, EveryCellIsTheRecountsAndTheAnswersAddUpToTheState) {
    const struct {
        std::size_t row;
        CrossBy by;
        SelectionFilter criteria;
        const char* what;
    } cases[] = {
        {2, BY_DISTRICT, {}, "Q3 by district, everyone"},
        {6, BY_COUNTY, criteria_of({{Field::GEND, 2}}), "a ten-bit question by county, women"},
        {13, by_field(Field::Q74), {}, "by income, with respondents of no stated income"},
        {0, by_field(Field::Q72), criteria_of({{Field::Q73, 1}, {Field::Q64, 1}}),
         "by birth year, up to 1900 and not stated, under two criteria"},
        {57, by_field(Field::GEND), criteria_of({{Field::GEND, 1}}),
         "by gender among men: the women's column stays empty"},
        {47, BY_STATE, criteria_of({{Field::Q71, 2}}), "statewide"},
        // Question criteria are the charts' concern, not the crosstab's:
        // the figures of the question's own answers and others' are not read.
        {3, BY_DISTRICT, criteria_of({{Field::Q4, 2}, {Field::Q9, 1}, {Field::Q70, 1}}),
         "question fields in the criteria are not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Crosstab x = count_crosstab(c.row, c.by, c.criteria, {}, DEFAULT_BASE_THRESHOLDS);
        SelectionFilter demographic = c.criteria;
        for (std::size_t row = 0; row < QUESTION_COUNT; ++row)
            store_field(demographic, question_field(row), 0);
        const auto expected = recount(c.row, c.by, demographic);
        const QuestionEntry& q = question_table[c.row];
        ASSERT_EQ(x.cells.size(), q.answer_count);

        // The columns: the table's own units or classes, always; the extra
        // ones (code 0, and 255 by county) where the recount has someone.
        std::vector<std::uint32_t> own;
        if (c.by.kind == CrossKind::state) own = {0};
        if (c.by.kind == CrossKind::district)
            for (std::uint32_t d = 1; d <= 10; ++d) own.push_back(d);
        if (c.by.kind == CrossKind::county)
            for (std::uint32_t k = 1; k <= 254; ++k) own.push_back(k);
        if (c.by.kind == CrossKind::field)
            for (const DemographicItem& item : demographic_classes(c.by.field))
                own.push_back(item.code);
        std::vector<std::uint32_t> extra;
        if (c.by.kind != CrossKind::state) extra.push_back(0);
        if (c.by.kind == CrossKind::county) extra.push_back(255);
        std::vector<std::uint32_t> columns = own;
        for (std::uint32_t code : extra) {
            const auto at = expected.find({q.answers[0].code, code});
            if (at != expected.end() && at->second.base + at->second.not_answered > 0)
                columns.push_back(code);
        }
        ASSERT_EQ(x.columns.size(), columns.size());
        for (std::size_t k = 0; k < columns.size(); ++k)
            EXPECT_EQ(x.columns[k].code, columns[k]) << "column " << k;

        std::uint32_t seen = 0;
        for (std::size_t s = 0; s < q.answer_count; ++s) {
            const std::uint32_t code = q.answers[s].code;
            Cell sum;
            for (std::size_t k = 0; k < columns.size(); ++k) {
                const auto at = expected.find({code, columns[k]});
                const Cell want = at != expected.end() ? at->second : Cell{};
                const UnitFigures& got = x.cells[s][k];
                EXPECT_EQ(got.count, want.count) << "answer " << code << ", column " << columns[k];
                EXPECT_EQ(got.base, want.base) << "answer " << code << ", column " << columns[k];
                EXPECT_EQ(got.not_answered, want.not_answered)
                    << "answer " << code << ", column " << columns[k];
                sum.count += got.count;
                sum.base += got.base;
                sum.not_answered += got.not_answered;
            }
            Cell state;
            for (const auto& [key, cell] : expected) {
                if (key.first != code) continue;
                state.count += cell.count;
                state.base += cell.base;
                state.not_answered += cell.not_answered;
            }
            EXPECT_EQ(sum.count, state.count) << "answer " << code << " adds up to the state";
            EXPECT_EQ(sum.base + sum.not_answered, state.base + state.not_answered)
                << "everyone meeting the criteria is in a column";
            seen += state.count;
        }
        EXPECT_GT(seen, 0u) << "the case counts nobody, so it shows nothing";
    }
}

TEST_F(Crosstabs, ExtraColumnsOnlyWhereSomeoneIsInThem) {
    // Nobody in an unknown county, of a name not found, or of no stated
    // gender: no column for them.
    for (std::uint32_t i = 0; i < record_store.record_count; ++i) {
        RespondentRecord& r = record_store.records[i];
        store_field(r, Field::Q67, 1 + i % LAST_COUNTY);
        store_field(r, Field::GEND, 1 + i % 2);
    }
    EXPECT_EQ(count_crosstab(2, BY_DISTRICT, {}, {}, DEFAULT_BASE_THRESHOLDS).columns.size(), 10u);
    EXPECT_EQ(count_crosstab(2, BY_COUNTY, {}, {}, DEFAULT_BASE_THRESHOLDS).columns.size(), 254u);
    EXPECT_EQ(
        count_crosstab(2, by_field(Field::GEND), {}, {}, DEFAULT_BASE_THRESHOLDS).columns.size(),
        2u);
    // One respondent of a county code past the table: the not-found column,
    // while the unknown county still has none.
    store_field(record_store.records[0], Field::Q67, 300);
    const Crosstab x = count_crosstab(2, BY_COUNTY, {}, {}, DEFAULT_BASE_THRESHOLDS);
    ASSERT_EQ(x.columns.size(), 255u);
    EXPECT_EQ(x.columns.back().code, COUNTY_NOT_FOUND);
    EXPECT_EQ(x.columns.back().label, COUNTY_NOT_FOUND_LABEL);
    // A respondent who did not answer still makes the column: the table
    // says how many did not.
    store_field(record_store.records[0], Field::Q3, 0);
    const Crosstab y = count_crosstab(2, BY_DISTRICT, {}, {}, DEFAULT_BASE_THRESHOLDS);
    ASSERT_EQ(y.columns.size(), 11u);
    EXPECT_EQ(y.columns.back().label, NO_DISTRICT);
    EXPECT_EQ(y.cells[0].back().base, 0u);
    EXPECT_EQ(y.cells[0].back().not_answered, 1u);
}

// The rows as the table writes them: the question's number, the answer,
// the breakdown's name, the column, then the figures of the one rounding
// rule (tally/stats.h), the interval of a base of 0 left empty.
TEST_F(Crosstabs, RowsWriteEachCellWithTheOneRoundingRule) {
    record_store.record_count = 0;
    const std::uint32_t people[][3] = {// county, Q3, GEND
                                       {1, 1, 1},
                                       {1, 1, 2},
                                       {1, 8, 1},
                                       {1, 15, 1},
                                       {0, 2, 1}};
    for (const auto& [county, q3, gend] : people) {
        RespondentRecord& r = record_store.records[record_store.record_count++];
        r = {};
        store_field(r, Field::Q67, county);
        store_field(r, Field::Q3, q3);
        store_field(r, Field::GEND, gend);
    }
    const BaseThresholds t{3, 2};
    const Crosstab x = count_crosstab(2, by_field(Field::GEND), {}, {}, t);
    const std::string rows = crosstab_rows_csv(x);
    const std::string q = "3,1,At least once a week,GEND,";
    // Men: 1 of the 3 who answered (a fourth left it missing), a base not
    // under 3 and so not flagged; women: 1 of 1, too small under 2.
    EXPECT_NE(rows.find(q + "1,Male,1,3,33.33,6.15,79.23,,1\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find(q + "2,Female,1,1,100.00,20.65,100.00,too_small,0\n"), std::string::npos)
        << rows;
    EXPECT_EQ(rows.find("not stated"), std::string::npos) << "everyone's gender is stated";
    // By state: one column, the statewide one.
    const Crosstab s = count_crosstab(2, BY_STATE, {}, {}, t);
    ASSERT_EQ(s.columns.size(), 1u);
    EXPECT_EQ(
        crosstab_rows_csv(s).rfind("3,1,At least once a week,state,0,Statewide,2,4,50.00,", 0), 0u);
    // A column nobody answered in: no share and no interval.
    store_field(record_store.records[1], Field::Q3, 0);
    EXPECT_NE(crosstab_rows_csv(count_crosstab(2, by_field(Field::GEND), {}, {}, t))
                  .find(q + "2,Female,0,0,,,,too_small,1\n"),
              std::string::npos);
}

TEST(CrossBy, NamesReadBackAndOnlyBreakdownsAreTaken) {
    for (CrossBy by : {BY_STATE, BY_DISTRICT, BY_COUNTY})
        EXPECT_EQ(find_cross_by(cross_by_name(by)), by);
    for (Field f : DEMOGRAPHIC_FIELDS)
        EXPECT_EQ(find_cross_by(cross_by_name(by_field(f))), by_field(f));
    for (const char* name : {"Q1", "Q58", "Q67", "Q68", "gend", "District", "", "Q75"})
        EXPECT_EQ(find_cross_by(name), std::nullopt) << name;
}

TEST(ChartBreakdowns, EachChartHasTheColumnsItDraws) {
    using V = std::vector<CrossBy>;
    const auto of = [](unsigned chart) {
        const auto s = chart_breakdowns(chart);
        return V(s.begin(), s.end());
    };
    EXPECT_EQ(of(0), V{BY_STATE}) << "no chart: chart 1's";
    EXPECT_EQ(of(1), V{BY_STATE});
    EXPECT_EQ(of(2), (V{BY_STATE, BY_DISTRICT})) << "its statewide row first";
    EXPECT_EQ(of(3), (V{by_field(Field::GEND), by_field(Field::Q72)}));
}

// A demographic group counts those whose code is any of its codes: every
// cell is the sum of the cells under each code alone (the codes' respondents
// are apart), by the units and by the group's own field, whose classes
// outside the group stay empty. A group on a question is not read.
TEST_F(Crosstabs, AGroupCountsTheSumOfItsCodes) {
    const struct {
        Field field;
        std::vector<std::uint16_t> codes;
        CrossBy by;
        const char* what;
    } cases[] = {
        {Field::Q74, {1, 2, 3}, BY_DISTRICT, "three incomes by district"},
        {Field::Q72, {4, 5}, by_field(Field::Q72), "two birth-year classes by birth year"},
        {Field::GEND, {1, 2}, by_field(Field::Q74), "both genders by income"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SelectionFilter filter{};
        AnswerGroups groups;
        set_criterion(filter, groups, c.field, c.codes);
        ASSERT_EQ(groups.size(), 1u);
        const Crosstab x = count_crosstab(2, c.by, filter, groups, DEFAULT_BASE_THRESHOLDS);
        std::map<std::pair<std::size_t, std::uint32_t>, Cell> summed;
        for (std::uint16_t code : c.codes) {
            SelectionFilter one{};
            store_field(one, c.field, code);
            const Crosstab y = count_crosstab(2, c.by, one, {}, DEFAULT_BASE_THRESHOLDS);
            for (std::size_t s = 0; s < y.cells.size(); ++s) {
                for (std::size_t k = 0; k < y.columns.size(); ++k) {
                    Cell& cell = summed[{s, y.columns[k].code}];
                    cell.count += y.cells[s][k].count;
                    cell.base += y.cells[s][k].base;
                    cell.not_answered += y.cells[s][k].not_answered;
                }
            }
        }
        std::uint32_t everyone = 0;
        for (std::size_t s = 0; s < x.cells.size(); ++s) {
            for (std::size_t k = 0; k < x.columns.size(); ++k) {
                const Cell want = summed[{s, x.columns[k].code}];
                const UnitFigures& got = x.cells[s][k];
                EXPECT_EQ(got.count, want.count) << s << " " << x.columns[k].label;
                EXPECT_EQ(got.base, want.base) << s << " " << x.columns[k].label;
                EXPECT_EQ(got.not_answered, want.not_answered) << s << " " << x.columns[k].label;
                if (s == 0) everyone += got.base + got.not_answered;
            }
        }
        EXPECT_GT(everyone, 0u) << "the group holds no one: the case shows nothing";
    }
    // The question's own answers asked as a group change nothing.
    SelectionFilter filter{};
    AnswerGroups groups;
    set_criterion(filter, groups, question_field(2), std::vector<std::uint16_t>{1, 2});
    EXPECT_EQ(
        crosstab_rows_csv(count_crosstab(2, BY_DISTRICT, filter, groups, DEFAULT_BASE_THRESHOLDS)),
        crosstab_rows_csv(count_crosstab(2, BY_DISTRICT, {}, {}, DEFAULT_BASE_THRESHOLDS)));
}

} // namespace
} // namespace quorbel
