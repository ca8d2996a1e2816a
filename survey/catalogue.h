// The question catalogue: the 58 survey questions the user can select on,
// each with its text and its answers (a label and the code that record
// field Q(row + 1) holds for it).
//
// Owns `question_table`, read-only data built once from the games, the
// seven kinds of game question and their answer sets.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "survey/limits.h"

namespace quorbel {

struct AnswerEntry {
    char label[ANSWER_LABEL_SIZE]; // shown in the Answer combo
    std::uint16_t code;            // value of the record field; never 0
};

struct QuestionEntry {
    char text[QUESTION_TEXT_SIZE];    // begins with the question's label, "Q1: "
    AnswerEntry answers[MAX_ANSWERS]; // display order; unused slots all zero
    std::uint16_t answer_count;       // 4 to 10
};

using QuestionTable = std::array<QuestionEntry, QUESTION_COUNT>;

// Row i is the question Q(i + 1), filtered through record field Q(i + 1).
extern const QuestionTable question_table;

// The games in row order, as the texts call them.
inline constexpr std::array<const char*, 8> GAME_NAMES{
    "Kelvo Day", "Kelvo Night", "Dasko",   "Marrowin", "Brenmoor Lottery scratch off",
    "Fennick",   "Zoltaire",    "Quandex",
};

// Game 1 to 8 and kind 1 to 7 give catalogue row 2 + 7 (game - 1) + (kind - 1).
constexpr std::size_t game_question_row(int game, int kind) {
    return static_cast<std::size_t>(2 + 7 * (game - 1) + (kind - 1));
}

// A question found by search_catalogue: its row, and the answer whose
// label holds the words the question's text lacks (-1 when the text holds
// them all).
struct CatalogueMatch {
    std::size_t row;
    int slot;
};

// The questions that have every word of `query` (split at spaces, letter
// case ignored) in their text or, for the words their text lacks, all in
// one of their answers' labels, in catalogue order. A word "q" with a
// number ("q7", "Q12") stands for that question's own label only, not for
// Q70 or Q12's neighbours; an empty query finds every question.
std::vector<CatalogueMatch> search_catalogue(std::string_view query);

} // namespace quorbel
