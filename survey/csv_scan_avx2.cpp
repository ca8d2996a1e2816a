// The AVX2 scanner: the block masks found 32 bytes at a time, the cuts
// written from a table of bit offsets, and the fields read and recoded
// eight at a time. Built for x86-64 and chosen at run time where the
// processor has AVX2, POPCNT and BMI; the build itself targets the baseline.
#include "survey/csv_scan.h"

#if defined(QUORBEL_CSV_AVX2)
#include <immintrin.h>

namespace quorbel {

namespace {

// The offsets of the set bits of each byte value, lowest first, the rest
// of the eight bytes 0.
constexpr std::array<std::array<std::uint8_t, 8>, 256> BIT_OFFSETS = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned b = 0; b < 8; ++b)
            if (m >> b & 1u) t[m][k++] = static_cast<std::uint8_t>(b);
    }
    return t;
}();

// Thirty-two bytes compared at once, all 64 bytes of a block taken, and
// the cuts written from a table, eight bytes of the block at a time.
struct Avx2Blocks {
    static constexpr unsigned STEP = 64;
    [[gnu::target("avx2")]] static BlockMasks masks(const char* p) {
        const __m256i comma = _mm256_set1_epi8(',');
        const __m256i lf = _mm256_set1_epi8('\n');
        const __m256i quote = _mm256_set1_epi8('"');
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return {bits(_mm256_cmpeq_epi8(a, comma)) | bits(_mm256_cmpeq_epi8(b, comma)) << 32,
                bits(_mm256_cmpeq_epi8(a, lf)) | bits(_mm256_cmpeq_epi8(b, lf)) << 32,
                bits(_mm256_cmpeq_epi8(a, quote)) | bits(_mm256_cmpeq_epi8(b, quote)) << 32};
    }
    [[gnu::target("avx2")]] static std::uint64_t bits(__m256i m) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
    }
    [[gnu::target("popcnt")]] static unsigned count(std::uint64_t x) {
        return static_cast<unsigned>(__builtin_popcountll(x));
    }

    // Each eight bytes of the block: the offsets of their commas from the
    // table, widened to 32 bits, plus the cut of the eight's first byte,
    // stored as eight cuts at once; the next eight start after the real
    // ones. The slots past them get junk that later cuts overwrite. No
    // branch depends on the commas.
    [[gnu::target("avx2,popcnt")]] static void put(std::uint32_t* out, std::uint64_t commas,
                                                   std::uint32_t base) {
        __m256i cut = _mm256_set1_epi32(static_cast<int>(base));
        const __m256i eight = _mm256_set1_epi32(8);
#pragma GCC unroll 8
        for (unsigned j = 0; j < 8; ++j) {
            const auto m = static_cast<unsigned>(commas >> (8 * j)) & 0xFFu;
            const __m256i offsets = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(BIT_OFFSETS[m].data())));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi32(offsets, cut));
            out += __builtin_popcount(m);
            cut = _mm256_add_epi32(cut, eight);
        }
    }
};

} // namespace

// The same split with every call inlined, so that the block masks, the
// counts and the cuts take the wider instructions.
[[gnu::target("avx2,popcnt,bmi"), gnu::flatten]] std::size_t
split_line_avx2(const char* p, std::size_t size, LineCuts& cuts) {
    return split_line_with<Avx2Blocks>(p, size, cuts);
}

