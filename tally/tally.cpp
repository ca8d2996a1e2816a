#include "tally/tally.h"

#include <array>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

// QUORBEL_PORTABLE_TALLY builds the word-by-word first pass even where SSE2
// is there, so that the tests check it on every build.
#if defined(__SSE2__) && !defined(QUORBEL_PORTABLE_TALLY)
#define QUORBEL_SSE2_TALLY 1
#include <emmintrin.h>
#endif

#include "survey/catalogue.h"
#include "survey/geography.h"
#include "survey/store.h"
#include "tally/groups.h"
#include "tally/packed_filter.h"

namespace quorbel {

using namespace packed;

namespace {

// The tally runs in two passes so that neither has a branch that depends on
// the data. The first tests every record and writes its county code to the
// next slot of `codes`, moving on only when it matched: the codes of the
// matching records, in store order. The second counts them.

// Each first pass takes a second test, `also`, that a record must pass as
// well: the answer groups beside the filter (1 or 0, no branch). A
// selection without groups takes EveryRecord, which costs nothing.
struct EveryRecord {
    constexpr std::uint32_t operator()(const RespondentRecord&) const { return 1; }
};

// Up to three groups with their words, shifts and masks held in locals
// the compiler keeps in registers, the record's value looked up in each
// group's table; more groups through the loop of groups_match.
// The places are 32-bit: the first pass's stores of 16-bit county codes
// could alias bytes, and the compiler would load them again at every
// record.
template <std::size_t N> struct InGroups {
    std::uint32_t word[N];
    std::uint32_t shift[N];
    std::uint32_t mask[N];
    const std::uint8_t* accepts[N];
    explicit InGroups(const PackedGroups& g) {
        for (std::size_t i = 0; i < N; ++i) {
            word[i] = g[i].word;
            shift[i] = g[i].shift;
            mask[i] = g[i].mask;
            accepts[i] = g[i].accepts.data();
        }
    }
    std::uint32_t operator()(const RespondentRecord& r) const {
        std::uint32_t all = 1;
        for (std::size_t i = 0; i < N; ++i)
            all &= accepts[i][(r.words[word[i]] >> shift[i]) & mask[i]];
        return all;
    }
};

struct InManyGroups {
    const PackedGroups& groups;
    std::uint32_t operator()(const RespondentRecord& r) const { return groups_match(groups, r); }
};

// The first pass of a filter without criteria: every record matches (that
// passes `also`).
template <class Also>
std::uint32_t gather_all(const RespondentRecord* records, std::uint32_t n, std::uint16_t* codes,
                         const Also& also) {
    if constexpr (std::is_same_v<Also, EveryRecord>) {
        for (std::uint32_t i = 0; i < n; ++i) codes[i] = county_code(records[i]);
        return n;
    } else {
        std::uint32_t matched = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            codes[matched] = county_code(records[i]);
            matched += also(records[i]);
        }
        return matched;
    }
}

#ifdef QUORBEL_SSE2_TALLY
// With SSE2 a record is five 16-byte chunks of four words each; a realistic
// filter touches two of them (the question's and the demographic chunk, words
// 16 to 19). A record matches when every chunk with a criterion equals the
// filter's values under the filter's masks, four words at once.
constexpr std::size_t CHUNK_WORDS = 4;
constexpr std::size_t RECORD_CHUNKS = RECORD_WORDS / CHUNK_WORDS;
static_assert(RECORD_WORDS % CHUNK_WORDS == 0, "a record is whole chunks");

struct ChunkFilter {
    std::size_t count = 0;
    std::size_t chunk[RECORD_CHUNKS];
    alignas(16) std::uint32_t mask[RECORD_CHUNKS][CHUNK_WORDS];
    alignas(16) std::uint32_t value[RECORD_CHUNKS][CHUNK_WORDS];
};

// The packed filter's words (in rising order) grouped by chunk.
ChunkFilter chunk_filter(const PackedFilter& p) {
    ChunkFilter f{};
    for (std::size_t i = 0; i < p.count; ++i) {
        const std::size_t c = p.word[i] / CHUNK_WORDS;
        if (f.count == 0 || f.chunk[f.count - 1] != c) f.chunk[f.count++] = c;
        f.mask[f.count - 1][p.word[i] % CHUNK_WORDS] = p.mask[i];
        f.value[f.count - 1][p.word[i] % CHUNK_WORDS] = p.value[i];
    }
    return f;
}

inline __m128i load_chunk(const std::uint32_t (&words)[CHUNK_WORDS]) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(words));
}

