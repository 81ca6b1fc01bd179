// The elevated instance: given the directory and the manual's state, it runs
// the upgrade as soon as it shows, ends with the code of that end, and never
// starts scrivel.exe or the manual (they would run with an administrator's
// rights). And a dialog whose last update is still unfinished.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "ui/ElevatedExitCode.h"
#include "ui/ShellRecorder.h"
#include "ui/TestUpdateDlg.h"
#include "ui/UiTestSupport.h"
#include "ui/resource.h"

namespace {

struct ElevatedCase {
    const char* name;
    bool bRetrieved;
    bool bUnzipped;
    bool bStopInDownload;
    DWORD dwExitCode;
};

std::ostream& operator<<(std::ostream& os, const ElevatedCase& c) { return os << c.name; }

constexpr ElevatedCase kCases[] = {
    { "Installed", true, true, false, ELEVATED_EXIT_INSTALLED },
    { "NotRetrieved", false, false, false, ELEVATED_EXIT_NOT_RETRIEVED },
    { "NotUnzipped", true, false, false, ELEVATED_EXIT_NOT_UNZIPPED },
    { "Stopped", false, false, true, ELEVATED_EXIT_STOPPED },
};

// The steps' results as the case says; a stop is asked for as Cancel asks.
class CElevatedDlg : public CScrivelInstallerDlg {
public:
    explicit CElevatedDlg(const ElevatedCase& c) : m_case(c) {}
    std::string pathShown;
    int nManualShown = -1;

protected:
    bool DownloadPackage() override
    {
        AfxCallOnGuiThread([this] {
            pathShown = m_browseCtrl.GetPath().GetString();
            nManualShown = m_openManualCheck.GetCheck();
        });
        if (m_case.bStopInDownload)
            RequestStop("stop requested by the test");
        return m_case.bRetrieved;
    }
    bool ExtractPackage() override { return m_case.bUnzipped; }

private:
    const ElevatedCase& m_case;
};

class UpdateElevatedInstanceTest : public ::testing::TestWithParam<ElevatedCase> {};

TEST_P(UpdateElevatedInstanceTest, RunsAtOnceEndsWithItsCodeAndStartsNothing)
{
    const ElevatedCase& c = GetParam();
    const std::string dir = MakeScratchDirectory("Program Files %x% Scrivel");
    CShellRecorder shell;
    CElevatedDlg dlg(c);
    dlg.SetElevatedUpgrade(dir.c_str(), /*bOpenManual=*/true);
    INT_PTR nEnd = 0;
    {
        CKeepCurrentDirectory cwd;
        nEnd = dlg.DoModal();  // ends by itself
    }
    EXPECT_EQ(static_cast<INT_PTR>(c.dwExitCode), nEnd);
    EXPECT_EQ(dir, dlg.pathShown);
    EXPECT_EQ(BST_CHECKED, dlg.nManualShown);
    EXPECT_TRUE(shell.Opened().empty()) << "started " << shell.Opened()[0].file;
    EXPECT_TRUE(shell.Elevated().empty());
    RemoveScratchDirectory(dir);
}

INSTANTIATE_TEST_SUITE_P(Ends, UpdateElevatedInstanceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ElevatedCase>& info) { return std::string(info.param.name); });

// The user refused the rights to finish the last update: Upgrade stays
// disabled under the text that says why, and a click sent by another program
// starts nothing.
TEST(UpdateLastUpdateUnfinished, UpgradeStaysDisabled)
{
    CShellRecorder shell;
    CTestDlg dlg;
    dlg.SetLastUpdateUnfinished();
    std::string status, after;
    bool bEnabled = true;
    dlg.onShown = [&](CTestDlg& d) {
        status = WindowText(::GetDlgItem(d.m_hWnd, IDC_STATUS));
        bEnabled = ::IsWindowEnabled(::GetDlgItem(d.m_hWnd, IDOK)) != FALSE;
        ::SendMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d.m_hWnd, IDOK)));
        after = WindowText(::GetDlgItem(d.m_hWnd, IDC_STATUS));
    };
    dlg.Run();
    EXPECT_EQ("The last update must be finished first", status);
    EXPECT_FALSE(bEnabled);
    EXPECT_EQ(status, after);
    EXPECT_TRUE(shell.Elevated().empty());
    EXPECT_TRUE(shell.Opened().empty());
}

}  // namespace