namespace {

// The 74 stored columns in table order, as ten groups of eight lanes (the
// last group has two). Each lane reads the four bytes that end at its
// field's last byte, keeps as many of them as the field is long,
// checks that they are digits and turns them into the value with two
// multiply-adds; a recoded column then finds its class by comparing the
// value with its ladder's bounds, all lanes at once, unless the value is
// one its rule keeps; and every lane shifts its bits to the field's place.
// A field that is longer than four bytes or holds anything but digits (a
// VOID, a sign, a space) is read again the one-by-one way, so every field
// gets the very bits the one-by-one reading gives it.
constexpr std::size_t STORED_COLUMNS = CSV_COLUMNS.size();
constexpr std::size_t LANES = 8;
constexpr std::size_t GROUPS = (STORED_COLUMNS + LANES - 1) / LANES;

constexpr std::size_t MAX_BOUNDS = COUNT_BOUNDS.size();
static_assert(CHILDREN_BOUNDS.size() <= MAX_BOUNDS && BIRTH_YEAR_BOUNDS.size() <= MAX_BOUNDS);

// What each lane needs to know of its column. Lanes past the last column
// read the last column again and are thrown away.
struct LaneTables {
    alignas(32) std::int32_t end_cut[GROUPS * LANES];   // cut index after the field
    alignas(32) std::int32_t start_cut[GROUPS * LANES]; // cut index of the field's start
    alignas(32) std::uint32_t mask[GROUPS * LANES];     // the field's width
    alignas(32) std::uint32_t shift[GROUPS * LANES];    // its first bit
    // A recoded column's class is 1 plus the number of its bounds the value
    // exceeds; a lane has MAX_BOUNDS of them, the unused ones (and all of a
    // copied column's) INT32_MAX, which no value exceeds. The values its
    // rule keeps as they are: two (the same one twice for a rule of one),
    // -1 for a copied column, which keeps every value.
    alignas(32) std::int32_t bound[MAX_BOUNDS][GROUPS * LANES];
    alignas(32) std::int32_t kept_a[GROUPS * LANES];
    alignas(32) std::int32_t kept_b[GROUPS * LANES];
    alignas(32) std::int32_t copied[GROUPS * LANES]; // all ones for a copied column
    std::uint8_t word[STORED_COLUMNS];               // its record word
    bool consecutive[GROUPS];                        // the group's columns follow one another
    bool recoded[GROUPS];                            // some lane of the group is a recoded column
    bool bound_used[MAX_BOUNDS][GROUPS];             // some lane of the group has bound k
    std::uint8_t live[GROUPS];                       // the lanes that hold a column
};

constexpr LaneTables make_lane_tables() {
    LaneTables t{};
    for (std::size_t i = 0; i < GROUPS * LANES; ++i) {
        const CsvColumn& c = CSV_COLUMNS[i < STORED_COLUMNS ? i : STORED_COLUMNS - 1];
        t.end_cut[i] = c.column;
        t.start_cut[i] = c.column - 1;
        t.mask[i] = field_mask(c.field);
        t.shift[i] = field_layout(c.field).first_bit;
        for (auto& b : t.bound) b[i] = INT32_MAX;
        const auto set_bounds = [&](const auto& bounds, std::size_t used) {
            for (std::size_t k = 0; k < used && k < bounds.size(); ++k)
                t.bound[k][i] = static_cast<std::int32_t>(bounds[k]);
        };
        t.kept_a[i] = t.kept_b[i] = -1;
        switch (c.rule.kind) {
        case RecodeKind::copy:
            t.copied[i] = -1;
            break;
        case RecodeKind::count_98:
            set_bounds(COUNT_BOUNDS, c.rule.classes - 1u);
            t.kept_a[i] = 98;
            t.kept_b[i] = 99;
            break;
        case RecodeKind::count_998:
            set_bounds(COUNT_BOUNDS, c.rule.classes - 1u);
            t.kept_a[i] = 998;
            t.kept_b[i] = 999;
            break;
        case RecodeKind::children:
            set_bounds(CHILDREN_BOUNDS, 6);
            t.kept_a[i] = t.kept_b[i] = 99;
            break;
        case RecodeKind::birth_year:
            set_bounds(BIRTH_YEAR_BOUNDS, 5);
            t.kept_a[i] = t.kept_b[i] = 1999;
            break;
        }
        if (i < STORED_COLUMNS) t.word[i] = field_layout(c.field).word;
    }
    for (std::size_t g = 0; g < GROUPS; ++g) {
        t.consecutive[g] = true;
        for (std::size_t k = 0; k < LANES; ++k) {
            const std::size_t i = g * LANES + k;
            if (k > 0 && t.end_cut[i] != t.end_cut[i - 1] + 1) t.consecutive[g] = false;
            if (i < STORED_COLUMNS) {
                t.live[g] = static_cast<std::uint8_t>(t.live[g] | 1u << k);
                if (t.copied[i] == 0) t.recoded[g] = true;
                for (std::size_t b = 0; b < MAX_BOUNDS; ++b)
                    if (t.bound[b][i] != INT32_MAX) t.bound_used[b][g] = true;
            }
        }
    }
    return t;
}
constexpr LaneTables LANE = make_lane_tables();

[[gnu::target("avx2")]] inline __m256i lanes_of(const std::int32_t* a) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
}
[[gnu::target("avx2")]] inline __m256i lanes_of(const std::uint32_t* a) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
}

