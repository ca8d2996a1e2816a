// The check of loaded records against the county table and the answers of
// every field. Every command that loads a record file runs it over every
// field of every record, so it is written to cost little beside the rest of
// the command: each field's place is known at compile time, and where the
// processor has AVX2 eight fields are checked at once.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "survey/catalogue.h"
#include "survey/demographics.h"
#include "survey/store.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORBEL_CHECK_AVX2 1
#include <immintrin.h>
#endif

namespace quorbel {

namespace {

// The fields whose codes are checked against their answers: every one but
// the county, which is checked against the table's rows, and Q68, a free
// number.
constexpr bool checked_field(Field f) {
    return f != Field::Q67 && f != Field::Q68;
}

// The codes each checked field may hold: those of its answers, 0 (a
// question that was not asked) and its all-ones value (a missing answer).
std::vector<std::uint32_t> answer_codes(Field f) {
    std::vector<std::uint32_t> codes{0, field_mask(f)};
    const auto row = static_cast<std::size_t>(f);
    if (row < QUESTION_COUNT) {
        const QuestionEntry& q = question_table[row];
        for (std::size_t i = 0; i < q.answer_count; ++i) codes.push_back(q.answers[i].code);
    } else if (const DemographicAnswers* d = find_demographic_answers(f)) {
        for (const DemographicItem& item : d->items) codes.push_back(item.code);
    }
    // Born up to 1900: a class the import stores that no item offers.
    if (f == Field::Q72) codes.push_back(BORN_UP_TO_1900.code);
    return codes;
}

// ---- One field at a time ---------------------------------------------------

// The codes each checked field may hold, one bit per value, the fields'
// sets (2^width bits each, at least 64) laid end to end in one table:
// CODE_OFFSET[i] is where field i's set starts, always at a whole 64-bit
// word, so a field of up to 6 bits finds its whole set in one word.
constexpr std::array<std::uint32_t, FIELD_COUNT + 1> CODE_OFFSET = [] {
    std::array<std::uint32_t, FIELD_COUNT + 1> at{};
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const Field f = static_cast<Field>(i);
        const std::uint32_t size = checked_field(f) ? field_mask(f) + 1 : 0;
        at[i + 1] = at[i] + (size == 0 ? 0 : std::max<std::uint32_t>(size, 64));
    }
    return at;
}();

using CodeBits = std::array<std::uint64_t, CODE_OFFSET[FIELD_COUNT] / 64>;

CodeBits make_code_bits() {
    CodeBits bits{};
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const Field f = static_cast<Field>(i);
        if (!checked_field(f)) continue;
        for (const std::uint32_t code : answer_codes(f)) {
            const std::uint32_t at = CODE_OFFSET[i] + code;
            bits[at / 64] |= std::uint64_t{1} << (at % 64);
        }
    }
    return bits;
}

// Bit 0 is 1 when field I of `r` holds one of its answers: a shift, a mask
// and a bit of the table.
template <std::size_t I>
[[gnu::always_inline]] inline std::uint64_t within_answers(const RespondentRecord& r,
                                                           const CodeBits& bits) {
    constexpr Field f = static_cast<Field>(I);
    if constexpr (!checked_field(f)) {
        return 1;
    } else {
        constexpr FieldLayout s = FIELD_TABLE[I];
        const std::uint32_t v = (r.words[s.word] >> s.first_bit) & field_mask(f);
        return bits[CODE_OFFSET[I] / 64 + v / 64] >> (v % 64);
    }
}

template <std::size_t... I>
inline bool all_within_answers(const RespondentRecord& r, const CodeBits& bits,
                               std::index_sequence<I...>) {
    return ((within_answers<I>(r, bits) & ...) & 1) != 0;
}

void count_county(RecordCheck& c, std::uint32_t county, bool outside) {
    c.county_out_of_range += county > LAST_COUNTY ? 1u : 0u;
    c.answer_out_of_range += outside ? 1u : 0u;
    c.impossible += outside || county > COUNTY_NOT_FOUND ? 1u : 0u;
}

#if defined(QUORBEL_CHECK_AVX2)
// ---- Eight fields at a time (AVX2) -----------------------------------------
//
// The checked fields in record order, as groups of eight lanes, each group
// within one third of the record (words 0-7, 8-15, 16-19), so one permute
// of that third gives each lane its field's word. A lane's field holds one
// of its answers when the bit of its value in the lane's mask of codes 0
// to 31 is set (a shift by 32 or more gives 0), or when the value is one of
// the lane's three codes above 31 (a "Don't know", a "Refused", the
// all-ones value). Every answer set of the catalogue and the Demographics
// panel has that shape; make_lanes says whether it still does.
constexpr std::size_t LANES = 8;
constexpr std::size_t MAX_GROUPS = 12;
constexpr std::size_t HIGH_CODES = 3;

// Which field each lane checks: known at compile time, as is the grouping.
struct LaneLayout {
    std::uint8_t field[MAX_GROUPS][LANES]{};
    std::uint8_t third[MAX_GROUPS]{};
    std::size_t groups = 0;
};

constexpr LaneLayout LAYOUT = [] {
    LaneLayout t;
    std::size_t lane = 0;
    const auto close_group = [&] {
        // The rest of a group left short repeats its first lane.
        for (; lane < LANES; ++lane) t.field[t.groups][lane] = t.field[t.groups][0];
        ++t.groups;
        lane = 0;
    };
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        if (!checked_field(static_cast<Field>(i))) continue;
        const std::uint8_t third = FIELD_TABLE[i].word / 8;
        if (lane > 0 && (lane == LANES || third != t.third[t.groups])) close_group();
        t.third[t.groups] = third;
        t.field[t.groups][lane++] = static_cast<std::uint8_t>(i);
    }
    close_group();
    return t;
}();
constexpr std::size_t GROUPS = LAYOUT.groups;
static_assert(GROUPS <= MAX_GROUPS);

