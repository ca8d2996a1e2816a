/*
 * Builds the table of survey questions once during static initialisation and answers word searches
 * over it. The answer sets and the per-kind rows are only raw material: build_question_table
 * combines them with the game names and copies the resulting text into the table's fixed-size
 * character arrays, so nothing in the table points back to them. Afterwards the table is
 * read-only, and search_catalogue scans it row by row, lowering the case of the texts as it goes.
 * Code in another source file that reads the table from its own static initialiser may find it
 * still all zero.
 */
#include "survey/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace quorbel {

namespace {

// Borrows its label, which has to stay alive until fill_answers has copied it.
struct Answer {
    const char* label;
    std::uint16_t code;
};
using AnswerSet = std::initializer_list<Answer>;

// clang-format off
// The answer sets of the game questions, label first, in display order.
const AnswerSet TIMES_A_WEEK_A{{"0", 1},          {"1 - 4", 2},       {"5 - 9", 3},
                               {"10 or more", 4}, {"Don't know", 98}, {"Refused", 99}};
// The same code can mean different things in two sets: 4 is "10 or more" in the set above but "10
// - 19" here. A code can therefore be read only through the answers of its own question.
const AnswerSet TIMES_A_WEEK_B{{"0", 1},           {"1 - 4", 2},       {"5 - 9", 3},
                               {"10 - 19", 4},     {"20 or more", 5},  {"Don't know", 98},
                               {"Refused", 99}};
const AnswerSet TIMES_A_MONTH_A{{"0", 1},         {"1 - 4", 2},       {"5 - 9", 3},
                                {"10 - 19", 4},   {"20 - 49", 5},     {"50 or more", 6},
                                {"Don't know", 98}, {"Refused", 99}};
// Copying an initializer_list shares its array, so an edit to the weekly set changes this one too.
const AnswerSet TIMES_A_MONTH_B = TIMES_A_WEEK_B;
const AnswerSet TIMES_A_YEAR_A{{"0", 1},       {"1 - 4", 2},       {"5 - 9", 3},
                               {"10 - 19", 4}, {"20 - 49", 5},     {"50 - 99", 6},
                               {"100 or more", 7}, {"Don't know", 98}, {"Refused", 99}};
const AnswerSet TIMES_A_YEAR_B{{"0", 1},         {"1 - 4", 2},       {"5 - 9", 3},
                               {"10 - 19", 4},   {"20 - 49", 5},     {"50 - 99", 6},
                               {"100 - 499", 7}, {"500 or more", 8}, {"Don't know", 98},
                               {"Refused", 99}};
// Same labels as TIMES_A_YEAR_A, but with 998 and 999 for the last two codes, so the two sets
// can't be merged.
const AnswerSet TIMES_A_YEAR_C{{"0", 1},       {"1 - 4", 2},        {"5 - 9", 3},
                               {"10 - 19", 4}, {"20 - 49", 5},      {"50 - 99", 6},
                               {"100 or more", 7}, {"Don't know", 998}, {"Refused", 999}};
const AnswerSet DOLLARS_A{{"$0", 1},          {"$1 - $4", 2},      {"$5 - $9", 3},
                          {"$10 - $19", 4},   {"$20 - $49", 5},    {"$50 - $99", 6},
                          {"$100 or more", 7}, {"Don't know", 998}, {"Refused", 999}};
const AnswerSet DOLLARS_B{{"$0", 1},        {"$1 - $4", 2},     {"$5 - $9", 3},
                          {"$10 - $19", 4}, {"$20 - $49", 5},   {"$50 or more", 6},
                          {"Don't know", 998}, {"Refused", 999}};
const AnswerSet DOLLARS_A_MONTH_B{{"$0", 1},          {"$1 - $4", 2},      {"$5 - $9", 3},
                                  {"$10 - $19", 4},   {"$20 - $49", 5},    {"$50 - $99", 6},
                                  {"$100 - $499", 7}, {"$500 or more", 8}, {"Don't know", 998},
                                  {"Refused", 999}};
// Code 9 covers both replies here, while in YEARS_B it is "Refused" alone. As neither label stands
// by itself in this set, add_dont_know_or_refused finds no pair and offers no such group for these
// questions.
const AnswerSet YEARS_A{{"Less than one year", 1},         {"1 year, less than 2 years", 2},
                        {"2 years, less than 3 years", 3}, {"3 years, less than 5 years", 4},
                        {"More than 5 years", 5},          {"Don't know/Refused", 9}};
const AnswerSet YEARS_B{{"Less than one year", 1},         {"1 year, less than 2 years", 2},
                        {"2 years, less than 3 years", 3}, {"3 years, less than 5 years", 4},
                        {"More than 5 years", 5},          {"Don't know", 8},
                        {"Refused", 9}};
const AnswerSet YES_NO{{"Yes", 1}, {"No", 2}, {"Don't know", 8}, {"Refused", 9}};

// clang-format on

// One row per kind of game question: its text with %d for the question
// number and %s for the game name, and the answer set of each game 1 to 8.
// Kind 1 builds its answers per game, since one of them names the game.
struct KindRow {
    const char* text;
    // Indexed by game - 1. The pointers are null in the row of kind 1, so they may be followed for
    // kinds 2 to 7 only.
    const AnswerSet* sets[8];
};

const KindRow KINDS[7] = {
    {"Q%d: In the past year about how often did you usually purchase %s tickets?", {}},
    {"Q%d: About how many times a week did you usually purchase %s tickets?",
     {&TIMES_A_WEEK_A, &TIMES_A_WEEK_A, &TIMES_A_WEEK_A, &TIMES_A_WEEK_B, &TIMES_A_WEEK_B,
      &TIMES_A_WEEK_B, &TIMES_A_WEEK_A, &TIMES_A_WEEK_B}},
    {"Q%d: About how many times a month did you usually purchase %s tickets?",
     {&TIMES_A_MONTH_A, &TIMES_A_MONTH_A, &TIMES_A_MONTH_A, &TIMES_A_MONTH_A, &TIMES_A_MONTH_A,
      &TIMES_A_MONTH_A, &TIMES_A_MONTH_B, &TIMES_A_MONTH_A}},
    {"Q%d: About how many times a year did you usually purchase %s tickets?",
     {&TIMES_A_YEAR_A, &TIMES_A_YEAR_B, &TIMES_A_YEAR_A, &TIMES_A_YEAR_A, &TIMES_A_YEAR_B,
      &TIMES_A_YEAR_A, &TIMES_A_YEAR_C, &TIMES_A_YEAR_A}},
    {"Q%d: On average, about how many dollars do you spend each time you buy %s tickets?",
     {&DOLLARS_A, &DOLLARS_A, &DOLLARS_B, &DOLLARS_A, &DOLLARS_A, &DOLLARS_B, &DOLLARS_A,
      &DOLLARS_B}},
    {"Q%d: How much would you say you spend in a month on %s tickets?",
     {&DOLLARS_A, &DOLLARS_A_MONTH_B, &DOLLARS_A, &DOLLARS_A, &DOLLARS_A_MONTH_B, &DOLLARS_A,
      &DOLLARS_B, &DOLLARS_A}},
    {"Q%d: How many years have you been playing %s?",
     {&YEARS_A, &YEARS_A, &YEARS_A, &YEARS_A, &YEARS_B, &YEARS_B, &YEARS_B, &YEARS_B}},
};

// The size includes the closing zero: a longer text is cut to size - 1 characters and still ends
// properly.
void copy_text(char* dst, std::size_t size, const std::string& src) {
    std::snprintf(dst, size, "%s", src.c_str());
}

// Appends after the answers q already has, so answer_count must start at 0. The set has to fit in
// the slots that remain; the longest ones above have 10 answers.
void fill_answers(QuestionEntry& q, const AnswerSet& set) {
    for (const Answer& a : set) {
        AnswerEntry& slot = q.answers[q.answer_count++];
        copy_text(slot.label, sizeof slot.label, a.label);
        slot.code = a.code;
    }
}

QuestionTable build_question_table() {
    // The braces zero the whole table, which gives fill_answers its starting count of 0 and leaves
    // unused slots zero.
    QuestionTable table{};
    copy_text(table[0].text, QUESTION_TEXT_SIZE,
              "Q1: Have you played any of the Brenmoor Lottery games in the past year?");
    copy_text(table[1].text, QUESTION_TEXT_SIZE,
              "Q2: Have you played any of the Brenmoor Lottery games like the scratch off "
              "tickets or the ones where you pick numbers in the past year?");
    fill_answers(table[0], YES_NO);
    fill_answers(table[1], YES_NO);

    for (int game = 1; game <= 8; ++game) {
        const std::string name = GAME_NAMES[game - 1];
        for (int kind = 1; kind <= 7; ++kind) {
            // Game 3, kind 5 gives row 2 + 14 + 4 = 20, whose text starts "Q21:". Game 8, kind 7
            // gives row 57, the last one.
            const std::size_t row = game_question_row(game, kind);
            QuestionEntry& q = table[row];
            std::snprintf(q.text, sizeof q.text, KINDS[kind - 1].text, static_cast<int>(row + 1),
                          name.c_str());
            if (kind == 1) {
                // Must outlive the fill_answers call below, because how_often holds only a pointer
                // to its characters.
                const std::string not_played = "Has not played " + name + " in the past year";
                const AnswerSet how_often{{"At least once a week", 1}, {"At least once a month", 2},
                                          {"A few times a year", 3},   {not_played.c_str(), 4},
                                          {"Don't know", 8},           {"Refused", 9}};
                fill_answers(q, how_often);
            } else {
                fill_answers(q, *KINDS[kind - 1].sets[game - 1]);
            }
        }
    }
    return table;
}

} // namespace