static_assert(alignof(RecordStore) % 16 == 0 && RECORD_BYTES % 16 == 0,
              "every record of the store starts on a 16-byte boundary");

// Whether record `r` matches: its chunks under the filter's masks compared
// with the filter's values. 1 or 0, without a branch.
template <std::size_t... K>
inline std::size_t chunks_match(const RespondentRecord& r, const std::size_t* chunk,
                                const __m128i* mask, const __m128i* value,
                                std::index_sequence<K...>) {
    const auto* chunks = reinterpret_cast<const __m128i*>(r.words);
    __m128i same = _mm_set1_epi32(-1);
    ((same = _mm_and_si128(
          same,
          _mm_cmpeq_epi32(_mm_and_si128(_mm_load_si128(chunks + chunk[K]), mask[K]), value[K]))),
     ...);
    // 0xFFFF when all sixteen bytes are equal: only then does adding 1 reach
    // bit 16.
    return (static_cast<std::size_t>(_mm_movemask_epi8(same)) + 1) >> 16;
}

// The first pass for a filter of sizeof...(K) chunks, their masks and values
// in registers; two records a round.
template <class Also, std::size_t... K>
std::uint32_t gather_matches(const ChunkFilter& f, const RespondentRecord* records, std::uint32_t n,
                             std::uint16_t* codes, const Also& also, std::index_sequence<K...> k) {
    const std::size_t chunk[] = {f.chunk[K]...};
    const __m128i mask[] = {load_chunk(f.mask[K])...};
    const __m128i value[] = {load_chunk(f.value[K])...};
    std::size_t matched = 0;
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        codes[matched] = county_code(records[i]);
        matched += chunks_match(records[i], chunk, mask, value, k) & also(records[i]);
        codes[matched] = county_code(records[i + 1]);
        matched += chunks_match(records[i + 1], chunk, mask, value, k) & also(records[i + 1]);
    }
    if (i < n) {
        codes[matched] = county_code(records[i]);
        matched += chunks_match(records[i], chunk, mask, value, k) & also(records[i]);
    }
    return static_cast<std::uint32_t>(matched);
}

template <class Also>
std::uint32_t gather_matches(const PackedFilter& p, const RespondentRecord* records,
                             std::uint32_t n, std::uint16_t* codes, const Also& also) {
    const ChunkFilter f = chunk_filter(p);
    switch (f.count) {
    case 0:
        return gather_all(records, n, codes, also);
    case 1:
        return gather_matches(f, records, n, codes, also, std::make_index_sequence<1>());
    case 2:
        return gather_matches(f, records, n, codes, also, std::make_index_sequence<2>());
    case 3:
        return gather_matches(f, records, n, codes, also, std::make_index_sequence<3>());
    case 4:
        return gather_matches(f, records, n, codes, also, std::make_index_sequence<4>());
    default:
        return gather_matches(f, records, n, codes, also,
                              std::make_index_sequence<RECORD_CHUNKS>());
    }
}
#else
// Without SSE2, word by word: the words, masks and values of up to four
// compared words (a question and the three demographic words) in registers,
// more words through the loop over the packed filter.
template <class Also, std::size_t... K>
std::uint32_t gather_matches(const PackedFilter& p, const RespondentRecord* records,
                             std::uint32_t n, std::uint16_t* codes, const Also& also,
                             std::index_sequence<K...>) {
    const std::size_t word[] = {p.word[K]...};
    const std::uint32_t mask[] = {p.mask[K]...};
    const std::uint32_t value[] = {p.value[K]...};
    std::uint32_t matched = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const RespondentRecord& r = records[i];
        const std::uint32_t differ = (((r.words[word[K]] & mask[K]) ^ value[K]) | ...);
        codes[matched] = county_code(r);
        matched += (differ == 0 ? 1u : 0u) & also(r);
    }
    return matched;
}

template <class Also>
std::uint32_t gather_matches_any(const PackedFilter& p, const RespondentRecord* records,
                                 std::uint32_t n, std::uint16_t* codes, const Also& also) {
    std::uint32_t matched = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const RespondentRecord& r = records[i];
        std::uint32_t differ = 0;
        for (std::size_t k = 0; k < p.count; ++k)
            differ |= (r.words[p.word[k]] & p.mask[k]) ^ p.value[k];
        codes[matched] = county_code(r);
        matched += (differ == 0 ? 1u : 0u) & also(r);
    }
    return matched;
}

