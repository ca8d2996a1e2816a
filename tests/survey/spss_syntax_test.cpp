// The syntax file for PSPP and SPSS: quoting and cutting texts, the layout
// both programs' syntax modes read, the CSV's path, the export of the CSV
// with its syntax (and system file) landing together, and labels with
// apostrophes and letters outside ASCII read back by PSPP itself.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "survey/csv_export.h"
#include "survey/dictionary.h"
#include "survey/spss_syntax.h"
#include "survey/store.h"
#include "tests/support/test_files.h"
#ifdef QUORBEL_HAVE_SAV
#include "survey/sav_file.h"
#endif

namespace quorbel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::split_lines;
using test::TempDir;
using test::write_file;

// The text a quoted piece stands for, or a failure when it is no quoted
// text of the syntax (unquoted, a lone apostrophe inside).
std::string unquote(const std::string& piece) {
    EXPECT_GE(piece.size(), 2u);
    EXPECT_EQ(piece.front(), '\'');
    EXPECT_EQ(piece.back(), '\'');
    std::string out;
    for (std::size_t i = 1; i + 1 < piece.size(); ++i) {
        if (piece[i] == '\'') {
            EXPECT_EQ(piece[i + 1], '\'') << "a lone apostrophe in " << piece;
            ++i;
        }
        out += piece[i];
    }
    return out;
}

// Whether `text` starts and ends on whole UTF-8 characters.
bool whole_characters(const std::string& text) {
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    if (!text.empty() && continuation(text.front())) return false;
    std::size_t n = 0; // continuation bytes the last lead byte still needs
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (continuation(c)) {
            if (n == 0) return false;
            --n;
        } else {
            n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        }
    }
    return n == 0;
}

TEST(SyntaxQuoting, PiecesFitTheirRoomAndGiveTheTextBack) {
    const std::string long_text =
        "Q35: On average, about how many dollars do you spend each time you buy Brenmoor "
        "Lottery scratch off tickets?";
    const struct {
        std::string text;
        std::size_t first_room, room;
        std::size_t pieces; // 0: any number
        const char* what;
    } cases[] = {
        {"", 10, 10, 1, "an empty text is one pair of quotes"},
        {"Yes", 5, 10, 1, "a text that just fits"},
        {"Yes", 4, 10, 2, "one byte short: a second piece"},
        {"Don't know", 13, 20, 1, "an apostrophe doubled, counted twice"},
        {"Don't know", 12, 20, 2, "one byte short of the doubled apostrophe"},
        {"''''", 4, 4, 4, "apostrophes only: never a pair cut"},
        {long_text, 40, 70, 0, "cut after spaces"},
        {"Ñandú Zoë façade naïve Ñandú Zoë façade naïve", 7, 9, 0, "letters of two bytes"},
        {"日本語のラベル", 5, 7, 0, "letters of three bytes"},
        {"Yes", 0, 10, 1, "no room on the first line: the first piece goes on its own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> pieces = quoted_pieces(c.text, c.first_room, c.room);
        if (c.pieces != 0) {
            EXPECT_EQ(pieces.size(), c.pieces);
        }
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::size_t room = i == 0 && c.first_room >= 3 ? c.first_room : c.room;
            EXPECT_LE(pieces[i].size(), std::max<std::size_t>(room, 4)) << pieces[i];
            const std::string inner = unquote(pieces[i]);
            EXPECT_TRUE(whole_characters(inner)) << pieces[i];
            if (!c.text.empty()) {
                EXPECT_FALSE(inner.empty()) << "an empty piece";
            }
            joined += inner;
        }
        EXPECT_EQ(joined, c.text);
    }
    // Cut after a space: no piece of the long text starts or ends inside a word.
    const auto pieces = quoted_pieces(long_text, 40, 70);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        EXPECT_EQ(unquote(pieces[i]).back(), ' ') << pieces[i];
}

class Syntax : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(&record_store, 0, sizeof record_store);
        record_store.record_count = 3;
        const std::uint32_t counties[] = {1, 0, 300};
        for (std::size_t i = 0; i < 3; ++i) {
            store_field(record_store.records[i], Field::Q67, counties[i]);
            store_field(record_store.records[i], Field::Q1, static_cast<std::uint32_t>(i + 1));
            store_field(record_store.records[i], Field::GEND, i == 2 ? 7u : 2u);
        }
    }
    TempDir dir;
};

