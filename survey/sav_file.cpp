/*
 * Turns a data dictionary and a span of records into an SPSS system file through ReadStat's
 * writer. The dictionary is checked first, then each variable is declared, and only then does
 * writing begin, row by row. The pointers collected while declaring are reused for every row, so
 * declaration order and insertion order must match: export columns first, computed variables
 * after. ReadStat hands its bytes to a callback that puts them on the caller's stream, and the
 * first failure ends the export with false.
 */
#include "survey/sav_file.h"

#include <readstat.h>

#include <memory>
#include <vector>

#include "survey/csv_export.h"

namespace quorbel {

namespace {

struct WriterFree {
    void operator()(readstat_writer_t* w) const { readstat_writer_free(w); }
};

// `context` is the stream given to readstat_begin_writing_sav. A short write returns -1, so that
// ReadStat reports an error instead of carrying on with a truncated file.
ssize_t write_bytes(const void* data, size_t length, void* context) {
    auto* out = static_cast<std::FILE*>(context);
    return std::fwrite(data, 1, length, out) == length ? static_cast<ssize_t>(length) : -1;
}

// The returned variable and its label set belong to the writer. Null means ReadStat refused the
// variable, which write_sav checks before any row is written.
readstat_variable_t* add_variable(readstat_writer_t* w, const DictionaryVariable& v) {
    readstat_label_set_t* labels = nullptr;
    if (!v.values.empty()) {
        labels = readstat_add_label_set(w, READSTAT_TYPE_DOUBLE, ("labels_" + v.name).c_str());
        for (const ValueLabel& l : v.values)
            readstat_label_double_value(labels, l.value, l.label.c_str());
    }
    readstat_variable_t* var = readstat_add_variable(w, v.name.c_str(), READSTAT_TYPE_DOUBLE, 0);
    if (var == nullptr) return nullptr;
    readstat_variable_set_label(var, v.label.c_str());
    // Whole numbers without decimals: 3 digits give "F3.0".
    readstat_variable_set_format(var, ("F" + std::to_string(v.digits) + ".0").c_str());
    readstat_variable_set_measure(var, v.measure == Measure::scale ? READSTAT_MEASURE_SCALE
                                                                   : READSTAT_MEASURE_NOMINAL);
    readstat_variable_set_alignment(var, READSTAT_ALIGNMENT_RIGHT);
    if (labels != nullptr) readstat_variable_set_label_set(var, labels);
    // Only the low end is tested before both are dereferenced, so the two ends must be set
    // together.
    if (v.missing_low)
        readstat_variable_add_missing_double_range(var, *v.missing_low, *v.missing_high);
    for (std::uint32_t m : v.missing) readstat_variable_add_missing_double_value(var, m);
    return var;
}

} // namespace

bool write_sav(std::FILE* out, const DataDictionary& d, std::span<const RespondentRecord> records,
               std::string* error) {
    const auto fail = [error](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
    if (auto problem = check_dictionary(d)) return fail(*problem);
    // Only the count is compared here; the row loop pairs columns with fields by position.
    if (d.columns.size() != CSV_EXPORT_COLUMNS.size())
        return fail("the dictionary does not describe the export's columns");

    const std::unique_ptr<readstat_writer_t, WriterFree> writer(readstat_writer_init());
    if (!writer) return fail("ReadStat has no memory for the writer");
    readstat_writer_t* w = writer.get();
    readstat_set_data_writer(w, write_bytes);
    readstat_writer_set_file_label(w, "Survey records with their labels");
    // Compressed as SPSS writes its own files by default.
    readstat_writer_set_compression(w, READSTAT_COMPRESS_ROWS);

    std::vector<readstat_variable_t*> variables;
    for (const DictionaryVariable& v : d.columns) variables.push_back(add_variable(w, v));
    for (const RecodedVariable& r : d.computed) variables.push_back(add_variable(w, r.variable));
    for (std::size_t i = 0; i < variables.size(); ++i) {
        if (variables[i] == nullptr) return fail("ReadStat refused a variable");
    }

    const auto check = [&fail](readstat_error_t e) {
        return e == READSTAT_OK ? true
                                : fail(std::string("ReadStat: ") + readstat_error_message(e));
    };
    // The row count is declared up front, so exactly that many rows must follow.
    if (!check(readstat_begin_writing_sav(w, out, static_cast<long>(records.size())))) return false;
    for (const RespondentRecord& record : records) {
        if (!check(readstat_begin_row(w))) return false;
        std::size_t k = 0;
        for (Field f : CSV_EXPORT_COLUMNS) {
            if (!check(readstat_insert_double_value(w, variables[k++], read_field(record, f))))
                return false;
        }
        for (const RecodedVariable& r : d.computed) {
            // `source` indexes the export's columns, so a computed value is derived from the
            // record's raw field.
            const std::uint32_t source = read_field(record, CSV_EXPORT_COLUMNS[r.source]);
            if (!check(readstat_insert_double_value(w, variables[k++], recoded_value(r, source))))
                return false;
        }
        if (!check(readstat_end_row(w))) return false;
    }
    // Finishing can fail too, so its result decides the outcome. The stream is left open for the
    // caller.
    return check(readstat_end_writing(w));
}

} // namespace quorbel
