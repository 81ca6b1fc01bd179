// The progress text's K/M rule at its boundaries, and the skipping of unchanged texts.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/update/DownloadTestSupport.h"
#include "update/DownloadProgress.h"

namespace {

struct ProgressCase {
    DWORD bytes;
    const char* text;
};

// GoogleTest prints the parameter through this operator, so a failure names the byte count instead
// of dumping the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const ProgressCase& c) { return os << c.bytes << " bytes"; }

// Counts are rounded down, and KB stays in use through 1024: 1049599 / 1024 gives 1024, while
// 1049600 / 1024 gives 1025 and so shows as 1MB. The last row is the largest DWORD.
constexpr ProgressCase PROGRESS_CASES[] = {
    { 0, "unzipping scrivel.zip (0KB) into chosen directory..." },
    { 1023, "unzipping scrivel.zip (0KB) into chosen directory..." },
    { 1024, "unzipping scrivel.zip (1KB) into chosen directory..." },
    { 1048576, "unzipping scrivel.zip (1024KB) into chosen directory..." },
    { 1049599, "unzipping scrivel.zip (1024KB) into chosen directory..." },
    { 1049600, "unzipping scrivel.zip (1MB) into chosen directory..." },
    { 2097151, "unzipping scrivel.zip (1MB) into chosen directory..." },
    { 2097152, "unzipping scrivel.zip (2MB) into chosen directory..." },
    { 0xFFFFFFFFu, "unzipping scrivel.zip (4095MB) into chosen directory..." },
};

class DownloadProgressText : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(DownloadProgressText, FollowsTheKiBAndMiBRule)
{
    EXPECT_STREQ(GetParam().text, FormatDownloadProgress(GetParam().bytes));
}

// Without a name generator the cases are numbered in table order, so inserting a row renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Boundaries, DownloadProgressText, ::testing::ValuesIn(PROGRESS_CASES));

TEST(DownloadProgress, SetsATextOnlyWhenItChanges)
{
    scrivel_test::StatusLineWindow window;
    // Holds a pointer into window, which is declared first and so outlives it.
    CDownloadProgress progress(&window.status);
    // Eight counts give four texts: 0, 512 and 1023 share 0KB, 1048576 and 1049599 share 1024KB,
    // and the last two share 1MB.
    for (DWORD bytes : { 0u, 512u, 1023u, 1024u, 1048576u, 1049599u, 1049600u, 2097151u })
        progress.Show(bytes);
    EXPECT_EQ((std::vector<std::string>{
                  "unzipping scrivel.zip (0KB) into chosen directory...",
                  "unzipping scrivel.zip (1KB) into chosen directory...",
                  "unzipping scrivel.zip (1024KB) into chosen directory...",
                  "unzipping scrivel.zip (1MB) into chosen directory...",
              }),
              window.status.texts);
}

}  // namespace