// The layout both syntax modes read: commands from the first column, each
// ended by a period at the end of its last line, continuation lines
// indented, no blank line, no line longer than the limit.
TEST_F(Syntax, EveryLineKeepsToBothSyntaxModes) {
    const std::string csv = "/data/O'Brien's folder/" + std::string(120, 'n') + "/Müller.csv";
    const auto text = spss_syntax(export_dictionary(), csv);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->rfind("\xEF\xBB\xBF* Encoding: UTF-8.\n", 0), 0u) << "UTF-8, said twice";
    const std::vector<std::string> lines = split_lines(text->substr(3));
    bool command_open = false;
    std::string file_value;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + l);
        EXPECT_LE(l.size(), SYNTAX_LINE_MAX);
        ASSERT_FALSE(l.empty()) << "a blank line ends a command in interactive mode";
        const bool indented = l[0] == ' ';
        EXPECT_EQ(indented, command_open) << "a new command only after a period";
        command_open = l.back() != '.';
        if (l.rfind("  /FILE=", 0) == 0) {
            file_value = unquote(l.substr(8));
            for (std::size_t k = i + 1; lines[k].rfind("    + ", 0) == 0; ++k)
                file_value += unquote(lines[k].substr(6));
        }
    }
    EXPECT_FALSE(command_open) << "the last command is ended";
    EXPECT_EQ(file_value, csv) << "the path comes back whole from its pieces";
}

// The no-answer codes that the missing values cannot hold are named in a
// comment, variables that share them together; a dictionary without any
// has no such comment.
TEST_F(Syntax, CommentsNameTheNoAnswerCodesLeftUnmarked) {
    DataDictionary d = export_dictionary();
    d.columns.resize(3);
    d.computed.clear();
    d.columns[0].unmarked = {{3, 7}};
    d.columns[1].unmarked = {{3, 7}};
    d.columns[2].unmarked = {{5, 5}, {10, 12}};
    const auto text = spss_syntax(d, "/data/survey.csv");
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("\n* Q1 Q2: 3 THRU 7.\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("\n* Q3: 5, 10 THRU 12.\n"), std::string::npos) << *text;
    EXPECT_LT(text->find("count them as answers."), text->find("* Q1 Q2:"));
    for (DictionaryVariable& v : d.columns) v.unmarked.clear();
    EXPECT_EQ(spss_syntax(d, "/data/survey.csv")->find("count them as answers"), std::string::npos);
}

// The CSV and its syntax (and the system file) land together or not at all,
// and two names for one file are refused before anything is written.
TEST_F(Syntax, ExportWithLabelsWritesAllFilesOrNone) {
    const std::string csv = dir.path("survey.csv");
    const std::string sps = syntax_path_beside(csv);
    EXPECT_EQ(export_with_labels(csv, sps), std::nullopt);
    EXPECT_EQ(read_file(csv).rfind(CSV_EXPORT_HEADER, 0), 0u);
    const std::string syntax = read_file(sps);
    EXPECT_NE(syntax.find("/FILE='" + os_resolve_path(csv) + "'"), std::string::npos)
        << "the CSV named by its absolute path";

    // The syntax's target cannot be replaced: the CSV stays as it was.
    write_file(csv, "old data");
    fs::create_directory(dir.path("taken.sps"));
    auto error = export_with_labels(csv, dir.path("taken.sps"));
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(dir.path("taken.sps")), std::string::npos) << *error;
    EXPECT_EQ(read_file(csv), "old data");

    // A further file whose writer fails keeps both back.
    const FileToWrite failing[] = {{dir.path("x.sav"), [](std::FILE*) { return false; }}};
    EXPECT_TRUE(export_with_labels(csv, sps, failing).has_value());
    EXPECT_EQ(read_file(csv), "old data");
    EXPECT_EQ(read_file(sps), syntax);

    error = export_with_labels(csv, dir.path("./survey.csv"));
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("name the same file"), std::string::npos) << *error;
    EXPECT_EQ(read_file(csv), "old data");
}

TEST(SyntaxPath, BesideTheCsvFile) {
    const struct {
        const char* csv;
        const char* sps;
    } cases[] = {
        {"survey.csv", "survey.sps"}, {"/a/b/Survey.CSV", "/a/b/Survey.sps"},
        {"survey", "survey.sps"},     {"survey.csv.bak", "survey.csv.bak.sps"},
        {".csv", ".csv.sps"},         {"/x.csv/y", "/x.csv/y.sps"},
    };
    for (const auto& c : cases) EXPECT_EQ(syntax_path_beside(c.csv), c.sps) << c.csv;
}