// Objects in one source file are initialised in the order of their definitions, so this has to
// stay below the answer sets and KINDS, which the build reads.
const QuestionTable question_table = build_question_table();

namespace {

// Changes A to Z only, whatever the locale; other bytes and the length stay as they were.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// "q" and digits only: a question's label.
bool is_label(std::string_view word) {
    // Expects lower case. A lone "q" or a word such as "q7a" is not a label and is searched for as
    // ordinary text.
    return word.size() >= 2 && word[0] == 'q' &&
           std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `text` (in lower case) holds `word`; a label word only as the
// text's own label, "q7:" at its start.
bool holds(const std::string& text, const std::string& word) {
    // The colon keeps "q1" from matching "q12:". No answer label starts this way, so a query
    // naming two different questions finds nothing.
    if (is_label(word)) return text.compare(0, word.size() + 1, word + ":") == 0;
    // Matches inside words and numbers too: "5" is found in "q15:".
    return text.find(word) != std::string::npos;
}

} // namespace

std::vector<CatalogueMatch> search_catalogue(std::string_view query) {
    std::vector<std::string> words;
    const std::string q = lower(query);
    for (std::size_t at = 0; at < q.size();) {
        // With no separator left, find_first_of gives npos and the minimum turns it into the end
        // of the text. In "dasko  10" the second space yields an empty piece, which is skipped,
        // and the words are "dasko" and "10".
        const std::size_t end = std::min(q.find_first_of(" \t", at), q.size());
        if (end > at) words.push_back(q.substr(at, end - at));
        at = end + 1;
    }
    std::vector<CatalogueMatch> out;
    for (std::size_t row = 0; row < QUESTION_COUNT; ++row) {
        const QuestionEntry& entry = question_table[row];
        const std::string text = lower(entry.text);
        // Points into words, which must not change during the scan.
        std::vector<const std::string*> missing;
        for (const std::string& w : words) {
            if (!holds(text, w)) missing.push_back(&w);
        }
        // An empty query has no words to miss, so each row is taken here with slot -1.
        if (missing.empty()) {
            out.push_back({row, -1});
            continue;
        }
        for (std::size_t slot = 0; slot < entry.answer_count; ++slot) {
            const std::string label = lower(entry.answers[slot].label);
            // One label must hold all the missing words; they can't be spread over several
            // answers. The first such label in display order wins. For "dasko refused", row 16 has
            // "dasko" in its text and "refused" in its sixth answer, giving {16, 5}.
            if (std::all_of(missing.begin(), missing.end(),
                            [&label](const std::string* w) { return holds(label, *w); })) {
                out.push_back({row, static_cast<int>(slot)});
                break;
            }
        }
    }
    return out;
}

} // namespace quorbel
