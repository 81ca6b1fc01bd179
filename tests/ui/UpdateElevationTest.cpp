// "Upgrade" over an install directory that refuses this user's writes (a
// per-machine install): the work goes to an elevated instance, and this one
// does as the user what that instance's end asks for. The refusal comes from
// patched imports (CDeniedDirectory), the elevated instance is a process of
// the test's (CShellRecorder), since Wine has no UAC and the suite runs as
// root. Over a directory that the user can write, nothing of this happens.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui/DeniedDirectory.h"
#include "ui/ElevatedCommandLine.h"
#include "ui/ElevatedExitCode.h"
#include "ui/ShellRecorder.h"
#include "ui/TestUpdateDlg.h"
#include "ui/UiTestSupport.h"
#include "ui/resource.h"

namespace {

const char kManual[] = "\\Scrivel Documentation\\scrivel.html";

struct EndCase {
    const char* name;
    DWORD dwError;     // of ShellExecuteExA: ERROR_CANCELLED is the user's No
    DWORD dwExitCode;  // of the elevated instance
    bool bOpenManual;
    const char* status;  // left on the status line when the dialog stays open
    bool bReturnsToScrivel;
};

std::ostream& operator<<(std::ostream& os, const EndCase& c) { return os << c.name; }

constexpr EndCase kEnds[] = {
    { "Installed", 0, ELEVATED_EXIT_INSTALLED, true, "", true },
    { "InstalledWithoutManual", 0, ELEVATED_EXIT_INSTALLED, false, "", true },
    { "Stopped", 0, ELEVATED_EXIT_STOPPED, true, "", true },
    { "NotRetrieved", 0, ELEVATED_EXIT_NOT_RETRIEVED, true, "ZIP file could not be retrieved", false },
    { "NotUnzipped", 0, ELEVATED_EXIT_NOT_UNZIPPED, true, "ZIP file could not be unzipped", false },
    { "EndedWithoutReport", 0, 3, true, "ZIP file could not be retrieved", false },
    { "RefusedAtThePrompt", ERROR_CANCELLED, 0, true, "ZIP file could not be retrieved", false },
};

// What the first instance saw and did for one click on Upgrade.
struct ClickResult {
    std::string status;
    bool bVisible = false;
    bool bUpgradeEnabled = false;
    INT_PTR nEnd = 0;
};

// The download and the extraction must never run in this instance here.
class CFirstInstanceDlg : public CTestDlg {
public:
    int nWorkSteps = 0;

protected:
    bool DownloadPackage() override { ++nWorkSteps; return false; }
    bool ExtractPackage() override { ++nWorkSteps; return false; }
};

class UpdateElevationTest : public ::testing::TestWithParam<EndCase> {
protected:
    void SetUp() override { m_dir = MakeScratchDirectory("per machine %TEMP% dir"); }
    void TearDown() override { RemoveScratchDirectory(m_dir); }

    // Clicks Upgrade nClicks times in the dialog over the denied directory.
    std::vector<ClickResult> Run(CFirstInstanceDlg& dlg, int nClicks, bool bManual)
    {
        std::vector<ClickResult> results;
        CKeepCurrentDirectory cwd;
        CDeniedDirectory denied(m_dir);
        dlg.onShown = [&](CTestDlg& d) {
            d.BrowseCtrl().SetPath(m_dir.c_str());
            ::SendMessageA(::GetDlgItem(d.m_hWnd, IDC_OPEN_MANUAL), BM_SETCHECK, bManual ? BST_CHECKED : BST_UNCHECKED, 0);
            for (int i = 0; i < nClicks && ::IsWindow(d.m_hWnd); ++i) {
                ClickResult r;
                ::SendMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(d.m_hWnd, IDOK)));
                r.status = WindowText(::GetDlgItem(d.m_hWnd, IDC_STATUS));
                r.bVisible = ::IsWindowVisible(d.m_hWnd) != FALSE;
                r.bUpgradeEnabled = ::IsWindowEnabled(::GetDlgItem(d.m_hWnd, IDOK)) != FALSE;
                results.push_back(r);
            }
        };
        const INT_PTR nEnd = dlg.Run();
        for (ClickResult& r : results)
            r.nEnd = nEnd;
        return results;
    }

    std::string m_dir;
};