template <class Also>
std::uint32_t gather_matches(const PackedFilter& p, const RespondentRecord* records,
                             std::uint32_t n, std::uint16_t* codes, const Also& also) {
    switch (p.count) {
    case 0:
        return gather_all(records, n, codes, also);
    case 1:
        return gather_matches(p, records, n, codes, also, std::make_index_sequence<1>());
    case 2:
        return gather_matches(p, records, n, codes, also, std::make_index_sequence<2>());
    case 3:
        return gather_matches(p, records, n, codes, also, std::make_index_sequence<3>());
    case 4:
        return gather_matches(p, records, n, codes, also, std::make_index_sequence<4>());
    default:
        return gather_matches_any(p, records, n, codes, also);
    }
}
#endif

// The second pass: the matches per county code, in two tables taken in
// turn, so that a run of records from one county does not wait on its own
// last increment. Both tables are all zero between tallies: the tally
// clears each entry as it takes the count out (clearing them at the start
// instead would make the first increments wait for the clearing stores).
std::uint16_t even_counts[COUNTY_CODES];
std::uint16_t odd_counts[COUNTY_CODES];

void count_codes(const std::uint16_t* codes, std::uint32_t n) {
    std::uint32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        ++even_counts[codes[i]];
        ++odd_counts[codes[i + 1]];
    }
    if (i < n) ++even_counts[codes[i]];
}

// The count of code `c`, leaving its entries zero.
inline std::uint16_t take_count(std::size_t c) {
    const auto n = static_cast<std::uint16_t>(even_counts[c] + odd_counts[c]);
    even_counts[c] = 0;
    odd_counts[c] = 0;
    return n;
}

// Position of each code in a table of demographic items, -1 for a code
// that is none of them: one lookup per record instead of a search.
template <std::size_t N>
constexpr std::array<std::int8_t, N> positions_of(std::span<const DemographicItem> items) {
    std::array<std::int8_t, N> at{};
    at.fill(-1);
    for (std::size_t i = 0; i < items.size(); ++i) at[items[i].code] = static_cast<std::int8_t>(i);
    return at;
}
constexpr std::size_t GENDER_CODES = std::size_t{1} << field_layout(Field::GEND).width;
constexpr std::size_t BIRTH_YEAR_CODES = std::size_t{1} << field_layout(Field::Q72).width;
// Every question field is at most 10 bits wide.
constexpr std::size_t QUESTION_CODES = std::size_t{1} << 10;
static_assert([] {
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        if (field_mask(question_field(row)) >= QUESTION_CODES) return false;
    }
    return true;
}());
constexpr auto GENDER_POSITION = positions_of<GENDER_CODES>(GENDER_ITEMS);
constexpr auto BIRTH_YEAR_POSITION = positions_of<BIRTH_YEAR_CODES>(BIRTH_YEAR_CLASSES);

} // namespace

SelectionFilter selection_filter = START_SELECTION_FILTER;
std::uint8_t current_question = 0;
std::uint32_t state_total = 0;

bool record_matches(const SelectionFilter& filter, const RespondentRecord& record) {
    return packed_matches(pack_filter(filter), record);
}

bool record_matches_by_field(const SelectionFilter& filter, const RespondentRecord& record) {
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const auto f = static_cast<Field>(i);
        if (!is_compared(f)) continue;
        const std::uint32_t want = read_field(filter, f);
        if (want != 0 && want != read_field(record, f)) return false;
    }
    return true;
}

void clear_counts() {
    for (std::size_t row = FIRST_COUNTY; row <= LAST_COUNTY; ++row) county_table[row].count = 0;
    for (std::size_t row = FIRST_DISTRICT; row <= LAST_DISTRICT; ++row)
        district_table[row].count = 0;
    state_total = 0;
}

