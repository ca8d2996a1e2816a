// The records with their data dictionary (survey/dictionary.h) as an SPSS
// system file (".sav"), which PSPP, SPSS, R (haven) and pandas open with a
// double click or one call: the same variables, labels, missing values and
// computed district as the syntax file, in the file itself.
//
// Written through ReadStat (Debian's libreadstat-dev), the maintained
// library for the format. Only the Linux build has it: there is no ReadStat
// built for the Windows target, whose build leaves this module out and
// offers the syntax file instead.
//
// Owns no state.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "survey/dictionary.h"
#include "survey/record.h"

namespace quorbel {

inline constexpr const char* SAV_FILE_EXTENSION = ".sav";

// Writes `records` (their fields in the order of the CSV export's columns,
// then the computed variables) with dictionary `d`, whose columns must be
// the export's, to the open stream. False, with `error` saying why, when
// the dictionary breaks one of the packages' rules or ReadStat or the
// stream fails; the caller then abandons what was written.
bool write_sav(std::FILE* out, const DataDictionary& d, std::span<const RespondentRecord> records,
               std::string* error = nullptr);

} // namespace quorbel
