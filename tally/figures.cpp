/*
 * Counts a selection by county row in one pass over the record store, adds those rows up into
 * districts and the state, and then marks the counties and districts whose share differs from the
 * rest of the state. The filter and its groups are split: the demographic half decides who meets
 * the criteria, the question half who of the base is counted. Order matters: the state must be
 * complete before a unit is tested against it, and a whole level tested before the allowance for
 * many tests is made. base_status applies the same base rule to one record, field by field.
 */
#include "tally/figures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "survey/catalogue.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/groups.h"
#include "tally/packed_filter.h"

namespace quorbel {

using namespace packed;

namespace {

// Every question field is at most 10 bits wide: the catalogue answers of a
// question as one bit per value its field can hold.
constexpr std::size_t QUESTION_VALUES = std::size_t{1} << 10;
// A field's mask is also its largest value, so this keeps the codes a record can hold inside the
// bit table; has_bit would report a wider code as no answer.
static_assert([] {
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        if (field_mask(question_field(row)) >= QUESTION_VALUES) return false;
    }
    return true;
}());

using AnswerBits = std::array<std::uint64_t, QUESTION_VALUES / 64>;

// Made from the catalogue on first use; the catalogue never changes.
const std::array<AnswerBits, QUESTION_COUNT>& answer_bits() {
    static const std::array<AnswerBits, QUESTION_COUNT> table = [] {
        std::array<AnswerBits, QUESTION_COUNT> t{};
        for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
            const QuestionEntry& q = question_table[row];
            for (std::size_t s = 0; s < q.answer_count && s < MAX_ANSWERS; ++s) {
                const std::uint16_t code = q.answers[s].code;
                // Code 0 never gets a bit, so a record holding 0 counts as not answered. Code 70,
                // for example, sets bit 6 of word 1.
                if (code != 0 && code < QUESTION_VALUES)
                    t[row][code / 64] |= std::uint64_t{1} << (code % 64);
            }
        }
        return t;
    }();
    return table;
}

inline bool has_bit(const AnswerBits& bits, std::uint32_t code) {
    return code < QUESTION_VALUES && ((bits[code / 64] >> (code % 64)) & 1) != 0;
}

// The filter's question fields alone, its demographic fields left 0.
SelectionFilter question_part(const SelectionFilter& filter) {
    SelectionFilter q{};
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row)
        store_field(q, question_field(row), read_field(filter, question_field(row)));
    return q;
}

// NaN is the mark because 0 is a real result, the log of p = 1; was_tested relies on NaN being
// unequal to itself.
constexpr double NOT_TESTED = std::numeric_limits<double>::quiet_NaN();

// A unit against the rest of the state: Fisher's exact test of its count
// and base against the state's less its own, and which way it leans.
void test_against_state(UnitFigures& u, const UnitFigures& state) {
    // The unit's own counts are part of the state's sums, so neither subtraction can wrap below
    // zero.
    const std::uint32_t rest_base = state.base - u.base;
    const std::uint32_t rest_count = state.count - u.count;
    // Leaves log_p at NaN and vs_state at not_shown, as unit_figures set them.
    if (u.base == 0 || rest_base == 0) return;
    u.log_p = fisher_exact_log_p(u.count, u.base - u.count, rest_count, rest_base - rest_count);
    // Shares compared without division: count / base against rest_count /
    // rest_base.
    const std::uint64_t own = std::uint64_t{u.count} * rest_base;
    // 64-bit products of 32-bit counts cannot overflow. For 30 of 100 against 200 of 1000, own is
    // 30 x 1000 = 30000 and rest is 200 x 100 = 20000, so the unit is above; equal products show
    // no lean.
    const std::uint64_t rest = std::uint64_t{rest_count} * u.base;
    u.vs_state = own > rest ? VsState::above : own < rest ? VsState::below : VsState::not_shown;
}

