// The browse control's data, its public operations and activation.
#include "controls/CBrowseCtrl.h"

#include <commdlg.h>
#include <mbstring.h>
#include <shlobj.h>

#include <cstring>

#include "framework/CWinApp.h"

// Holds a path that can come from a dialog's list or from typing, and tells the owner when
// browsing ends. GetPath chooses between the two sources, while ReplaceList installs a new list
// and raises the count that lets other threads notice it. A click runs RunBrowseDialog, which
// sends the owner's message while still busy; ClickBrowseButton posts BN_CLICKED after that.
BEGIN_MESSAGE_MAP(CBrowseCtrl, CButton)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_MOUSEMOVE()
    ON_WM_SETFOCUS()
    ON_WM_MOVE()
    ON_WM_SIZE()
    ON_WM_ENABLE()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_EN_CHANGE(BROWSE_EDIT_ID, OnEditChange)
END_MESSAGE_MAP()

CBrowseCtrl::CBrowseCtrl()
    : m_nNotifyMsg(0),
      m_rcButton(),
      m_rcFace(),
      m_rcEdit(),
      m_bEditFocus(FALSE),
      m_bCreated(FALSE),
      m_dwOptions(PFO_GLYPH_FACE | PFO_GLYPH_1),
      m_bPressed(FALSE),
      m_bHover(FALSE),
      m_strTooltip("Browse"),
      m_bBusy(FALSE),
      m_strPrompt("Plseas select a folder from the list:"),
      m_bOpenDialog(TRUE),
      m_dwFileFlags(OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT | OFN_CREATEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING),
      m_uFolderFlags(BIF_RETURNONLYFSDIRS),
      m_bReadOnly(FALSE),
      m_strFilter("All Files (*.*)|*.*||"),
      m_pszList(nullptr),
      m_nListCount(0),
      m_bEdited(FALSE),
      m_nPathChanges(0),
      m_bWritingEdit(FALSE)
{
}

CBrowseCtrl::~CBrowseCtrl()
{
    // Destroy the window while this object's handlers can still see
    // WM_DESTROY, so that both timers stop and the children go.
    if (m_hWnd)
        DestroyWindow();
    delete[] m_pszList;
}

BOOL CBrowseCtrl::Create(const RECT& rect, CWnd* pParentWnd, UINT nID, DWORD dwOptions, UINT nNotifyMsg)
{
    if (!pParentWnd) {
        CWinApp* app = AfxGetApp();
        pParentWnd = app ? app->m_pMainWnd : nullptr;
        if (!pParentWnd)
            return FALSE;
    }
    // Both are set before the window exists, so handlers that run during CButton::Create already
    // see them. m_dwOptions keeps its earlier value until the window has been made.
    m_nNotifyMsg = nNotifyMsg;
    m_bCreated = TRUE;
    if (!CButton::Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, pParentWnd, nID))
        return FALSE;
    m_dwOptions = dwOptions;
    return InitControl();
}

CString CBrowseCtrl::GetPath() const
{
    LPCSTR first = m_pszList ? m_pszList : "";
    // Typed text wins only if it differs in more than case: with "C:\Data" in the list, typing
    // "c:\data" still returns "C:\Data".
    if (m_bEdited &&
        _mbsicmp(reinterpret_cast<const unsigned char*>(m_strEditText.GetString()),
                 reinterpret_cast<const unsigned char*>(first)) != 0)
        return m_strEditText;
    return CString(first);
}

LONG CBrowseCtrl::GetPathChangeCount() const
{
    // Exchanging 0 for 0 never alters the count; it serves as an atomic read.
    return ::InterlockedCompareExchange(const_cast<volatile LONG*>(&m_nPathChanges), 0, 0);
}

void CBrowseCtrl::ReplaceList(char* pszList)
{
    // This ends the life of pointers that GetSelectionList gave out earlier.
    delete[] m_pszList;
    m_pszList = pszList;
    NotePathChange();
}

void CBrowseCtrl::SetPath(LPCSTR lpszPath)
{
    if (!lpszPath)
        lpszPath = "";
    // Copy first: the path may point into the list that is replaced.
    size_t n = std::strlen(lpszPath);
    // The second terminator closes the list with an empty string: "C:\a" takes 4 + 2 = 6 bytes.
    char* list = new char[n + 2];
    std::memcpy(list, lpszPath, n);
    list[n] = '\0';
    list[n + 1] = '\0';
    if (m_edit.m_hWnd)
        m_edit.SetWindowText(list);
    ReplaceList(list);
}

void CBrowseCtrl::SetOptions(DWORD dwOptions)
{
    if (dwOptions == m_dwOptions)
        return;
    // Without a window only the value is kept, and a later successful Create replaces it with its
    // own argument.
    m_dwOptions = dwOptions;
    if (!m_hWnd)
        return;
    RecalcLayout(FALSE);
    CreateEditBox();
    RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CBrowseCtrl::ClickBrowseButton()
{
    int result = RunBrowseDialog();
    (void)result;
    HWND hParent = GetParentHwnd();
    if (hParent)
        ::PostMessageA(hParent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), 0);
}

int CBrowseCtrl::RunBrowseDialog()
{
    // A dialog pumps messages, so another activation can arrive while one is open; it is answered
    // as cancelled.
    if (m_bBusy)
        return IDCANCEL;
    m_bBusy = TRUE;
    int result = (m_dwOptions & PFO_PICK_FOLDER) ? BrowseForFolder() : BrowseForFiles();
    if (m_nNotifyMsg != 0) {
        HWND hParent = GetParentHwnd();
        if (hParent)
            ::SendMessageA(hParent, m_nNotifyMsg, static_cast<WPARAM>(result), reinterpret_cast<LPARAM>(this));
    }
    m_bBusy = FALSE;
    return result;
}
