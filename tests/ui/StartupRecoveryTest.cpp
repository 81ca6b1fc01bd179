// At start, an unfinished upgrade in a directory that refuses this user's
// writes is recovered by an elevated instance before Upgrade is offered; a
// No at the prompt (or an instance that cannot finish) keeps Upgrade off. A
// complete upgrade whose backups cannot go yet asks for nothing. The refusal
// comes from patched imports (CDeniedDirectory) and the elevated instance is
// a process of the test's (CShellRecorder): Wine has no UAC, and the suite
// runs as root.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <ostream>
#include <string>

#include "app/StartupRecovery.h"
#include "install/UpgradeJournalFormat.h"
#include "ui/DeniedDirectory.h"
#include "ui/ElevatedCommandLine.h"
#include "ui/ElevatedExitCode.h"
#include "ui/ShellRecorder.h"
#include "ui/UiTestSupport.h"

namespace {

struct StartCase {
    const char* name;
    bool bDenied;
    bool bComplete;  // the journal holds its completion mark
    DWORD dwError;   // of ShellExecuteExA
    DWORD dwExitCode;
    bool bUpgradeOffered;
    size_t nElevations;
};

std::ostream& operator<<(std::ostream& os, const StartCase& c) { return os << c.name; }

constexpr StartCase kStarts[] = {
    { "WritableRecoversHere", false, false, 0, 0, true, 0 },
    { "DeniedElevatedRecovers", true, false, 0, ELEVATED_EXIT_RECOVERED, true, 1 },
    { "DeniedElevatedCannotFinish", true, false, 0, ELEVATED_EXIT_NOT_RECOVERED, false, 1 },
    { "DeniedRefusedAtThePrompt", true, false, ERROR_CANCELLED, 0, false, 1 },
    { "DeniedCompleteAsksNothing", true, true, 0, 0, true, 0 },
};

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class StartupRecoveryTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartupRecoveryTest, FinishesTheLastUpdateBeforeUpgradeIsOffered)
{
    const StartCase& c = GetParam();
    const std::string dir = MakeScratchDirectory("Program Files Scrivel");
    WriteFile(dir + "\\new.txt", "made by the cut run");
    std::string journal = std::string(JOURNAL_HEADER) + FormatJournalRecord({ JOURNAL_NEW_FILE, 0, "new.txt" });
    if (c.bComplete)
        journal += FormatJournalRecord({ JOURNAL_COMPLETE, 0, "" });
    WriteFile(dir + "\\" + JOURNAL_FILE_NAME, journal);

    CShellRecorder shell;
    shell.NextElevated(c.dwError, c.dwExitCode);
    bool bOffered = false;
    if (c.bDenied) {
        CDeniedDirectory denied(dir);
        bOffered = RecoverAtStart(dir);
    } else {
        bOffered = RecoverAtStart(dir);
    }
    EXPECT_EQ(c.bUpgradeOffered, bOffered);
    ASSERT_EQ(c.nElevations, shell.Elevated().size());
    if (c.nElevations) {
        EXPECT_EQ("runas", shell.Elevated()[0].verb);
        CElevatedCommand command;
        std::string why;
        EXPECT_TRUE(ParseElevatedCommandLine(shell.Elevated()[0].parameters.c_str(), command, why)) << why;
        EXPECT_EQ(CElevatedTask::Recovery, command.task);
        EXPECT_EQ(dir, command.installDir);
    }
    if (!c.bDenied) {
        EXPECT_TRUE(IsDirectoryEmpty(dir)) << "rolled back here";
    }
    EXPECT_TRUE(shell.Opened().empty());
    RemoveScratchDirectory(dir);
}

INSTANTIATE_TEST_SUITE_P(Starts, StartupRecoveryTest, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

}  // namespace