struct alignas(32) Lanes {
    std::uint32_t v[LANES];
};

// Each lane's word within its third, first bit and width.
template <class Of> constexpr std::array<Lanes, GROUPS> lanes_of(Of of) {
    std::array<Lanes, GROUPS> t{};
    for (std::size_t g = 0; g < GROUPS; ++g)
        for (std::size_t k = 0; k < LANES; ++k) t[g].v[k] = of(FIELD_TABLE[LAYOUT.field[g][k]]);
    return t;
}
constexpr auto WORD = lanes_of([](const FieldLayout& s) -> std::uint32_t { return s.word % 8; });
constexpr auto SHIFT = lanes_of([](const FieldLayout& s) -> std::uint32_t { return s.first_bit; });
constexpr auto MASK = lanes_of([](const FieldLayout& s) -> std::uint32_t {
    return static_cast<std::uint32_t>((std::uint64_t{1} << s.width) - 1);
});

// Each lane's answers: codes 0 to 31 as bits, the codes above 31.
struct LaneCodes {
    std::array<Lanes, GROUPS> low{};
    std::array<std::array<Lanes, GROUPS>, HIGH_CODES> high{};
    bool usable = false; // every checked field's answers have the shape above
};

LaneCodes make_lane_codes() {
    LaneCodes t;
    for (std::size_t g = 0; g < GROUPS; ++g) {
        for (std::size_t k = 0; k < LANES; ++k) {
            const Field f = static_cast<Field>(LAYOUT.field[g][k]);
            std::size_t highs = 0;
            for (const std::uint32_t code : answer_codes(f)) {
                if (code < 32) {
                    t.low[g].v[k] |= std::uint32_t{1} << code;
                    continue;
                }
                bool known = false;
                for (std::size_t h = 0; h < highs; ++h) known = known || t.high[h][g].v[k] == code;
                if (known) continue;
                if (highs == HIGH_CODES) return t; // a fourth code above 31: not this shape
                t.high[highs++][g].v[k] = code;
            }
            // Unused codes repeat the all-ones value, an answer of every field.
            for (std::size_t h = highs; h < HIGH_CODES; ++h) t.high[h][g].v[k] = field_mask(f);
        }
    }
    t.usable = true;
    return t;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i vec(const Lanes& l) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(l.v));
}

// The lanes of group G whose field holds one of its answers, as bit 0.
template <std::size_t G>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i
group_within_answers(const __m256i (&thirds)[3], const LaneCodes& codes) {
    const __m256i words = _mm256_permutevar8x32_epi32(thirds[LAYOUT.third[G]], vec(WORD[G]));
    const __m256i v = _mm256_and_si256(_mm256_srlv_epi32(words, vec(SHIFT[G])), vec(MASK[G]));
    static_assert(HIGH_CODES == 3);
    const __m256i high =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(v, vec(codes.high[0][G])),
                                        _mm256_cmpeq_epi32(v, vec(codes.high[1][G]))),
                        _mm256_cmpeq_epi32(v, vec(codes.high[2][G])));
    return _mm256_or_si256(_mm256_srlv_epi32(vec(codes.low[G]), v), high);
}

template <std::size_t... G>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i
all_groups_within_answers(const __m256i (&thirds)[3], const LaneCodes& codes,
                          std::index_sequence<G...>) {
    __m256i ok = _mm256_set1_epi32(-1);
    ((ok = _mm256_and_si256(ok, group_within_answers<G>(thirds, codes))), ...);
    return ok;
}

[[gnu::target("avx2")]] RecordCheck check_records_avx2(std::span<const RespondentRecord> records,
                                                       const LaneCodes& codes) {
    RecordCheck c;
    c.records = static_cast<std::uint32_t>(records.size());
    const __m256i bit0 = _mm256_set1_epi32(1);
    for (const RespondentRecord& r : records) {
        const auto* w = reinterpret_cast<const __m256i*>(r.words);
        // Words 16 to 19 are the last 16 bytes of the record: nothing past
        // it is read, and the lanes above them are never picked.
        const __m256i thirds[3] = {_mm256_loadu_si256(w), _mm256_loadu_si256(w + 1),
                                   _mm256_castsi128_si256(_mm_loadu_si128(
                                       reinterpret_cast<const __m128i*>(r.words + 16)))};
        const __m256i ok =
            all_groups_within_answers(thirds, codes, std::make_index_sequence<GROUPS>{});
        count_county(c, read_field(r, Field::Q67), !_mm256_testc_si256(ok, bit0));
    }
    return c;
}
#endif

} // namespace

RecordCheck check_records_one_by_one(std::span<const RespondentRecord> records) {
    static const CodeBits bits = make_code_bits();
    RecordCheck c;
    c.records = static_cast<std::uint32_t>(records.size());
    for (const RespondentRecord& r : records) {
        const bool outside = !all_within_answers(r, bits, std::make_index_sequence<FIELD_COUNT>{});
        count_county(c, read_field(r, Field::Q67), outside);
    }
    return c;
}

bool check_records_eight_at_a_time() {
#if defined(QUORBEL_CHECK_AVX2)
    static const bool usable = __builtin_cpu_supports("avx2") && make_lane_codes().usable;
    return usable;
#else
    return false;
#endif
}

RecordCheck check_records(std::span<const RespondentRecord> records) {
#if defined(QUORBEL_CHECK_AVX2)
    if (check_records_eight_at_a_time()) {
        static const LaneCodes codes = make_lane_codes();
        return check_records_avx2(records, codes);
    }
#endif
    return check_records_one_by_one(records);
}

} // namespace quorbel
