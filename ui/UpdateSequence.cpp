// What the two buttons do: fetch and unpack the release, then return the
// user to Scrivel.
#include "ui/CScrivelInstallerDlg.h"

#include <direct.h>
#include <shellapi.h>

#include "ScrivelConfig.h"
#include "framework/InternetUrl.h"
#include "update/DownloadFile.h"
#include "update/ExtractPackage.h"
#include "update/VerifyPackage.h"

namespace {

const char kPackageFile[] = "\\scrivel.zip";
const char kProgramFile[] = "scrivel.exe";
const char kManualPath[] = "\\Scrivel Documentation\\scrivel.html";

// The host part of an URL; empty when it cannot be split.
CString HostOf(LPCSTR url)
{
    CUrlParts parts;
    return CrackUrl(url, parts) ? parts.strServer : CString();
}

}  // namespace

void CScrivelInstallerDlg::OnBnClickedUpgrade()
{
    m_statusLine.SetWindowText("downloading scrivel.zip from " + HostOf(SCRIVEL_PACKAGE_URL) + "...");
    if (!DownloadPackage()) {
        m_statusLine.SetWindowText("ZIP file could not be retrieved");
        return;
    }
    m_statusLine.SetWindowText("unzipping scrivel.zip into chosen directory...");
    if (!ExtractPackage()) {
        m_statusLine.SetWindowText("ZIP file could not be unzipped");
        return;
    }
    OnBnClickedCancel();
}

bool CScrivelInstallerDlg::DownloadPackage()
{
    if (m_browseCtrl.GetPath().IsEmpty())  // the package would land at the drive's root
        return false;
    CString url(SCRIVEL_PACKAGE_URL);
    CString localPath = m_browseCtrl.GetPath() + kPackageFile;
    if (!DownloadFile(url, localPath, &m_statusLine))
        return false;
    return VerifyPackage(localPath);
}

bool CScrivelInstallerDlg::ExtractPackage()
{
    return ExtractPackageInto([this] { return m_browseCtrl.GetPath(); }, &m_statusLine);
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