// Benjamini-Hochberg over the units of one level (rows first to last):
// the lean of a unit that does not pass is not shown. Returns how many
// units were tested.
std::uint32_t allow_for_level(UnitFigures* units, std::size_t first, std::size_t last) {
    return benjamini_hochberg_units(std::span<UnitFigures>(units + first, last - first + 1),
                                    [](UnitFigures& u, bool passes) {
                                        // Only the lean is cleared; log_p stays, so the unit still
                                        // reads as tested.
                                        if (!passes) u.vs_state = VsState::not_shown;
                                    });
}

} // namespace

BaseThresholds base_thresholds = DEFAULT_BASE_THRESHOLDS;
Figures figures{};

// The row is checked before the table is indexed, so a row past the last question gives false.
bool is_catalogue_answer(std::size_t row, std::uint32_t code) {
    return row < QUESTION_COUNT && has_bit(answer_bits()[row], code);
}

std::uint64_t answer_criteria(const SelectionFilter& filter, const AnswerGroups& groups) {
    std::uint64_t asked = 0;
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        if (!criterion_codes(filter, groups, question_field(row)).empty())
            asked |= std::uint64_t{1} << row;
    }
    return asked;
}

BaseStatus base_status(const SelectionFilter& filter, const AnswerGroups& groups,
                       const RespondentRecord& record) {
    // Demographics go first, so a record that fails one is outside even when it also lacks an
    // answer.
    for (Field f : DEMOGRAPHIC_FIELDS) {
        const std::vector<std::uint16_t> want = criterion_codes(filter, groups, f);
        if (!want.empty() &&
            std::find(want.begin(), want.end(), read_field(record, f)) == want.end())
            return BaseStatus::outside;
    }
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        if (criterion_codes(filter, groups, question_field(row)).empty()) continue;
        // Asks for some catalogue answer, not for one of the wanted codes: a record answering 2
        // under a criterion of 1 is still in the base, provided 2 is in the catalogue.
        if (!is_catalogue_answer(row, read_field(record, question_field(row))))
            return BaseStatus::not_answered;
    }
    return BaseStatus::answered;
}

const char* vs_state_name(VsState v) {
    switch (v) {
    case VsState::above:
        return "above";
    case VsState::below:
        return "below";
    case VsState::not_shown:
        break;
    }
    return "";
}

UnitFigures unit_figures(std::uint32_t count, std::uint32_t base, std::uint32_t not_answered,
                         const BaseThresholds& t) {
    UnitFigures u{};
    u.count = count;
    u.base = base;
    u.not_answered = not_answered;
    u.interval = wilson_interval(count, base);
    u.flag = base_flag(base, t);
    // A test needs the state's totals, which count_figures has only after the counties are made,
    // so a unit starts as untested.
    u.log_p = NOT_TESTED;
    u.vs_state = VsState::not_shown;
    return u;
}

void count_figures(const SelectionFilter& filter, const AnswerGroups& groups,
                   const BaseThresholds& t, Figures& out) {
    const std::uint64_t asked_bits = answer_criteria(filter, groups);
    // The questions asked for, with their fields and answers, for the pass.
    struct Asked {
        Field field;
        const AnswerBits* answers;
    };
    // Gathered before the pass so that a record is checked on the asked questions alone; the
    // pointers stay good because the table is static.
    std::array<Asked, QUESTION_COUNT> asked{};
    std::size_t asked_count = 0;
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        if ((asked_bits >> row & 1) != 0)
            asked[asked_count++] = Asked{question_field(row), &answer_bits()[row]};
    }
    const PackedFilter demographic = pack_filter(demographic_part(filter));
    const PackedFilter question = pack_filter(question_part(filter));
    // The groups apart: the demographic ones decide who meets the criteria,
    // the questions' ones who of the base is counted.
    const PackedGroups demographic_groups = pack_groups(groups_of_demographics(groups));
    const PackedGroups answer_groups = pack_groups(groups_of_questions(groups));

    // In each row count <= base <= meeting, so meeting less base cannot wrap. A county with 40
    // meeting the criteria, 35 of them answering and 12 of those matching gets count 12, base 35
    // and not answered 5.
    std::uint32_t meeting[COUNTY_ROWS]{}, base[COUNTY_ROWS]{}, count[COUNTY_ROWS]{};
    std::uint32_t in_no_county = 0;
    const std::uint32_t n = record_store.record_count;
    for (std::uint32_t i = 0; i < n; ++i) {
        const RespondentRecord& r = record_store.records[i];
        const std::size_t row = county_row(r);
        // Comes before the criteria are tested, so it covers the whole store and not just the
        // selection.
        in_no_county += row < FIRST_COUNTY || row > LAST_COUNTY ? 1 : 0;
        if (!packed_matches(demographic, r) || !groups_match(demographic_groups, r)) continue;
        ++meeting[row];
        // With no question asked the loop is empty and this stays true, which puts everyone
        // meeting the criteria in the base.
        bool answered_all = true;
        for (std::size_t k = 0; k < asked_count; ++k)
            answered_all &= has_bit(*asked[k].answers, read_field(r, asked[k].field));
        if (!answered_all) continue;
        ++base[row];
        count[row] += packed_matches(question, r) && groups_match(answer_groups, r) ? 1 : 0;
    }

    out.thresholds = t;
    out.answer_criteria = asked_bits;
    out.records = n;
    out.records_in_no_county = in_no_county;
    std::uint32_t d_count[DISTRICT_ROWS]{}, d_base[DISTRICT_ROWS]{}, d_meeting[DISTRICT_ROWS]{};
    std::uint32_t s_count = 0, s_base = 0, s_meeting = 0;
    // Goes over the unknown and not-found rows too, so the state includes the respondents of no
    // county.
    for (std::size_t row = 0; row < COUNTY_ROWS; ++row) {
        out.county[row] = unit_figures(count[row], base[row], meeting[row] - base[row], t);
        // As in tally_records: a district past the table counts in row 0.
        const std::size_t d =
            county_table[row].district < DISTRICT_ROWS ? county_table[row].district : 0;
        d_count[d] += count[row];
        d_base[d] += base[row];
        d_meeting[d] += meeting[row];
        s_count += count[row];
        s_base += base[row];
        s_meeting += meeting[row];
    }
    for (std::size_t d = 0; d < DISTRICT_ROWS; ++d)
        out.district[d] = unit_figures(d_count[d], d_base[d], d_meeting[d] - d_base[d], t);
    out.state = unit_figures(s_count, s_base, s_meeting - s_base, t);

    // Rows outside these ranges keep NaN and no lean, though their respondents remain in the state
    // that the units are compared with.
    for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row)
        test_against_state(out.county[row], out.state);
    for (std::size_t d = FIRST_DISTRICT; d <= LAST_DISTRICT; ++d)
        test_against_state(out.district[d], out.state);
    // Counties and districts are allowed for separately, each after its tests, because whether one
    // unit passes depends on the p-values of its whole level.
    out.counties_tested = allow_for_level(out.county, FIRST_COUNTY, LAST_COUNTY);
    out.districts_tested = allow_for_level(out.district, FIRST_DISTRICT, LAST_DISTRICT);
}

void tally_figures() {
    count_figures(selection_filter, selection_groups, base_thresholds, figures);
}

std::string base_description(const Figures& f) {
    if (f.answer_criteria == 0) return "everyone meeting the criteria";
    std::string text = "those who answered ";
    std::size_t named = 0;
    std::size_t total = 0;
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) total += (f.answer_criteria >> row) & 1;
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        if ((f.answer_criteria >> row & 1) == 0) continue;
        // The total is counted beforehand to tell which name is last. With rows 2, 6 and 8 asked,
        // named + 1 is 2 at the second name and 3 at the third, giving "Q3, Q7 and Q9".
        if (named > 0) text += named + 1 == total ? " and " : ", ";
        text += "Q" + std::to_string(row + 1);
        ++named;
    }
    return text;
}

} // namespace quorbel
