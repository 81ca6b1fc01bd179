/*
 * Sets up and paints the update dialog, while the message map routes the buttons, close requests
 * and the end of the session to the handlers that drive the update. DoDataExchange ties the member
 * controls to the dialog's items, and OnInitDialog then fills them. The settings for an elevated
 * run or an unfinished update are read there, so they must be made before the dialog is shown.
 */
#include "ui/CScrivelInstallerDlg.h"

#include <direct.h>
#include <shlobj.h>

#include "framework/CDC.h"
#include "framework/CWinApp.h"
#include "ui/resource.h"

BEGIN_MESSAGE_MAP(CScrivelInstallerDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDOK, OnBnClickedUpgrade)
    ON_BN_CLICKED(IDCANCEL, OnBnClickedCancel)
    ON_WM_CLOSE()
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
END_MESSAGE_MAP()

CScrivelInstallerDlg::CScrivelInstallerDlg(CWnd* pParent)
    : CDialog(IDD_SCRIVELINSTALLER_DIALOG, pParent),
      m_hIcon(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME)))
{
}

void CScrivelInstallerDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_INSTALL_DIR, m_browseCtrl);
    DDX_Control(pDX, IDC_STATUS, m_statusLine);
    DDX_Control(pDX, IDC_OPEN_MANUAL, m_openManualCheck);
}

BOOL CScrivelInstallerDlg::OnInitDialog()
{
    // As in MFC, the base class runs DoDataExchange here, so the member controls can be used only
    // after this call.
    CDialog::OnInitDialog();

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    m_browseCtrl.SetOptions(m_browseCtrl.GetOptions() | PFO_PICK_FOLDER);
    m_browseCtrl.SetFolderFlags(BIF_EDITBOX);
    m_browseCtrl.SetDialogTitle("Please select a folder");

    char cwd[1000];
    // When the directory does not fit (or cannot be read) the path field
    // starts empty rather than showing whatever the buffer held.
    if (!_getcwd(cwd, 999))
        cwd[0] = '\0';
    // The default; an elevated run replaces it below with the directory it was given.
    m_browseCtrl.SetPath(cwd);
    if (m_bElevated) {
        m_browseCtrl.SetPath(m_strElevatedDir);
        m_openManualCheck.SetCheck(m_bElevatedOpenManual ? BST_CHECKED : BST_UNCHECKED);
        // The work starts from the modal loop, once the dialog shows.
        PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(IDOK)));
    }
    if (m_bLastUpdateUnfinished) {
        m_statusLine.SetWindowText("The last update must be finished first");
        ::EnableWindow(GetDlgItem(IDOK), FALSE);
    }
    return TRUE;
}

void CScrivelInstallerDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        // Has the background behind the icon erased first, or the icon would be drawn over what
        // was there.
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        int cxIcon = ::GetSystemMetrics(SM_CXICON);
        int cyIcon = ::GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        // Centres the icon, rounding up: a client width of 41 and an icon width of 32 give (41 -
        // 32 + 1) / 2 = 5.
        int x = (rect.Width() - cxIcon + 1) / 2;
        int y = (rect.Height() - cyIcon + 1) / 2;
        ::DrawIcon(dc, x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CScrivelInstallerDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }
