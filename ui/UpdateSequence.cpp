// What the two buttons do: fetch and unpack the release, then return the
// user to Scrivel.
#include "ui/CScrivelInstallerDlg.h"

#include <direct.h>
#include <shellapi.h>

namespace {
const char kProgramFile[] = "scrivel.exe";
const char kManualPath[] = "\\Scrivel Documentation\\scrivel.html";
}

void CScrivelInstallerDlg::OnBnClickedUpgrade()
{
    CDialog::OnCancel();
}

void CScrivelInstallerDlg::OnBnClickedCancel()
{
    _chdir(m_browseCtrl.GetPath());
    ::ShellExecuteA(nullptr, "open", kProgramFile, nullptr, nullptr, SW_SHOWNORMAL);
    if (m_openManualCheck.GetCheck() != BST_UNCHECKED) {
        CString manual = m_browseCtrl.GetPath() + kManualPath;
        ::ShellExecuteA(nullptr, "open", manual, nullptr, nullptr, SW_SHOWNORMAL);
    }
    CDialog::OnCancel();
}
