/*
 * Checks how survey answers are packed into a record of 32-bit words. Field names and question
 * numbers are looked up and compared with widths worked out in the tests, stores are read back
 * through read_field and also seen in the raw words, and the byte conversion is run in both
 * directions. No test leaves state for another, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "survey/record.h"

namespace quorbel {
namespace {

TEST(RecordLayout, AllZeroRecordHasEveryFieldZero) {
    const RespondentRecord r{};
    for (std::size_t i = 0; i < FIELD_COUNT; ++i)
        EXPECT_EQ(read_field(r, static_cast<Field>(i)), 0u);
}

TEST(RecordLayout, FieldNamesAreTheExportColumns) {
    // Every export column name Q1..Q74 and GEND names exactly one field.
    int found = 0;
    for (int q = 1; q <= 74; ++q) {
        const auto f = find_field("Q" + std::to_string(q));
        // ASSERT rather than EXPECT, since the next line dereferences the optional.
        ASSERT_TRUE(f.has_value()) << q;
        EXPECT_EQ(field_layout(*f).name, "Q" + std::to_string(q));
        ++found;
    }
    EXPECT_TRUE(find_field("GEND").has_value());
    EXPECT_FALSE(find_field("Q75").has_value());
    EXPECT_FALSE(find_field("q1").has_value());
    EXPECT_FALSE(find_field("gend").has_value());
    // 74 questions and GEND make 75, so a field added under any other name fails here.
    EXPECT_EQ(found + 1, static_cast<int>(FIELD_COUNT));
}

TEST(RecordLayout, QuestionFieldWidthsFollowTheKindOfQuestion) {
    // Width by kind 1..7 of every game: how often 4, week 7, month 7,
    // year 10, dollars each 10, dollars a month 10, years 4.
    constexpr int kind_width[7] = {4, 7, 7, 10, 10, 10, 4};
    EXPECT_EQ(field_layout(Field::Q1).width, 4);
    EXPECT_EQ(field_layout(Field::Q2).width, 4);
    for (int game = 1; game <= 8; ++game) {
        for (int kind = 1; kind <= 7; ++kind) {
            // Q1 and Q2 come before the games, which then take seven questions each: game 2, kind
            // 4 gives 3 + 7 + 3 = Q13, 10 bits wide. The loops cover Q3 to Q58. question_field
            // counts from 0, hence the q - 1 below.
            const int q = 3 + 7 * (game - 1) + (kind - 1);
            EXPECT_EQ(field_layout(question_field(static_cast<std::size_t>(q - 1))).width,
                      kind_width[kind - 1])
                << "Q" << q;
            EXPECT_EQ(field_layout(question_field(static_cast<std::size_t>(q - 1))).name,
                      "Q" + std::to_string(q));
        }
    }
}

struct StoreCase {
    Field field;
    std::uint32_t value;
    std::uint32_t stored;
    Field neighbour; // a field in the same word that must not change
    const char* fault;
};

TEST(RecordLayout, StoreCutsToWidthAndLeavesNeighboursAlone) {
    const StoreCase cases[] = {
        {Field::Q1, 16, 0, Field::Q2, "16 in a 4-bit field keeps only the low bits"},
        {Field::Q1, 17, 1, Field::Q2, "a value wider than the field spills into Q2"},
        {Field::Q72, 2047, 2047, Field::GEND, "Q72 at its all-ones value touches GEND"},
        {Field::Q13, 1023, 1023, Field::Q12, "Q13 ends at bit 31 of word 2"},
        {Field::Q12, 0xFFFFFFFF, 127, Field::Q13, "store masks before shifting"},
        {Field::Q68, 131072, 0, Field::Q67, "a 17-bit field given 2^17 holds 0"},
        {Field::Q68, 131071, 131071, Field::Q67, "largest 17-bit value"},
    };
    for (const StoreCase& c : cases) {
        RespondentRecord r{};
        // The neighbour is filled first, so that the second store has something to disturb. Q68
        // given 131072 is 2^17, whose only set bit lies just above the 17-bit mask, so 0 is read
        // back.
        store_field(r, c.neighbour, 5);
        store_field(r, c.field, c.value);
        EXPECT_EQ(read_field(r, c.field), c.stored) << c.fault;
        EXPECT_EQ(read_field(r, c.neighbour), 5u) << c.fault;
    }
}

TEST(RecordLayout, AllOnesRecordSetsExactlyTheFieldBits) {
    RespondentRecord r{};
    for (std::size_t i = 0; i < FIELD_COUNT; ++i)
        store_field(r, static_cast<Field>(i), 0xFFFFFFFFu);
    // The spare bits of every word stay clear.
    constexpr std::array<std::uint32_t, RECORD_WORDS> expected{
        0x03FFFFFF, 0x3FFFFFFF, 0xFFFFFFFF, 0x0FFFFFFF, 0x00FFFFFF, 0x0FFFFFFF, 0x00FFFFFF,
        0x0FFFFFFF, 0x00FFFFFF, 0x0FFFFFFF, 0x00FFFFFF, 0x0FFFFFFF, 0x00FFFFFF, 0x0FFFFFFF,
        0x00FFFFFF, 0x00FFFFFF, 0x1FFFFFFF, 0x7FFFFFFF, 0x00000FFF, 0x03FFFFFF};
    // Word 19, for one, holds Q67 in 9 bits and Q68 in 17, which makes 26 set bits, 0x03FFFFFF.
    for (std::size_t w = 0; w < RECORD_WORDS; ++w)
        EXPECT_EQ(r.words[w], expected[w]) << "word " << w;
}

TEST(RecordLayout, StoreChangesOnlyItsOwnBits) {
    // Random records and values: storing one field changes only that
    // field's bits, and reading it back gives the value cut to width.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        RespondentRecord r;
        for (auto& w : r.words) w = rng();
        const RespondentRecord before = r;
        const auto f = static_cast<Field>(rng() % FIELD_COUNT);
        const std::uint32_t v = rng();
        store_field(r, f, v);
        EXPECT_EQ(read_field(r, f), v & field_mask(f));
        const FieldLayout& s = field_layout(f);
        for (std::size_t w = 0; w < RECORD_WORDS; ++w) {
            // field_mask is not shifted, so it is moved to the field's place here. In the other
            // words `own` is 0 and the whole word must be unchanged.
            const std::uint32_t own = w == s.word ? field_mask(f) << s.first_bit : 0;
            EXPECT_EQ(r.words[w] & ~own, before.words[w] & ~own);
        }
    }
}

TEST(RecordBytes, WordsAreLittleEndianOnEveryHost) {
    std::array<std::uint8_t, RECORD_BYTES> bytes{};
    // The last byte is 79 * 3 + 1 = 238, so no value wraps or repeats, and a swapped byte or word
    // shows up in the round trip.
    for (std::size_t i = 0; i < RECORD_BYTES; ++i) bytes[i] = static_cast<std::uint8_t>(i * 3 + 1);
    RespondentRecord r;
    record_from_bytes(bytes, r);
    EXPECT_EQ(r.words[0], 0x0A070401u); // bytes 1, 4, 7, 10
    EXPECT_EQ(read_field(r, Field::Q1), 1u);
    EXPECT_EQ(read_field(r, Field::Q2), 0u);
    std::array<std::uint8_t, RECORD_BYTES> back{};
    record_to_bytes(r, back);
    EXPECT_EQ(back, bytes);
}

} // namespace
} // namespace quorbel
