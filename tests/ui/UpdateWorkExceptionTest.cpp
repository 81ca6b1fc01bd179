// An exception thrown in the work of "Upgrade" (out of memory, say) does not
// leave the handler: the package is let go, the step's failure text is shown,
// and the dialog stays open and usable.
#include <gtest/gtest.h>

#include <windows.h>

#include <new>
#include <ostream>
#include <string>

#include "ui/TestUpdateDlg.h"
#include "ui/resource.h"

namespace {

struct ThrowCase {
    const char* name;
    bool bInDownload;  // else in the extraction, after a download that held the package
    const char* status;
};

std::ostream& operator<<(std::ostream& os, const ThrowCase& c) { return os << c.name; }

constexpr ThrowCase kThrowCases[] = {
    { "out of memory in the download", true, "ZIP file could not be retrieved" },
    { "out of memory in the extraction", false, "ZIP file could not be unzipped" },
};

// The download holds a stand-in package (as the real one holds scrivel.zip)
// or throws; the extraction throws.
class CThrowingDlg : public CTestDlg {
public:
    CThrowingDlg(const ThrowCase& c, const std::string& package) : m_case(c), m_package(package) {}
    bool IsPackageHeld() const { return m_packageHold.IsOpen(); }

protected:
    bool DownloadPackage() override
    {
        if (m_case.bInDownload)
            throw std::bad_alloc();
        return m_packageHold.Open(m_package.c_str());
    }
    bool ExtractPackage() override { throw std::bad_alloc(); }

private:
    const ThrowCase& m_case;
    std::string m_package;
};

std::string TextOf(HWND h)
{
    char buf[512] = "";
    ::GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

class UpdateWorkExceptionTest : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(UpdateWorkExceptionTest, TheFailureTextShowsAndThePackageIsLetGo)
{
    char dir[MAX_PATH] = "";
    char package[MAX_PATH] = "";
    ASSERT_NE(0u, ::GetTempPathA(MAX_PATH, dir));
    ASSERT_NE(0u, ::GetTempFileNameA(dir, "pkg", 0, package));

    std::string status;
    bool bOpen = false, bHeld = true, bUpgradeEnabled = false, bPathEnabled = false;
    CThrowingDlg dlg(GetParam(), package);
    dlg.onShown = [&](CTestDlg& d) {
        ::SendMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d.m_hWnd, IDOK)));
        status = TextOf(::GetDlgItem(d.m_hWnd, IDC_STATUS));
        bOpen = ::IsWindowVisible(d.m_hWnd) != FALSE;
        bHeld = dlg.IsPackageHeld();
        bUpgradeEnabled = ::IsWindowEnabled(::GetDlgItem(d.m_hWnd, IDOK)) != FALSE;
        bPathEnabled = ::IsWindowEnabled(::GetDlgItem(d.m_hWnd, IDC_INSTALL_DIR)) != FALSE;
    };
    dlg.Run();

    EXPECT_EQ(GetParam().status, status);
    EXPECT_TRUE(bOpen) << "the dialog stays open";
    EXPECT_FALSE(bHeld) << "the package is let go";
    EXPECT_TRUE(bUpgradeEnabled);
    EXPECT_TRUE(bPathEnabled);
    EXPECT_TRUE(::DeleteFileA(package)) << "error " << ::GetLastError();
}

INSTANTIATE_TEST_SUITE_P(Steps, UpdateWorkExceptionTest, ::testing::ValuesIn(kThrowCases),
                         [](const ::testing::TestParamInfo<ThrowCase>& info) {
                             return std::string(info.param.bInDownload ? "Download" : "Extraction");
                         });

}  // namespace