TEST_P(UpdateElevationTest, TheFirstInstanceActsOnTheElevatedEnd)
{
    const EndCase& c = GetParam();
    CShellRecorder shell;
    shell.NextElevated(c.dwError, c.dwExitCode);
    CFirstInstanceDlg dlg;
    const std::vector<ClickResult> results = Run(dlg, 1, c.bOpenManual);
    ASSERT_EQ(1u, results.size());

    // The elevated instance: this program again, with the "runas" verb, the
    // directory and the manual's state, and nothing else.
    ASSERT_EQ(1u, shell.Elevated().size());
    const CShellRun& run = shell.Elevated()[0];
    EXPECT_EQ("runas", run.verb);
    char self[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    EXPECT_EQ(self, run.file);
    CElevatedCommand command;
    std::string why;
    EXPECT_TRUE(ParseElevatedCommandLine(run.parameters.c_str(), command, why)) << run.parameters << ": " << why;
    EXPECT_EQ(CElevatedTask::Upgrade, command.task);
    EXPECT_EQ(m_dir, command.installDir);
    EXPECT_EQ(c.bOpenManual, command.bOpenManual);
    EXPECT_EQ(0, dlg.nWorkSteps) << "this instance downloads and extracts nothing";

    std::vector<std::string> expectedStarts;
    if (c.bReturnsToScrivel) {
        expectedStarts.push_back("scrivel.exe");
        if (c.bOpenManual)
            expectedStarts.push_back(m_dir + kManual);
    }
    std::vector<std::string> starts;
    for (const CShellRun& opened : shell.Opened()) {
        EXPECT_EQ("open", opened.verb);
        starts.push_back(opened.file);
    }
    EXPECT_EQ(expectedStarts, starts);
    if (c.bReturnsToScrivel) {
        EXPECT_EQ(IDCANCEL, results[0].nEnd);
    } else {
        EXPECT_EQ(c.status, results[0].status);
        EXPECT_TRUE(results[0].bVisible) << "the dialog stays open, shown again";
        EXPECT_TRUE(results[0].bUpgradeEnabled);
    }
    EXPECT_TRUE(IsDirectoryEmpty(m_dir)) << "no probe left behind";
}

INSTANTIATE_TEST_SUITE_P(Ends, UpdateElevationTest, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// After a No at the prompt, the next click asks again.
TEST_F(UpdateElevationTest, ASecondClickAfterNoAsksAgain)
{
    CShellRecorder shell;
    shell.NextElevated(ERROR_CANCELLED, 0);
    CFirstInstanceDlg dlg;
    const std::vector<ClickResult> results = Run(dlg, 2, false);
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(2u, shell.Elevated().size());
    EXPECT_EQ("ZIP file could not be retrieved", results[1].status);
    EXPECT_TRUE(shell.Opened().empty());
}

// While the elevated instance runs, the first one is hidden, Upgrade and the
// path field are off, and its message loop goes on: a timer of the test fires
// from inside the wait, and only then lets the elevated process end.
struct WaitSeen {
    HWND hDlg = nullptr;
    CShellRecorder* pShell = nullptr;
    bool bFired = false;
    bool bVisible = true;
    bool bUpgradeEnabled = true;
    bool bPathEnabled = true;
};
WaitSeen g_wait;

void CALLBACK LookWhileWaiting(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    g_wait.bFired = true;
    g_wait.bVisible = ::IsWindowVisible(g_wait.hDlg) != FALSE;
    g_wait.bUpgradeEnabled = ::IsWindowEnabled(::GetDlgItem(g_wait.hDlg, IDOK)) != FALSE;
    g_wait.bPathEnabled = ::IsWindowEnabled(::GetDlgItem(g_wait.hDlg, IDC_INSTALL_DIR)) != FALSE;
    g_wait.pShell->ReleaseElevated();
}

TEST_F(UpdateElevationTest, WaitsHiddenWithItsMessageLoopAlive)
{
    CShellRecorder shell;
    shell.NextElevated(0, ELEVATED_EXIT_NOT_UNZIPPED);
    shell.HoldElevated();
    g_wait = WaitSeen();
    g_wait.pShell = &shell;
    CFirstInstanceDlg dlg;
    {
        CKeepCurrentDirectory cwd;
        CDeniedDirectory denied(m_dir);
        dlg.onShown = [&](CTestDlg& d) {
            d.BrowseCtrl().SetPath(m_dir.c_str());
            g_wait.hDlg = d.m_hWnd;
            ::SetTimer(nullptr, 0, 10, &LookWhileWaiting);  // taken only once the wait pumps messages
            ::SendMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(d.m_hWnd, IDOK)));
            EXPECT_TRUE(::IsWindowVisible(d.m_hWnd)) << "shown again with the failure";
        };
        dlg.Run();
    }
    EXPECT_TRUE(g_wait.bFired);
    EXPECT_FALSE(g_wait.bVisible);
    EXPECT_FALSE(g_wait.bUpgradeEnabled);
    EXPECT_FALSE(g_wait.bPathEnabled);
}

// A directory that the user can write: no prompt, the work runs here, and
// the probe has left nothing behind.
TEST(UpdateWritableDirectory, AsksForNothing)
{
    const std::string dir = MakeScratchDirectory("writable dir");
    CShellRecorder shell;
    CFirstInstanceDlg dlg;
    CKeepCurrentDirectory cwd;
    std::string status;
    dlg.onShown = [&](CTestDlg& d) {
        d.BrowseCtrl().SetPath(dir.c_str());
        ::SendMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d.m_hWnd, IDOK)));
        status = WindowText(::GetDlgItem(d.m_hWnd, IDC_STATUS));
    };
    dlg.Run();
    EXPECT_TRUE(shell.Elevated().empty());
    EXPECT_EQ(1, dlg.nWorkSteps) << "the download ran here";
    EXPECT_EQ("ZIP file could not be retrieved", status);
    EXPECT_TRUE(IsDirectoryEmpty(dir));
    RemoveScratchDirectory(dir);
}

}  // namespace
