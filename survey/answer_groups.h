// The answer groups the viewer offers: for a question or a demographic
// field, the sets of several of its codes that an analyst asks about
// together, each with the label its combo shows after the field's own
// answers ("Weekly or monthly" for how often a game is played, "1940 -
// 1979" for the birth year). A group matches a respondent whose field holds
// any of its codes.
//
//   how often (kind 1)       at least monthly, at least yearly, Don't know
//                            or Refused
//   counts and dollars       "N or more" from each range but the first and
//   (kinds 2 to 6)           the last, Don't know or Refused
//   years playing (kind 7)   "N years or more" likewise, Don't know or
//                            Refused where the two are apart
//   the yes/no questions     none: each answer is its own group
//   Birth year, Income       ranges of classes, Don't know or Refused
//
// Owns only read-only tables, built from the catalogue (survey/catalogue.h)
// and the demographic answers (survey/demographics.h) on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "survey/record.h"

namespace quorbel {

struct OfferedGroup {
    std::string label;
    std::vector<std::uint16_t> codes; // two or more, rising, each an answer of the field
};

// The groups of catalogue row `row` (0 to 57), in the order the Answer combo
// lists them after the answers; none for a row past the catalogue.
std::span<const OfferedGroup> question_groups(std::size_t row);

// The groups of a demographic field, in the order its combo lists them
// after its answers; none for the other fields.
std::span<const OfferedGroup> demographic_groups(Field field);

// The groups offered for `field`, question or demographic field alike.
std::span<const OfferedGroup> offered_groups(Field field);

// The label of the offered group of `field` whose codes are exactly
// `codes`, or an empty view.
std::string_view offered_group_label(Field field, std::span<const std::uint16_t> codes);

// How a criterion of `field` reads: an answer's label for one code, an
// offered group's label for its codes, and otherwise the codes' labels
// joined by " or " ("Male or Female"); a code no answer has reads "code 7",
// birth-year class 1 "Up to 1900". Empty for no code.
std::string criterion_text(Field field, std::span<const std::uint16_t> codes);

} // namespace quorbel
