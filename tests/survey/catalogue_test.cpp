/*
 * Holds the question catalogue to its rules: the shape of each row, the wording and codes of
 * chosen questions, the room in the text buffers, and what a search returns. The tests read
 * question_table through small accessors that take a row and an answer slot, both counted from 0,
 * so row 6 is Q7. A slot is a position and a code is the stored value, and the two need not run
 * together. The table is only read, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "survey/catalogue.h"
#include "survey/record.h"

namespace quorbel {
namespace {

// Returns a std::string so that EXPECT_EQ compares the text and not addresses. The slot must be
// below MAX_ANSWERS; an unused one gives an empty label.
std::string label(std::size_t row, std::size_t slot) {
    return question_table[row].answers[slot].label;
}
unsigned code(std::size_t row, std::size_t slot) {
    return question_table[row].answers[slot].code;
}
const QuestionEntry& q(std::size_t row) {
    return question_table[row];
}

TEST(Catalogue, EveryRowIsWellFormed) {
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& e = q(row);
        // The colon is part of the prefix, so that "Q1: " does not accept a text that starts with
        // "Q12: ".
        const std::string prefix = "Q" + std::to_string(row + 1) + ": ";
        EXPECT_EQ(std::string(e.text).rfind(prefix, 0), 0u) << "row " << row << " label";
        EXPECT_GE(e.answer_count, 4) << row;
        EXPECT_LE(e.answer_count, MAX_ANSWERS) << row;
        std::set<unsigned> codes;
        // Runs over all MAX_ANSWERS slots, not just the used ones, so leftovers behind the last
        // answer are found too.
        for (std::size_t s = 0; s < MAX_ANSWERS; ++s) {
            const AnswerEntry& a = e.answers[s];
            if (s < e.answer_count) {
                EXPECT_NE(a.code, 0) << "row " << row << " slot " << s << ": 0 means any value";
                EXPECT_LE(a.code, field_mask(question_field(row))) << "code fits the field";
                EXPECT_GT(std::strlen(a.label), 0u);
                codes.insert(a.code);
            } else {
                EXPECT_EQ(a.code, 0) << "unused slots are zero";
                EXPECT_EQ(a.label[0], '\0');
            }
        }
        // The set drops repeats, so a code used twice leaves it smaller than the answer count.
        EXPECT_EQ(codes.size(), e.answer_count) << "row " << row << " codes are distinct";
    }
}

TEST(Catalogue, GeneralQuestions) {
    EXPECT_STREQ(q(0).text,
                 "Q1: Have you played any of the Brenmoor Lottery games in the past year?");
    for (std::size_t row : {0u, 1u}) {
        // Stops the test on a wrong count, before the loop below reads the four slots. Codes jump
        // here: slot 2 holds code 8.
        ASSERT_EQ(q(row).answer_count, 4);
        const std::pair<const char*, unsigned> want[] = {
            {"Yes", 1}, {"No", 2}, {"Don't know", 8}, {"Refused", 9}};
        for (std::size_t s = 0; s < 4; ++s) {
            EXPECT_EQ(label(row, s), want[s].first);
            EXPECT_EQ(code(row, s), want[s].second);
        }
    }
}

TEST(Catalogue, TextsNameTheirGameAndNumber) {
    struct Case {
        std::size_t row;
        const char* text;
    };
    const Case cases[] = {
        {2, "Q3: In the past year about how often did you usually purchase Kelvo Day tickets?"},
        {6, "Q7: On average, about how many dollars do you spend each time you buy Kelvo Day "
            "tickets?"},
        {7, "Q8: How much would you say you spend in a month on Kelvo Day tickets?"},
        {36, "Q37: How many years have you been playing Brenmoor Lottery scratch off?"},
        {38, "Q39: About how many times a week did you usually purchase Fennick tickets?"},
        {57, "Q58: How many years have you been playing Quandex?"},
    };
    for (const Case& c : cases) EXPECT_STREQ(q(c.row).text, c.text) << c.row;
    // Games and their questions count from 1, rows from 0. After two general questions come seven
    // for each game, so question 1 of game 3 is row 2 + 2 * 7 = 16.
    EXPECT_EQ(label(game_question_row(3, 1), 3), "Has not played Dasko in the past year");
}

TEST(Catalogue, AnswerSetEdgeCases) {
    // Row 57 (Q58): seven answers ending "Don't know" 8, "Refused" 9.
    ASSERT_EQ(q(57).answer_count, 7);
    // Slot 5 holds code 8, as the five ranges before it take codes 1 to 5 and the codes then skip
    // to 8.
    EXPECT_EQ(label(57, 5), "Don't know");
    EXPECT_EQ(code(57, 5), 8u);
    EXPECT_EQ(code(57, 6), 9u);
    // Games 1-4 years playing end with a single "Don't know/Refused" 9.
    ASSERT_EQ(q(8).answer_count, 6);
    EXPECT_EQ(label(8, 5), "Don't know/Refused");
    EXPECT_EQ(code(8, 5), 9u);

    // Only rows 12, 14, 33, 35 have ten answers; their eighth is code 8.
    std::set<std::size_t> ten;
    // Collects the rows instead of checking the four known ones, so a further row with ten answers
    // fails as well.
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row)
        if (q(row).answer_count == 10) ten.insert(row);
    EXPECT_EQ(ten, (std::set<std::size_t>{12, 14, 33, 35}));
    // Slot 7 is the eighth answer. Code 8 is a range in these rows, so it cannot also stand for
    // "Don't know" as it does in Q58.
    EXPECT_EQ(label(12, 7), "500 or more");
    EXPECT_EQ(label(14, 7), "$500 or more");
    EXPECT_EQ(code(33, 7), 8u);
    EXPECT_EQ(label(35, 8), "Don't know");

    // Q48 is the only times-a-year question with 998/999.
    for (int game = 1; game <= 8; ++game) {
        const std::size_t row = game_question_row(game, 4);
        const QuestionEntry& e = q(row);
        // "Don't know" is the last answer but one, whatever the number of ranges before it: slot
        // 10 - 2 = 8 for Q13.
        const unsigned dk = e.answers[e.answer_count - 2].code;
        EXPECT_EQ(dk, row == 47 ? 998u : 98u) << "row " << row;
    }
    // Q39 uses the five-range times-a-week set.
    EXPECT_EQ(label(38, 4), "20 or more");
    EXPECT_EQ(code(38, 4), 5u);
    // Q4 uses the four-range set.
    EXPECT_EQ(label(3, 3), "10 or more");
}

TEST(Catalogue, LongestTextAndLabelFitTheirBuffers) {
    // Q2's text and game 5's "has not played" answer are the longest; both
    // must arrive whole, not cut by their fixed-size buffers.
    std::size_t text = 0, lab = 0;
    for (const QuestionEntry& e : question_table) {
        text = std::max(text, std::strlen(e.text));
        for (std::size_t s = 0; s < e.answer_count; ++s)
            lab = std::max(lab, std::strlen(e.answers[s].label));
    }
    // Comparing the table's text with itself cannot show that it was cut, hence the check of its
    // ending on the next line.
    EXPECT_EQ(text, std::strlen(q(1).text));
    EXPECT_TRUE(std::string(q(1).text).ends_with("pick numbers in the past year?"));
    // Strictly less, as the buffer also has to hold the closing NUL.
    EXPECT_LT(text, QUESTION_TEXT_SIZE);
    EXPECT_EQ(label(game_question_row(5, 1), 3),
              "Has not played Brenmoor Lottery scratch off in the past year");
    // The length comes from a literal outside the table, so a label cut by its buffer would come
    // out shorter and fail.
    EXPECT_EQ(lab, std::strlen("Has not played Brenmoor Lottery scratch off in the past year"));
    EXPECT_LT(lab, ANSWER_LABEL_SIZE);
}

// What the finder lists for a query: (row, answer slot) in catalogue order,
// slot -1 where the question's text holds every word.
TEST(Catalogue, SearchFindsTheQuestionsWithEveryWordInTheirTextOrOneAnswer) {
    using Found = std::vector<std::pair<std::size_t, int>>;
    // Both ends are included: rows(37, 43) is seven matches, each with slot -1 for a match in the
    // text alone.
    const auto rows = [](std::size_t first, std::size_t last) {
        Found out;
        for (std::size_t r = first; r <= last; ++r) out.emplace_back(r, -1);
        return out;
    };
    struct Case {
        const char* query;
        Found found;
        const char* fault;
    };
    // Words missing from a question's text must all be in one and the same answer. For "dasko
    // month", row 16 names Dasko in its text and has "month" in slot 1, while rows 18 and 21 have
    // both words in the text. "month week" finds nothing, although separate answers hold one word
    // each. A label such as "Q12" is matched whole, so it finds row 11 alone.
    const Case cases[] = {
        {"fennick", rows(37, 43), "a game's name finds its seven questions"},
        {"FenNICK", rows(37, 43), "letter case is ignored"},
        {"kelvo", rows(2, 15), "a word part of two games' names finds both"},
        {"scratch",
         [] {
             // Q2 is row 1 and so comes before the game's own rows 30 to 36, as matches keep
             // catalogue order.
             Found f{{1, -1}};
             for (std::size_t r = 30; r <= 36; ++r) f.emplace_back(r, -1);
             return f;
         }(),
         "Q2's text names the scratch off tickets too"},
        {"q7", {{6, -1}}, "a label finds its question alone, not Q70 or none"},
        {"Q12", {{11, -1}}, "not Q1 and not Q120"},
        {"q7 dollars", {{6, -1}}, "a label and a word together"},
        {"q99", {}, "a label no question has"},
        {"500 or more",
         {{12, 7}, {14, 7}, {33, 7}, {35, 7}},
         "words only an answer holds find the question with that answer"},
        {"dasko month",
         {{16, 1}, {18, -1}, {21, -1}},
         "the text holds one word, the answer \"At least once a month\" the other"},
        {"  yes  ", {{0, 0}, {1, 0}}, "spaces around the words are no words"},
        {"has not played zoltaire", {{44, 3}}, "the first answer holding every missing word"},
        {"month week", {}, "two words no text has, and no one answer holds"},
        {"zzz", {}, "nothing"},
    };
    for (const Case& c : cases) {
        Found got;
        // Turns the matches into plain pairs that can be compared with the expected list in one
        // step, order included.
        for (const CatalogueMatch& m : search_catalogue(c.query)) got.emplace_back(m.row, m.slot);
        EXPECT_EQ(got, c.found) << "'" << c.query << "': " << c.fault;
    }
    const std::vector<CatalogueMatch> all = search_catalogue("");
    // Has to stop the test on a wrong size, since the loop below takes the index of a match for
    // its row.
    ASSERT_EQ(all.size(), QUESTION_COUNT) << "no words: every question";
    for (std::size_t r = 0; r < all.size(); ++r) {
        EXPECT_EQ(all[r].row, r);
        EXPECT_EQ(all[r].slot, -1);
    }
}

} // namespace
} // namespace quorbel
