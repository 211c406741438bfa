/*
 * Checks the two outputs of LogWriter, a log file and an echo to stdout, each switched on
 * separately and each ending with a closing note at its 4096-entry limit. The tests write entries,
 * then split the file or the captured stdout into lines and compare counts and positions.
 */
#include "libvnx/mosuro/lowlevel/LogWriter.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <regex>

using libvnx::LogWriter;

namespace {

// Splits only at newlines, so zero bytes stay in a line; a final newline adds no empty element.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(LogWriter, WritersAreNumberedAndWriteOnlyWhenEnabled) {
    qf_test::TempDir dir;
    LogWriter first, second;
    // Numbered in the order made, across the process.
    const int n = std::stoi(first.getLogName().substr(10));
    EXPECT_EQ(first.getLogName(), "mosuro_log" + std::to_string(n) + ".txt");
    EXPECT_EQ(second.getLogName(), "mosuro_log" + std::to_string(n + 1) + ".txt");
    first.writeLog("counted but not written");
    EXPECT_EQ(first.getNumEntries(), 1u);
    EXPECT_EQ(qf_test::read_file(first.getLogName()), "");

    second.enableLogging();
    second.enableLogging(); // once only: no second header
    // The explicit length 9 keeps the zero byte, where a plain C string would end after "with".
    second.writeLog(std::string("with\0zero", 9));
    auto l = lines(qf_test::read_file(second.getLogName()));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], "Mosuro log " + std::to_string(n + 1));
    // Seconds, a dot, milliseconds without leading zeros.
    EXPECT_TRUE(std::regex_match(l[1].substr(0, l[1].find(':') + 2),
                                 std::regex(R"([0-9]+\.(0|[1-9][0-9]{0,2}): )")))
        << l[1];
    EXPECT_EQ(l[1].substr(l[1].find(": ") + 2), std::string("with\0zero", 9));
}

TEST(LogWriter, FileStopsAtTheEntryLimit) {
    qf_test::TempDir dir;
    LogWriter w;
    w.enableLogging();
    // Starts at 2 because the header line counts as entry 1, so line index k holds entry k + 1.
    for (int i = 2; i <= 4100; ++i) w.writeLog("entry " + std::to_string(i));
    auto l = lines(qf_test::read_file(w.getLogName()));
    ASSERT_EQ(l.size(), 4097u); // header, 4095 entries, the closing note
    EXPECT_NE(l[4095].find(": entry 4096"), std::string::npos);
    EXPECT_EQ(l[4096], "Max number of log entries written. Further errors will be ignored.");
    // The count stays at the limit although the loop goes on to 4100.
    EXPECT_EQ(w.getNumEntries(), 4096u);
}

TEST(LogWriter, EchoStopsAtTheEntryLimit) {
    LogWriter w;
    w.displayLogEvents();
    testing::internal::CaptureStdout();
    // The echo has no header, so numbering starts at 1 and e4096 is the last one shown.
    for (int i = 1; i <= 4100; ++i) w.writeLog("e" + std::to_string(i));
    std::string out = testing::internal::GetCapturedStdout();
    auto l = lines(out);
    ASSERT_EQ(l.size(), 4097u);
    EXPECT_EQ(l[4095], "e4096");
    EXPECT_EQ(l[4096], "Max number of log entries displayed. Further errors will be ignored.");
}

} // namespace