#ifdef QUORBEL_PSPP
// PSPP reads labels with apostrophes, double quotes and letters outside
// ASCII, at the length limits, from the syntax file and from the system
// file, exactly as they were given.
TEST_F(Syntax, PsppReadsLabelsWithQuotesAndLettersOutsideAscii) {
    DataDictionary d = export_dictionary();
    // A 255-byte label whose two-byte letters straddle every place a cut
    // of the line could fall.
    std::string longest = "Q1: O'Brien's “quoted” ";
    while (longest.size() + 2 <= VARIABLE_LABEL_MAX) longest += "é";
    longest += std::string(VARIABLE_LABEL_MAX - longest.size(), '\'');
    ASSERT_EQ(longest.size(), VARIABLE_LABEL_MAX);
    d.columns[0].label = longest;
    d.columns[0].values[1].label = "Yes, it's ''quoted'' — Zoë";
    d.columns[0].values[2].label = std::string(VALUE_LABEL_MAX / 2, 'n') + std::string(30, '\'');
    d.columns[74].label = "Género / 性別";
    d.computed[0].variable.values[1].label = "Ñandú's \"district\"";
    ASSERT_EQ(check_dictionary(d), std::nullopt);

    const std::string csv = dir.path("data.csv");
    FileStatus status;
    ASSERT_TRUE(export_csv_file(csv, &status));
    const auto syntax = spss_syntax(d, os_resolve_path(csv));
    ASSERT_TRUE(syntax.has_value());
    write_file(dir.path("labels.sps"), *syntax);
    std::string check = "SET TNUMBERS=VALUES.\nDISPLAY DICTIONARY.\n";
#ifdef QUORBEL_HAVE_SAV
    std::string sav_error;
    ASSERT_EQ(write_file_atomically(dir.path("labels.sav"),
                                    [&](std::FILE* f) {
                                        return write_sav(f, d,
                                                         std::span(record_store.records,
                                                                   record_store.record_count),
                                                         &sav_error);
                                    })
                  .error,
              FileError::none)
        << sav_error;
    check += "GET FILE='" + dir.path("labels.sav") + "'.\nDISPLAY DICTIONARY.\n";
#endif
    write_file(dir.path("check.sps"), check);
    const auto r = test::run_command(test::shell_quote(QUORBEL_PSPP) + " -O format=csv -o " +
                                     test::shell_quote(dir.path("out.csv")) + " " +
                                     test::shell_quote(dir.path("labels.sps")) + " " +
                                     test::shell_quote(dir.path("check.sps")));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string out = read_file(dir.path("out.csv"));
    EXPECT_EQ(out.find("error"), std::string::npos) << out.substr(0, 2000);
    EXPECT_EQ(out.find("warning"), std::string::npos) << out.substr(0, 2000);
    // Each label as PSPP prints it in its CSV output: quoted, with its
    // double quotes doubled, when it holds a comma or a double quote.
    const auto csv_cell = [](const std::string& text) {
        if (text.find_first_of(",\"") == std::string::npos) return text;
        std::string q = "\"";
        for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + "\"";
    };
    // The output of each reading, the syntax's and the system file's.
    std::vector<std::string> readings;
    for (std::size_t at = out.find("Table: Variables"); at != std::string::npos;) {
        const std::size_t next = out.find("Table: Variables", at + 1);
        readings.push_back(out.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
#ifdef QUORBEL_HAVE_SAV
    ASSERT_EQ(readings.size(), 2u);
#else
    ASSERT_EQ(readings.size(), 1u);
#endif
    for (std::size_t k = 0; k < readings.size(); ++k) {
        SCOPED_TRACE(k == 0 ? "the syntax file" : "the system file");
        const std::string& reading = readings[k];
        EXPECT_NE(reading.find("\nQ1,1," + csv_cell(longest) + ",Nominal,"), std::string::npos);
        EXPECT_NE(reading.find("\nGEND,75," + d.columns[74].label + ",Nominal,"),
                  std::string::npos);
        for (const std::string& value_label :
             {"1," + csv_cell(d.columns[0].values[1].label), "2," + d.columns[0].values[2].label,
              "1," + csv_cell(d.computed[0].variable.values[1].label)})
            EXPECT_NE(reading.find("," + value_label + "\n"), std::string::npos) << value_label;
    }
}
#endif

} // namespace
} // namespace quorbel