// Each column's bits into its record word, the words known at compile time
// so that they can stay in registers.
template <std::size_t... I>
[[gnu::always_inline]] inline void or_into_words(std::uint32_t* words, const std::uint32_t* bits,
                                                 std::index_sequence<I...>) {
    ((words[LANE.word[I]] |= bits[I]), ...);
}

// One line as the groups read it: its bytes, its cuts, the bits of each
// column as they are worked out, and the import's tally of what the rules
// did.
struct WideLine {
    const char* p;
    const LineCuts& cuts;
    const SplitLine& line;
    std::uint32_t* bits;
    ColumnTally& tally;
};

// The four bytes that end at the last byte of each lane's field: the end
// cut is one past the field's comma, so they start five bytes before it.
template <std::size_t AT, std::size_t... K>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i
field_windows(const WideLine& l, std::index_sequence<K...>) {
    const char* const before = l.p - 5;
    return _mm256_setr_epi32(static_cast<int>(load4(before + l.cuts.cut[LANE.end_cut[AT + K]]))...);
}

// Eight consecutive cuts from `first` on, or the cuts `index` names for a
// group whose columns do not follow one another.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i lanes_from(const std::uint32_t* a,
                                                                      std::size_t first) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + first));
}
template <std::size_t AT, std::size_t... K>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i
lanes_at(const std::uint32_t* a, const std::int32_t* index, std::index_sequence<K...>) {
    return _mm256_setr_epi32(static_cast<int>(a[index[AT + K]])...);
}

// Minus one in each lane whose value exceeds its bound k (a comparison
// gives -1 where true), or nothing where no lane of the group has that bound.
template <std::size_t G, std::size_t K>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i over_bound(__m256i value) {
    if constexpr (LANE.bound_used[K][G])
        return _mm256_cmpgt_epi32(value, lanes_of(LANE.bound[K] + G * LANES));
    else
        return _mm256_setzero_si256();
}

// 1 plus the number of its lane's bounds each value exceeds.
template <std::size_t G, std::size_t... K>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i classes_of(__m256i value,
                                                                      std::index_sequence<K...>) {
    __m256i classes = _mm256_set1_epi32(1);
    ((classes = _mm256_sub_epi32(classes, over_bound<G, K>(value))), ...);
    return classes;
}

