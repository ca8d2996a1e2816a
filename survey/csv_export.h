// CSV export: the record store written as comma-separated text, a header
// line naming the 75 fields and one line of stored codes per record, for
// other tools. It is not the layout the CSV import reads.
//
// Owns no state; it only reads `record_store`.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "survey/file_io.h"
#include "survey/record.h"

namespace quorbel {

// The export's line end: CR LF on Windows, whose text files end their lines
// so (the export is a text file of the platform it is written on), LF
// elsewhere.
#if defined(_WIN32)
inline constexpr std::string_view CSV_EXPORT_LINE_END = "\r\n";
#else
inline constexpr std::string_view CSV_EXPORT_LINE_END = "\n";
#endif

// The header line, without its line end.
inline constexpr std::string_view CSV_EXPORT_HEADER =
    "Q1,Q2,Q3,Q4,Q5,Q6,Q7,Q8,Q9,Q10,Q11,Q12,Q13,Q14,Q15,Q16,Q17,Q18,Q19,"
    "Q20,Q21,Q22,Q23,Q24,Q25,Q26,Q27,Q28,Q29,Q30,Q31,Q32,Q33,Q34,Q35,Q36,"
    "Q37,Q38,Q39,Q40,Q41,Q42,Q43,Q44,Q45,Q46,Q47,Q48,Q49,Q50,Q51,Q52,Q53,"
    "Q54,Q55,Q56,Q57,Q58,Q59,Q60,Q61,Q62,Q63,Q64,Q65,Q66,Q67,Q68,Q69,Q70,"
    "Q71,Q72,Q73,Q74,GEND";

// The fields in export column order: Q1 to Q74 by number, then GEND.
// clang-format off
inline constexpr std::array<Field, FIELD_COUNT> CSV_EXPORT_COLUMNS{
    Field::Q1,  Field::Q2,  Field::Q3,  Field::Q4,  Field::Q5,  Field::Q6,  Field::Q7,
    Field::Q8,  Field::Q9,  Field::Q10, Field::Q11, Field::Q12, Field::Q13, Field::Q14,
    Field::Q15, Field::Q16, Field::Q17, Field::Q18, Field::Q19, Field::Q20, Field::Q21,
    Field::Q22, Field::Q23, Field::Q24, Field::Q25, Field::Q26, Field::Q27, Field::Q28,
    Field::Q29, Field::Q30, Field::Q31, Field::Q32, Field::Q33, Field::Q34, Field::Q35,
    Field::Q36, Field::Q37, Field::Q38, Field::Q39, Field::Q40, Field::Q41, Field::Q42,
    Field::Q43, Field::Q44, Field::Q45, Field::Q46, Field::Q47, Field::Q48, Field::Q49,
    Field::Q50, Field::Q51, Field::Q52, Field::Q53, Field::Q54, Field::Q55, Field::Q56,
    Field::Q57, Field::Q58, Field::Q59, Field::Q60, Field::Q61, Field::Q62, Field::Q63,
    Field::Q64, Field::Q65, Field::Q66, Field::Q67, Field::Q68, Field::Q69, Field::Q70,
    Field::Q71, Field::Q72, Field::Q73, Field::Q74, Field::GEND,
};
// clang-format on

// Formats one record's line ("v1,v2,...,v75" and the line end) into `out`
// and returns its length.
std::size_t format_csv_record(const RespondentRecord& record,
                              std::array<char, CSV_EXPORT_LINE_MAX>& out);

// Appends one record's line to the open export file; false when the write
// fails.
bool write_csv_record(std::FILE* file, const RespondentRecord& record);

// A text as one RFC 4180 field: quoted, with doubled quotes, when it holds a
// comma, a double quote or a line break; as it is otherwise.
std::string csv_field(std::string_view text);

// Writes the header and slots 0 to record_count - 1 of the store to an open
// stream, each line ended with CSV_EXPORT_LINE_END; false when a write
// fails.
bool write_csv_export(std::FILE* file);

// Writes the header and slots 0 to record_count - 1 of the store. The old
// file is replaced only when every byte is written; on failure it is left
// intact and `status` says why. The store is never changed.
bool export_csv_file(const std::string& path, FileStatus* status = nullptr);

} // namespace quorbel
