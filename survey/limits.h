// Every capacity and fixed size of the program, with the reason it has that
// value: what the program holds, reads and writes at most. Sizes that are
// part of a file format must never change; the others are compiled-in
// limits of the program. The header sits at the bottom of the layers, so
// every module takes its limits from here.
//
// Not here, because they are no capacity: sizes that only tune internal
// buffers and nothing outside can see (the read chunks, scan padding and
// county index slots of survey/csv_line.h, the row buffer of
// scene/image.cpp), counts that a table's own length defines (FIELD_COUNT
// beside the Field enum in survey/record.h, the display-list quads in
// scene/scene.h), the BMP header layout (scene/picture/image.h), and positions and
// sizes of windows and dialog templates, which live with their templates.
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

// The longest line of the program's CSV export that a record can give:
// every field at its widest value (checked in survey/csv_export.cpp).
inline constexpr std::size_t CSV_EXPORT_LINE_MAX = 512;
// The longest line a CSV import takes, line end excluded. A survey line is
// about 3 KB, an export line at most CSV_EXPORT_LINE_MAX; a longer one is refused
// rather than buffered, so a file that is no text (or never ends a line)
// cannot make the program hold it all in memory.
inline constexpr std::size_t CSV_LINE_MAX = std::size_t{1} << 20;

// The largest CSV file an import reads: a survey of MAX_RECORDS
// respondents is about 15 MiB, so a larger file is no survey, and reading
// one (a disk image, a file of empty lines) would keep the program busy for
// nothing. Refused by its size before it is read.
inline constexpr std::uint64_t CSV_FILE_MAX = std::uint64_t{256} * 1024 * 1024;

// Pictures. The widest picture the BMP reader takes, in pixels: rows are
// read through a buffer sized for whole rows of at most this width.
inline constexpr std::int32_t BMP_MAX_WIDTH = 6144;
// No supplied picture comes near this; anything larger is taken for a
// corrupt header rather than allocated (64 Mi pixels, 192 MiB of RGB).
inline constexpr std::int64_t BMP_MAX_PIXELS = std::int64_t{64} * 1024 * 1024;
// Chart textures are at most this large on each side; a larger chart
// picture is resampled down to it.
inline constexpr std::int32_t CHART_MAX_SIDE = 1024;
// Largest side of an offscreen drawing buffer (quorbel-cli render --size):
// its colour buffer is then 256 MiB of RGBA, more than any use needs.
inline constexpr int OFFSCREEN_MAX_SIDE = 8192;

// File > Recent Files lists this many record and CSV files, as many as a
// menu shows at a glance; older ones drop off the list.
inline constexpr std::size_t RECENT_FILES_KEPT = 5;

// The Info panel keeps at most this many displayed lines (five reports);
// older lines go first.
inline constexpr int INFO_PANEL_MAX_LINES = 21;
// A county report is at most about 160 characters; its buffer has room to
// spare.
inline constexpr std::size_t REPORT_TEXT_SIZE = 256;

} // namespace quorbel
