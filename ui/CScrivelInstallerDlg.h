// The update dialog: the path field, the status line, the manual check box
// and the two buttons that start the update sequence.
#pragma once

#include <functional>
#include <string>

#include "controls/BrowsePathReader.h"
#include "controls/CBrowseCtrl.h"
#include "framework/BusyWork.h"
#include "framework/CButton.h"
#include "framework/CDialog.h"
#include "framework/CStatic.h"
#include "install/PendingUpgrade.h"
#include "trust/PackageHold.h"
#include "update/DownloadStop.h"

class CScrivelInstallerDlg : public CDialog {
public:
    explicit CScrivelInstallerDlg(CWnd* pParent = nullptr);
    ~CScrivelInstallerDlg() override = default;

    // The elevated instance (UpdateElevated.cpp): runs the upgrade of
    // installDir as soon as it shows, starts nothing itself, and ends the
    // dialog with an ELEVATED_EXIT_ code for the first instance.
    void SetElevatedUpgrade(const CString& installDir, bool bOpenManual);
    // An earlier upgrade of the directory is still to be finished with
    // rights that the user did not give: Upgrade stays disabled.
    void SetLastUpdateUnfinished() { m_bLastUpdateUnfinished = true; }

protected:
    HICON m_hIcon;
    CBrowseCtrl m_browseCtrl;
    CStatic m_statusLine;
    CButton m_openManualCheck;
    // The package from its first written byte to the end of its extraction,
    // and the signature it was accepted with.
    CPackageHold m_packageHold;
    std::string m_acceptedSignature;
    // An extraction whose files all have their names, to be completed once
    // the user no longer waits.
    CPendingUpgrade m_pendingUpgrade;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnBnClickedUpgrade();
    void OnBnClickedCancel();

    // While the update works (UpdateStop.cpp): Cancel, Esc and close requests
    // ask it to stop; the end of the session is refused, and when it comes
    // anyway the work is stopped and waited for.
    void OnClose();
    BOOL OnQueryEndSession();
    void OnEndSession(BOOL bEnding);
    CBusyMessage FilterWhileWorking(const MSG& msg);
    void RequestStop(LPCSTR pszWhy);
    bool IsStopRequested() const { return m_stopRequested != 0; }

    // The update sequence (UpdateSequence.cpp).
    enum class CRunEnd { Installed, NotRetrieved, NotUnzipped, Stopped };
    CRunEnd RunUpdate();
    void ReturnToScrivel();
    // After the upgrade, once Scrivel runs: the flushes, the completion mark
    // and the removal of the backups.
    void CompleteTheUpgrade(bool bScrivelStarting);
    // Until the scrivel.exe just started is ready for input (bounded), logged.
    void WaitForScrivelStart();
    // One step of the work on a thread of its own, with the dialog's input
    // filter; an exception from it counts as a failed step.
    bool RunStep(LPCSTR pszStep, const std::function<bool()>& work);
    // Virtual so that a test can put a failing step in their place.
    virtual bool DownloadPackage();
    virtual bool ExtractPackage();
    // GetPath of the path field, from any thread (asked for every item).
    CString InstallDirectory();
    CBrowsePathReader m_installDirectory{ m_browseCtrl };

    // Set while the work of an upgrade runs; the handlers then start nothing.
    bool m_bWorking = false;
    // Read by the extraction before each item, from its own thread.
    volatile LONG m_stopRequested = 0;
    // Ends a download (or the signature's fetch) that waits, within a second.
    CDownloadStop m_downloadStop;
    bool m_bSessionEnding = false;

    // Where the user's rights do not reach (UpdateElevated.cpp).
    bool NeedsElevation();
    CRunEnd RunElevated();
    void EndElevated(CRunEnd end);
    bool m_bElevated = false;
    CString m_strElevatedDir;
    bool m_bElevatedOpenManual = false;
    bool m_bLastUpdateUnfinished = false;

    DECLARE_MESSAGE_MAP()
};