template <std::size_t G>
[[gnu::target("avx2"), gnu::always_inline]] inline void recode_group(const WideLine& l) {
    constexpr std::size_t AT = G * LANES;
    constexpr auto lanes = std::make_index_sequence<LANES>{};
    __m256i end, start;
    if constexpr (LANE.consecutive[G]) {
        end = lanes_from(l.cuts.cut, LANE.end_cut[AT]);
        start = lanes_from(l.cuts.cut, LANE.start_cut[AT]);
    } else {
        end = lanes_at<AT>(l.cuts.cut, LANE.end_cut, lanes);
        start = lanes_at<AT>(l.cuts.cut, LANE.start_cut, lanes);
    }
    const __m256i window = field_windows<AT>(l, lanes);
    const __m256i span = _mm256_sub_epi32(end, start); // the length and its comma
    // The field's own bytes: the top span - 1 of the four (none for an empty
    // field; a longer one is read again below).
    const __m256i keep = _mm256_sllv_epi32(
        _mm256_set1_epi32(-1), _mm256_sub_epi32(_mm256_set1_epi32(40), _mm256_slli_epi32(span, 3)));
    const __m256i d = _mm256_and_si256(_mm256_xor_si256(window, _mm256_set1_epi8('0')), keep);
    // A byte other than a digit becomes 10 or more: adding 0x76 sets its
    // high bit, or it had it already.
    const __m256i not_digit =
        _mm256_and_si256(_mm256_or_si256(_mm256_add_epi8(d, _mm256_set1_epi8(0x76)), d),
                         _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i fast = _mm256_andnot_si256(_mm256_cmpgt_epi32(span, _mm256_set1_epi32(5)),
                                             _mm256_cmpeq_epi32(not_digit, _mm256_setzero_si256()));
    // Digit pairs (10 a + b), then the two pairs (100 ab + cd).
    const __m256i value = _mm256_madd_epi16(_mm256_maddubs_epi16(d, _mm256_set1_epi16(0x010A)),
                                            _mm256_set1_epi32(0x00010064));
    __m256i code = value;
    if constexpr (LANE.recoded[G]) {
        const __m256i classes = classes_of<G>(value, std::make_index_sequence<MAX_BOUNDS>{});
        const __m256i kept =
            _mm256_or_si256(lanes_of(LANE.copied + AT),
                            _mm256_or_si256(_mm256_cmpeq_epi32(value, lanes_of(LANE.kept_a + AT)),
                                            _mm256_cmpeq_epi32(value, lanes_of(LANE.kept_b + AT))));
        code = _mm256_blendv_epi8(classes, value, kept);
    }
    const __m256i mask = lanes_of(LANE.mask + AT);
    const __m256i field = _mm256_and_si256(code, mask);
    _mm256_store_si256(reinterpret_cast<__m256i*>(l.bits + AT),
                       _mm256_sllv_epi32(field, lanes_of(LANE.shift + AT)));
    // An empty field is always read here (its span is 1): each lane's count
    // of them goes up by one (a comparison gives -1 where true).
    auto* const defaulted = reinterpret_cast<__m256i*>(l.tally.defaulted + AT);
    _mm256_store_si256(defaulted, _mm256_sub_epi32(_mm256_load_si256(defaulted),
                                                   _mm256_cmpeq_epi32(span, _mm256_set1_epi32(1))));
    // A copied number too wide for its field, read here: rare, so told one
    // lane at a time.
    const __m256i over = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(value, mask), lanes_of(LANE.copied + AT)), fast);
    if (unsigned cut = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(over))) &
                       LANE.live[G]) [[unlikely]] {
        alignas(32) std::int32_t values[LANES];
        _mm256_store_si256(reinterpret_cast<__m256i*>(values), value);
        for (; cut != 0; cut &= cut - 1) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(cut));
            note_cut(l.tally, AT + k, values[k]);
        }
    }
    unsigned slow =
        ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(fast))) & LANE.live[G];
    while (slow != 0) [[unlikely]] {
            const std::size_t i = AT + static_cast<unsigned>(__builtin_ctz(slow));
            const CsvColumn& c = CSV_COLUMNS[i];
            bool given;
            const std::int32_t v = l.line.value(c.column, given);
            l.tally.defaulted[i] += given ? 0u : 1u;
            if (c.rule.kind == RecodeKind::copy &&
                static_cast<std::uint32_t>(v) > field_mask(c.field) && v != -1)
                note_cut(l.tally, i, v);
            l.bits[i] = (recode_rule(c.rule, v) & field_mask(c.field))
                        << field_layout(c.field).first_bit;
            slow &= slow - 1;
        }
}

template <std::size_t... G>
[[gnu::target("avx2"), gnu::always_inline]] inline void recode_groups(const WideLine& l,
                                                                      std::index_sequence<G...>) {
    (recode_group<G>(l), ...);
}

} // namespace

[[gnu::target("avx2")]] unsigned recode_split_line_avx2(const char* p, const LineCuts& cuts,
                                                        const RespondentRecord& old,
                                                        RespondentRecord& out, ColumnTally& tally) {
    // Eight lanes from the first column of a group on stay inside the arrays.
    static_assert(CSV_COLUMNS_READ + 1 <= LineCuts::SLOTS - LANES);
    static_assert(ColumnTally::SLOTS == GROUPS * LANES);
    const SplitLine line{p, cuts};
    std::uint32_t words[RECORD_WORDS];
    for (std::size_t w = 0; w < RECORD_WORDS; ++w) words[w] = old.words[w] & SPARE_BITS[w];
    const unsigned code = line.county();
    put_field(words, Field::Q67, code);

    alignas(32) std::uint32_t bits[GROUPS * LANES];
    recode_groups(WideLine{p, cuts, line, bits, tally}, std::make_index_sequence<GROUPS>{});
    or_into_words(words, bits, std::make_index_sequence<STORED_COLUMNS>{});
    std::memcpy(out.words, words, sizeof words);
    return code;
}

} // namespace quorbel
#endif
