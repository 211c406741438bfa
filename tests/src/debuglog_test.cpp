/*
 * Checks that the debug log appends each text or number as a line of its own to qfdebug.txt and
 * echoes it to standard error, and that one special text empties the file instead.
 */
#include "debuglog.h"
#include "testutil.h"

#include <gtest/gtest.h>

using qf_test::read_file;

TEST(DebugLog, ClearEmptiesTheLogAndLinesAreAppended) {
    qf_test::TempDir dir;
    qf_test::write_file("qfdebug.txt", "old run\n");
    qfdebug("-CLEAR-");
    EXPECT_EQ(read_file("qfdebug.txt"), "");
    // An empty text still writes its line end, so it leaves a blank line.
    qfdebug("");
    qfdebug("Starting Quillfront...");
    EXPECT_EQ(read_file("qfdebug.txt"), "\nStarting Quillfront...\n");
}

TEST(DebugLog, NumbersInDecimalAndFixedSixDecimals) {
    qf_test::TempDir dir;
    qfdebug("-CLEAR-");
    qfdebug(7);
    qfdebug(-12);
    // Floats and doubles keep six decimals even when whole, which tells 7.0 from the integer 7.
    qfdebug(7.0f);
    qfdebug(0.5);
    EXPECT_EQ(read_file("qfdebug.txt"), "7\n-12\n7.000000\n0.500000\n");
}

TEST(DebugLog, LinesGoToStandardErrorButClearDoesNot) {
    qf_test::TempDir dir;
    testing::internal::CaptureStderr();
    qfdebug("-CLEAR-");
    qfdebug("one line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "one line\n");
}

TEST(DebugLog, UnopenableLogStillEchoes) {
    qf_test::TempDir dir;
    // A directory in the log's place can't be opened as a file.
    ASSERT_EQ(system("mkdir qfdebug.txt"), 0);
    testing::internal::CaptureStderr();
    qfdebug("kept on stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kept on stderr\n");
}