void tally_records() {
    static std::uint16_t codes[MAX_RECORDS];
    const PackedFilter filter = pack_filter(selection_filter);
    const RespondentRecord* records = record_store.records;
    const std::uint32_t n = record_store.record_count;
    // The filter alone is the fast path; answer groups add a test of their
    // own to the same pass.
    const PackedGroups groups = pack_groups(selection_groups);
    std::uint32_t matched = 0;
    switch (groups.size()) {
    case 0:
        matched = gather_matches(filter, records, n, codes, EveryRecord{});
        break;
    case 1:
        matched = gather_matches(filter, records, n, codes, InGroups<1>(groups));
        break;
    case 2:
        matched = gather_matches(filter, records, n, codes, InGroups<2>(groups));
        break;
    case 3:
        matched = gather_matches(filter, records, n, codes, InGroups<3>(groups));
        break;
    default:
        matched = gather_matches(filter, records, n, codes, InManyGroups{groups});
        break;
    }
    count_codes(codes, matched);
    // Codes 256 to 511 count as row 255.
    std::uint16_t per_row[COUNTY_ROWS];
    for (std::size_t row = 0; row < COUNTY_ROWS; ++row) per_row[row] = take_count(row);
    for (std::size_t c = COUNTY_ROWS; c < COUNTY_CODES; ++c)
        per_row[COUNTY_NOT_FOUND] =
            static_cast<std::uint16_t>(per_row[COUNTY_NOT_FOUND] + take_count(c));
    // The counters are 16 bits and wrap, so adding a row's matches to its
    // district at once gives the same count as adding them one by one. Rows
    // in turn go to four sets of district sums, so that consecutive rows of
    // one district never wait on each other's sum.
    std::uint32_t district_sums[DISTRICT_ROWS][4]{};
    for (std::size_t row = 0; row < COUNTY_ROWS; ++row) {
        CountyEntry& county = county_table[row];
        county.count = static_cast<std::uint16_t>(county.count + per_row[row]);
        // The generated table has no district beyond row 10; were there one,
        // its county would count in row 0 ("UNKNOWN"), never past the table.
        const std::size_t d = county.district < DISTRICT_ROWS ? county.district : 0;
        district_sums[d][row % 4] += per_row[row];
    }
    for (std::size_t d = 0; d < DISTRICT_ROWS; ++d) {
        district_table[d].count = static_cast<std::uint16_t>(
            district_table[d].count + district_sums[d][0] + district_sums[d][1] +
            district_sums[d][2] + district_sums[d][3]);
    }
    state_total += matched;
}

void count_question(std::size_t question, const SelectionFilter& criteria,
                    const AnswerGroups& groups, QuestionCounts& out) {
    out = {};
    if (question >= QUESTION_COUNT) return;
    const QuestionEntry& q = question_table[question];
    out.question = question;
    out.answer_count = q.answer_count;
    // Answer slot of each value the question's field can hold (at most 10
    // bits wide), -1 for a value that is no answer (a missing one).
    const Field field = question_field(question);
    std::array<std::int8_t, QUESTION_CODES> slot_of;
    slot_of.fill(-1);
    static_assert(MAX_ANSWERS <= 127);
    for (std::size_t s = 0; s < q.answer_count && s < MAX_ANSWERS; ++s) {
        if (q.answers[s].code < QUESTION_CODES)
            slot_of[q.answers[s].code] = static_cast<std::int8_t>(s);
    }

    const PackedFilter p = pack_filter(demographic_part(criteria));
    const PackedGroups in_groups = pack_groups(groups_of_demographics(groups));
    const std::uint32_t n = record_store.record_count;
    const RespondentRecord* records = record_store.records;
    for (std::uint32_t i = 0; i < n; ++i) {
        const RespondentRecord& r = records[i];
        if (!packed_matches(p, r) || !groups_match(in_groups, r)) continue;
        ++out.meeting_criteria;
        const int slot = slot_of[read_field(r, field)];
        if (slot < 0) continue;
        AnswerCounts& a = out.answers[slot];
        ++a.state;
        ++a.district[county_table[county_row(r)].district];
        const int g = GENDER_POSITION[read_field(r, Field::GEND)];
        ++a.gender[g >= 0 ? static_cast<std::size_t>(g) : GENDER_CLASSES - 1];
        const int b = BIRTH_YEAR_POSITION[read_field(r, Field::Q72)];
        ++a.birth_year[b >= 0 ? static_cast<std::size_t>(b) : BIRTH_YEAR_ROWS - 1];
    }
}

std::uint32_t answered(const QuestionCounts& counts) {
    std::uint32_t n = 0;
    for (std::size_t s = 0; s < counts.answer_count && s < MAX_ANSWERS; ++s)
        n += counts.answers[s].state;
    return n;
}

float share_of_state(std::uint32_t count, std::uint32_t total) {
    if (total == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(count) * 100.0 / static_cast<double>(total));
}

void set_answer_filter(std::uint16_t code) {
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row)
        store_field(selection_filter, question_field(row), 0);
    // A group on a question is part of the question part too.
    remove_groups_unless(selection_groups,
                         [](Field f) { return static_cast<std::size_t>(f) >= QUESTION_COUNT; });
    store_field(selection_filter, question_field(current_question), code);
}

void clear_demographic_criteria() {
    for (Field f : DEMOGRAPHIC_FIELDS) store_field(selection_filter, f, 0);
    remove_groups_unless(selection_groups,
                         [](Field f) { return static_cast<std::size_t>(f) < QUESTION_COUNT; });
}

} // namespace quorbel
