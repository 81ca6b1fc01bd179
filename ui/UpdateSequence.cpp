// What the two buttons do: fetch and unpack the release, then return the
// user to Scrivel.
#include "ui/CScrivelInstallerDlg.h"

#include <direct.h>
#include <shellapi.h>

#include "ScrivelConfig.h"
#include "framework/BusyWork.h"
#include "framework/InternetUrl.h"
#include "update/DownloadFile.h"
#include "install/ExtractPackage.h"
#include "trust/KeptSignature.h"
#include "trust/VerifyPackage.h"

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

// The download, the check and the extraction run on a thread of their own
// (AfxRunBusy): the dialog keeps answering the system and painting itself, on
// a slow or stalled server too, and still acts on no input until they are
// over. Status texts reach the status line through SetWindowText, which runs
// on the dialog's thread; the install directory is read there too.
void CScrivelInstallerDlg::OnBnClickedUpgrade()
{
    m_statusLine.SetWindowText("downloading scrivel.zip from " + HostOf(SCRIVEL_PACKAGE_URL) + "...");
    if (!AfxRunBusy([this] { return DownloadPackage(); })) {
        m_packageHold.Close();
        m_statusLine.SetWindowText("ZIP file could not be retrieved");
        return;
    }
    m_statusLine.SetWindowText("unzipping scrivel.zip into chosen directory...");
    const bool bExtracted = AfxRunBusy([this] { return ExtractPackage(); });
    m_packageHold.Close();
    if (!bExtracted) {
        m_statusLine.SetWindowText("ZIP file could not be unzipped");
        return;
    }
    // The next upgrade refuses releases older than this one; failing to keep
    // the signature only loses that protection, not this upgrade.
    KeepPackageSignature(m_browseCtrl.GetPath() + kPackageFile, m_acceptedSignature);
    OnBnClickedCancel();
}

bool CScrivelInstallerDlg::DownloadPackage()
{
    const CString installDirectory = InstallDirectory();
    if (installDirectory.IsEmpty())  // the package would land at the drive's root
        return false;
    CString url(SCRIVEL_PACKAGE_URL);
    CString localPath = installDirectory + kPackageFile;
    if (!DownloadFile(url, localPath, &m_statusLine))
        return false;
    // Held from here to the end of the extraction: checked bytes are unpacked bytes.
    if (!m_packageHold.Open(localPath))
        return false;
    return VerifyPackage(localPath, m_packageHold.Get(), m_acceptedSignature);
}

bool CScrivelInstallerDlg::ExtractPackage()
{
    return ExtractPackageInto([this] { return InstallDirectory(); }, &m_statusLine, m_packageHold.Get());
}

CString CScrivelInstallerDlg::InstallDirectory()
{
    return m_installDirectory.GetPath();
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
