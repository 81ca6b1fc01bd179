// The update dialog: the path field, the status line, the manual check box
// and the two buttons that start the update sequence.
#pragma once

#include <string>

#include "controls/BrowsePathReader.h"
#include "controls/CBrowseCtrl.h"
#include "framework/CButton.h"
#include "framework/CDialog.h"
#include "framework/CStatic.h"
#include "trust/PackageHold.h"

class CScrivelInstallerDlg : public CDialog {
public:
    explicit CScrivelInstallerDlg(CWnd* pParent = nullptr);
    ~CScrivelInstallerDlg() override = default;

protected:
    HICON m_hIcon;
    CBrowseCtrl m_browseCtrl;
    CStatic m_statusLine;
    CButton m_openManualCheck;
    // The package from the start of its check to the end of its extraction,
    // and the signature it was accepted with.
    CPackageHold m_packageHold;
    std::string m_acceptedSignature;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnBnClickedUpgrade();
    void OnBnClickedCancel();

    // The update sequence (UpdateSequence.cpp).
    bool DownloadPackage();
    bool ExtractPackage();
    // GetPath of the path field, from any thread (asked for every item).
    CString InstallDirectory();
    CBrowsePathReader m_installDirectory{ m_browseCtrl };

    DECLARE_MESSAGE_MAP()
};
