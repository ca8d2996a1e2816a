// The test trace: a text is quoted so that a line stays one line and a
// script can read it back as it was; lines are appended whole and are on
// disk the moment they are written; a trace file that cannot be had
// leaves the program running untraced.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/test_files.h"
#include "winsys/core.h"
#include "winsys/winsys.h"

namespace quorbel {
namespace {

// The trace goes to `path` for one test and ends with it, whatever the
// test asserted.
struct TraceTo {
    explicit TraceTo(const std::string& path) : opened(core::set_trace_file(path)) {}
    ~TraceTo() { core::set_trace_file(""); }
    TraceTo(const TraceTo&) = delete;
    TraceTo& operator=(const TraceTo&) = delete;
    bool opened;
};

TEST(Trace, TextsAreQuotedSoThatALineStaysOneLine) {
    struct Case {
        std::string_view text;
        const char* traced;
        const char* fault; // what a wrong answer would let through
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"Load complete"sv, R"("Load complete")", "a plain text changed"},
        {""sv, R"("")", "an empty text not written as one"},
        {R"(say "yes")"sv, R"("say \"yes\"")", "a quote ending the text early"},
        {R"(C:\data)"sv, R"("C:\\data")", "a backslash read back as an escape"},
        {"Load complete\n3 records\r\n"sv, R"("Load complete\n3 records\r\n")",
         "a line break splitting the line"},
        {"a\tb"sv, R"("a\tb")", "a tab taken for a word break"},
        {"\x01\x1f\x7f"sv, R"("\x01\x1f\x7f")", "control bytes written raw"},
        {"nul\0end"sv, R"("nul\x00end")", "a NUL byte ending the text"},
        {"Zürich – 5 %"sv, R"("Zürich – 5 %")", "UTF-8 letters escaped or cut"},
    };
    for (const Case& c : cases) EXPECT_EQ(ws_trace_text(c.text), c.traced) << c.fault;
}

TEST(Trace, LinesAreAppendedWholeAndAreOnDiskAtOnce) {
    test::TempDir dir;
    const std::string path = dir.path("trace.log");
    test::write_file(path, "laid-out 1024x768 at 0,0\n"); // an earlier run's
    {
        TraceTo trace(path);
        ASSERT_TRUE(trace.opened);
        EXPECT_TRUE(ws_tracing());
        ws_trace("frame 622x539");
        EXPECT_EQ(test::read_file(path), "laid-out 1024x768 at 0,0\nframe 622x539\n")
            << "an earlier run's lines replaced, or the new line not on disk while the "
               "program runs on";
        ws_trace("box-shown " + ws_trace_text("Info") + " " + ws_trace_text("a\nb"));
        EXPECT_EQ(test::read_file(path),
                  "laid-out 1024x768 at 0,0\nframe 622x539\nbox-shown \"Info\" \"a\\nb\"\n");
    }
    EXPECT_FALSE(ws_tracing()) << "the trace went on after it was ended";
    ws_trace("frame 1x1");
    EXPECT_EQ(test::split_lines(test::read_file(path)).size(), 3u)
        << "a line written with no trace on";
}

TEST(Trace, AFileThatCannotBeOpenedLeavesTheProgramUntraced) {
    test::TempDir dir;
    const std::string path = dir.path("no-such-folder/trace.log");
    testing::internal::CaptureStderr();
    {
        TraceTo trace(path);
        EXPECT_FALSE(trace.opened);
        EXPECT_FALSE(ws_tracing());
        ws_trace("frame 622x539");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("can't open the trace file " + path), std::string::npos)
        << "the refusal does not name the file: " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "not one line: " << said;
    EXPECT_FALSE(std::filesystem::exists(test::path_of_utf8(path)));
}

} // namespace
} // namespace quorbel
