// Every capacity and fixed size of the program, with the reason it has that
// value. Sizes that are part of a file format must never change; the others
// are compiled-in limits of the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorbel {

// A respondent record is twenty 32-bit words: the record file format.
inline constexpr std::size_t RECORD_WORDS = 20;
inline constexpr std::size_t RECORD_BYTES = RECORD_WORDS * 4;

// The record store holds at most this many respondents; a record file or a
// survey export with more is refused rather than cut.
inline constexpr std::size_t MAX_RECORDS = 5000;

// County codes are row numbers of the county table and are stored in the
// record file: row 0 "UNKNOWN", rows 1 to 254 the counties, row 255 the code
// for a county name the import did not find.
inline constexpr std::size_t COUNTY_ROWS = 256;
inline constexpr std::uint16_t FIRST_COUNTY = 1;
inline constexpr std::uint16_t LAST_COUNTY = 254;
inline constexpr std::uint16_t COUNTY_NOT_FOUND = 255;

// District row 0 "UNKNOWN", rows 1 to 10 the lottery districts.
inline constexpr std::size_t DISTRICT_ROWS = 11;
inline constexpr std::uint8_t FIRST_DISTRICT = 1;
inline constexpr std::uint8_t LAST_DISTRICT = 10;

// Name buffers of the tables, NUL terminator included.
inline constexpr std::size_t COUNTY_NAME_SIZE = 16;
inline constexpr std::size_t DISTRICT_NAME_SIZE = 14;

// The map rectangle in scene units: the district map picture is stretched
// over (0, 0) to (MAP_WIDTH, MAP_HEIGHT) whatever its pixel size.
inline constexpr int MAP_WIDTH = 1882;
inline constexpr int MAP_HEIGHT = 1388;

// Question catalogue sizes.
inline constexpr std::size_t QUESTION_COUNT = 58;
inline constexpr std::size_t MAX_ANSWERS = 10;
inline constexpr std::size_t QUESTION_TEXT_SIZE = 160;
inline constexpr std::size_t ANSWER_LABEL_SIZE = 80;

// The survey export: answers in columns 17 to 92 (1-based); later columns
// are ignored however many there are.
inline constexpr std::size_t CSV_COLUMNS_READ = 92;

} // namespace quorbel
