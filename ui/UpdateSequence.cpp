// What the two buttons do: fetch and unpack the release, then return the
// user to Scrivel.
#include "ui/CScrivelInstallerDlg.h"

#include <direct.h>
#include <shellapi.h>

#include <exception>

#include "ScrivelConfig.h"
#include "framework/BusyWork.h"
#include "framework/CException.h"
#include "framework/InternetUrl.h"
#include "update/PackageFile.h"
#include "install/ExtractPackage.h"
#include "install/PackageFileName.h"
#include "trust/VerifiedDownload.h"
#include "ui/ElevatedExitCode.h"
#include "ui/StartedProgramWait.h"
#include "ui/UpdateInProgress.h"
#include "update/UpdateLog.h"

namespace {

const char kProgramFile[] = "scrivel.exe";
// The longest that the completion waits for the started Scrivel to be ready.
const DWORD SCRIVEL_START_WAIT_MS = 5000;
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
// a slow or stalled server too. Status texts reach the status line through
// SetWindowText, which runs on the dialog's thread; the install directory is
// read there too. Meanwhile only a stop request acts (UpdateStop.cpp); once
// the work has returned, a stopped run returns the user to Scrivel as Cancel
// does, from the installation as it was.
void CScrivelInstallerDlg::OnBnClickedUpgrade()
{
    if (m_bWorking) {  // a click or command sent by another program while the update runs
        UpdateLog("Upgrade ignored: the update is running");
        return;
    }
    if (m_bLastUpdateUnfinished) {  // a command sent by another program
        UpdateLog("Upgrade ignored: the last update is not finished");
        return;
    }
    UpdateLogStartRun(m_browseCtrl.GetPath(), SCRIVEL_PACKAGE_URL);
    ::InterlockedExchange(&m_stopRequested, 0);
    m_downloadStop.Reset();
    m_bSessionEnding = false;

    // Only a directory that refuses this user's writes asks for more rights.
    const bool bElevate = !m_bElevated && NeedsElevation();
    CRunEnd end;
    {
        CUpdateInProgress inProgress(*this, m_bWorking);
        end = bElevate ? RunElevated() : RunUpdate();
        m_packageHold.Close();
    }
    if (m_bElevated) {
        EndElevated(end);
        return;
    }
    switch (end) {
    case CRunEnd::Installed:
        UpdateLog("run ended: installed");
        ReturnToScrivel();
        // Scrivel runs: the files that are not yet on the disk are flushed
        // now, then the upgrade is marked complete and the backups of the
        // replaced files go, out of the user's sight. Should the process end
        // first, the next start rolls the upgrade back. An elevated instance
        // has completed it itself.
        ShowWindow(SW_HIDE);
        if (!bElevate)
            CompleteTheUpgrade(/*bScrivelStarting=*/true);
        break;
    case CRunEnd::NotRetrieved:
        UpdateLog("run ended: the package was not retrieved; scrivel.exe not started");
        m_statusLine.SetWindowText("ZIP file could not be retrieved");
        break;
    case CRunEnd::NotUnzipped:
        UpdateLog("run ended: the package was not unzipped; scrivel.exe not started");
        m_statusLine.SetWindowText("ZIP file could not be unzipped");
        break;
    case CRunEnd::Stopped:
        UpdateLog("run ended: stopped, the installation as it was");
        ReturnToScrivel();
        break;
    }
}

// As Cancel does, once the work has returned; when the session ends, nothing
// is started and the dialog just goes.
void CScrivelInstallerDlg::ReturnToScrivel()
{
    if (m_bSessionEnding) {
        UpdateLog("the session ends: scrivel.exe not started");
        EndDialog(IDCANCEL);
        return;
    }
    OnBnClickedCancel();
}

CScrivelInstallerDlg::CRunEnd CScrivelInstallerDlg::RunUpdate()
{
    m_statusLine.SetWindowText("downloading scrivel.zip from " + HostOf(SCRIVEL_PACKAGE_URL) + "...");
    const bool bRetrieved = RunStep("download", [this] { return DownloadPackage(); });
    if (IsStopRequested())
        return CRunEnd::Stopped;
    if (!bRetrieved)
        return CRunEnd::NotRetrieved;
    m_statusLine.SetWindowText("unzipping scrivel.zip into chosen directory...");
    if (RunStep("extraction", [this] { return ExtractPackage(); }))
        return CRunEnd::Installed;  // a stop that came after the last item: the release is in place
    // A stopped extraction has rolled back.
    return IsStopRequested() ? CRunEnd::Stopped : CRunEnd::NotUnzipped;
}

bool CScrivelInstallerDlg::RunStep(LPCSTR pszStep, const std::function<bool()>& work)
{
    const CBusyMessageFilter filter = [this](const MSG& msg) { return FilterWhileWorking(msg); };
    CLoggedStep logged(pszStep);  // an exception leaves it "broken off"
    try {
        return logged.Done(AfxRunBusy(work, filter));
    } catch (CException* e) {
        char text[256] = "";
        e->GetErrorMessage(text, sizeof text);
        UpdateLog("%s failed: exception: %s", pszStep, text);
        e->Delete();
    } catch (const std::exception& e) {
        UpdateLog("%s failed: exception: %s", pszStep, e.what());
    } catch (...) {
        UpdateLog("%s failed: unknown exception", pszStep);
    }
    return false;
}

bool CScrivelInstallerDlg::DownloadPackage()
{
    const CString installDirectory = InstallDirectory();
    if (installDirectory.IsEmpty())  // the package would land at the drive's root
        return false;
    CString url(SCRIVEL_PACKAGE_URL);
    CString localPath = installDirectory + "\\" + PACKAGE_FILE_NAME;
    // The package is written through one handle that lets others only read
    // it, and the signature's digest is taken as the bytes reach the disk.
    // The handle becomes the hold, which lasts to the end of the extraction:
    // hashed bytes are unpacked bytes, and the file is not read again here.
    // A package kept from the last upgrade gives the bytes that did not change.
    CPackageFile file;
    const bool bVerified = DownloadVerifiedPackage(url, url + ".minisig", SCRIVEL_PUBLIC_KEY, localPath,
                                                   &m_statusLine, &m_downloadStop, file, m_acceptedSignature);
    m_packageHold.Take(file.Release());
    return bVerified;
}

// The accepted signature is kept as the upgrade's last step, so that it
// commits and rolls back with the files. The extraction returns once every
// file has its name; the rest of the upgrade waits until Scrivel runs.
bool CScrivelInstallerDlg::ExtractPackage()
{
    return ExtractPackageInto([this] { return InstallDirectory(); }, &m_statusLine, m_packageHold.Get(),
                              &m_stopRequested, &m_acceptedSignature, &m_pendingUpgrade);
}

// On a thread of its own, as the rest of the work: the hidden dialog keeps
// answering other programs' messages while thousands of files are flushed,
// and the end of the session waits for the completion mark. With
// bScrivelStarting, the flushes wait until the Scrivel just started is
// ready for input: under way together, they would slow its start.
void CScrivelInstallerDlg::CompleteTheUpgrade(bool bScrivelStarting)
{
    if (!m_pendingUpgrade.IsPending())
        return;
    CUpdateInProgress inProgress(*this, m_bWorking);
    RunStep("completion", [this, bScrivelStarting] {
        if (bScrivelStarting)
            WaitForScrivelStart();
        return m_pendingUpgrade.Complete();
    });
}

void CScrivelInstallerDlg::WaitForScrivelStart()
{
    const DWORD dwStart = ::GetTickCount();
    const CStartedProgram result = WaitForStartedProgram(kProgramFile, SCRIVEL_START_WAIT_MS, &m_stopRequested);
    const unsigned long nWaited = ::GetTickCount() - dwStart;
    switch (result) {
    case CStartedProgram::NotFound: break;
    case CStartedProgram::Ready: UpdateLog("scrivel.exe ready after %lu ms", nWaited); break;
    case CStartedProgram::GaveUp: UpdateLog("scrivel.exe still starting after %lu ms", nWaited); break;
    case CStartedProgram::Stopped: UpdateLog("waiting for scrivel.exe's start stopped after %lu ms", nWaited); break;
    }
}

CString CScrivelInstallerDlg::InstallDirectory()
{
    return m_installDirectory.GetPath();
}

// While the update works, Cancel asks it to stop; this runs again once the
// work has returned.
void CScrivelInstallerDlg::OnBnClickedCancel()
{
    if (m_bWorking) {
        RequestStop("stop requested by the user");
        return;
    }
    if (m_bElevated) {  // the first instance returns the user to Scrivel, with the user's rights
        UpdateLog("elevated instance cancelled before the update ran");
        EndDialog(static_cast<int>(ELEVATED_EXIT_STOPPED));
        return;
    }
    _chdir(m_browseCtrl.GetPath());
    const HINSTANCE hStarted = ::ShellExecuteA(nullptr, "open", kProgramFile, nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(hStarted) > 32)
        UpdateLog("scrivel.exe started");
    else
        UpdateLog("scrivel.exe not started: ShellExecute returned %d", static_cast<int>(reinterpret_cast<INT_PTR>(hStarted)));
    if (m_openManualCheck.GetCheck() != BST_UNCHECKED) {
        CString manual = m_browseCtrl.GetPath() + kManualPath;
        ::ShellExecuteA(nullptr, "open", manual, nullptr, nullptr, SW_SHOWNORMAL);
    }
    CDialog::OnCancel();
}
