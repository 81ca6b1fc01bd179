// The updater's log file: what a run writes, and how the file stays small.
#include <gtest/gtest.h>

#include <string>

#include "update/UpdateLog.h"
#include "zip/ZipTestSupport.h"

namespace {

// Points the updater's log at a file in a scratch directory, drives the logging calls and reads
// the file back to check its text. The log path is state shared by all logging calls, so SetUp
// sets it before each test and TearDown replaces it, or later tests would inherit this one.
class UpdateLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = ScratchDirectory() + "\\ScrivelInstaller.log";
        SetUpdateLogPath(m_path);
    }
    void TearDown() override { SetUpdateLogPath(std::string()); }

    std::string m_path;
};

TEST_F(UpdateLogTest, RunHeaderStepsAndErrorsAreAppended)
{
    WriteWholeFile(m_path, "an earlier run\r\n");
    UpdateLogStartRun("C:\\Program Files\\Scrivel", "http://updates.example/scrivel.zip");
    {
        CLoggedStep step("downloading");
        step.Done(false);
    }
    {
        // Leaves scope without Done, so the destructor has to write the "broken off after" line.
        CLoggedStep broken("extracting");
    }
    UpdateLogError("item \"a.txt\": create the file failed", ERROR_SHARING_VIOLATION);

    const std::string log = ReadWholeFile(m_path);
    // Position 0 shows that the new run was appended and did not truncate the file.
    EXPECT_EQ(0u, log.find("an earlier run\r\n")) << log;
    for (const char* psz : { "==== ScrivelInstaller 1.0.0.1", "install directory: C:\\Program Files\\Scrivel",
                             "package URL: http://updates.example/scrivel.zip", "downloading ...",
                             "downloading: FAILED in ", "extracting: broken off after ",
                             "item \"a.txt\": create the file failed: Win32 error 32: " })
        EXPECT_NE(std::string::npos, log.find(psz)) << psz << "\n" << log;
}

TEST_F(UpdateLogTest, MovesToOldPastOneMebibyte)
{
    // Ten bytes short of the limit, so the 33-character message below cannot fit and forces the
    // move.
    WriteWholeFile(m_path, std::string(UPDATE_LOG_MAX_SIZE - 10, 'x'));
    WriteWholeFile(m_path + ".old", "the run before last");
    UpdateLog("a line that does not fit any more");

    // The size shows that the full log replaced the earlier .old file.
    EXPECT_EQ(UPDATE_LOG_MAX_SIZE - 10, ReadWholeFile(m_path + ".old").size());
    const std::string log = ReadWholeFile(m_path);
    EXPECT_LT(log.size(), 200u);
    EXPECT_NE(std::string::npos, log.find("a line that does not fit any more"));
}

TEST_F(UpdateLogTest, LogThatCannotBeWrittenIsSkipped)
{
    SetUpdateLogPath(m_path + "\\no such folder\\ScrivelInstaller.log");
    UpdateLog("nowhere to go");  // no crash, nothing thrown
    EXPECT_FALSE(PathExists(m_path));
}

}  // namespace
