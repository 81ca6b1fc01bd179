// A push button turned into a path field: an edit box beside a browse button
// that opens the shell's folder dialog or the common file dialog.
#pragma once

#include <windows.h>

#include "controls/BrowseCtrlOptions.h"
#include "controls/BrowseGlyphs.h"
#include "framework/CBitmap.h"
#include "framework/CButton.h"
#include "framework/CDC.h"
#include "framework/CEdit.h"
#include "framework/CMemDC.h"
#include "framework/CRect.h"
#include "framework/CString.h"
#include "framework/CToolTipCtrl.h"

class CBrowseCtrl : public CButton {
public:
    CBrowseCtrl();
    ~CBrowseCtrl() override;

    virtual BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID, DWORD dwOptions, UINT nNotifyMsg);

    CString GetPath() const;
    void SetPath(LPCSTR lpszPath);
    // Counts the changes of what GetPath returns; may be read on any thread.
    // While it stays the same, a path that GetPath returned is still current.
    LONG GetPathChangeCount() const;
    DWORD GetOptions() const { return m_dwOptions; }
    void SetOptions(DWORD dwOptions);
    void SetFolderFlags(UINT uFlags) { m_uFolderFlags = uFlags; }
    void SetDialogTitle(LPCSTR lpszTitle) { m_strTitle = lpszTitle; }

    // Read-only views of the state that the owner may want after a dialog.
    int GetListCount() const { return m_nListCount; }
    BOOL GetReadOnlyPref() const { return m_bReadOnly; }
    LPCSTR GetSelectionList() const { return m_pszList; }

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void PreSubclassWindow() override;

    // Initialisation and layout.
    BOOL InitControl();
    BOOL CreateEditBox();
    void RecalcLayout(BOOL bMoveEdit);
    void SelectEditText();
    void UnselectEditText();

    // Activation and the two dialogs.
    void ClickBrowseButton();
    int RunBrowseDialog();
    int BrowseForFolder();
    int BrowseForFiles();
    static int CALLBACK FolderDialogCallback(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

    // Replaces the selection list by one heap block (taking ownership).
    void ReplaceList(char* pszList);
    // After an accepted dialog: the first chosen path goes into the edit box
    // and its mirror, and earlier typing no longer wins.
    void ShowChosenPath();

    // Message handlers.
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnTimer(UINT_PTR nIDEvent);
    void OnDestroy();
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnSetFocus(CWnd* pOldWnd);
    void OnMove(int x, int y);
    void OnSize(UINT nType, int cx, int cy);
    void OnEnable(BOOL bEnable);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnEditChange();

    // Painting of the browse button (BrowseCtrlPaint.cpp).
private:
    void DrawFrame(CDC& dc, COLORREF clrFace);
    void DrawCaption(CDC& dc, const CRect& rcFace, COLORREF clrFace);
    void PrepareFaceBuffer(CDC& dc, const CRect& rcFace, COLORREF clrFace, CMemDC& memDC, CBitmap& bitmap);
    void DrawOpenFolderGlyph(CDC& dc, const CRect& rcFace, COLORREF clrFace);
    void DrawFolderGlyph(CDC& dc, const CRect& rcFace, COLORREF clrFace);
    void DrawFolderSearchGlyph(CDC& dc, const CRect& rcFace, COLORREF clrFace);
    void DrawGlyph(CDC& dc, const CRect& rcFace, COLORREF clrFace, const BROWSE_GLYPH& glyph);

    DECLARE_MESSAGE_MAP()

protected:
    UINT m_nNotifyMsg;
    RECT m_rcButton;
    RECT m_rcFace;
    RECT m_rcEdit;
    CEdit m_edit;
    BOOL m_bEditFocus;
    BOOL m_bCreated;
    DWORD m_dwOptions;
    BOOL m_bPressed;
    BOOL m_bHover;
    CToolTipCtrl m_tooltip;
    CString m_strTooltip;
    CString m_strCaption;
    BOOL m_bBusy;
    CString m_strTitle;
    CString m_strPrompt;
    BOOL m_bOpenDialog;
    DWORD m_dwFileFlags;
    UINT m_uFolderFlags;
    BOOL m_bReadOnly;
    CString m_strDefExt;
    CString m_strFilter;
    char* m_pszList;
    int m_nListCount;
    BOOL m_bEdited;
    CString m_strEditText;
    // Raised after each change of the list, the edited text or m_bEdited.
    volatile LONG m_nPathChanges;
    void NotePathChange() { ::InterlockedIncrement(&m_nPathChanges); }
    // The control itself is writing the edit box's text (not typing).
    BOOL m_bWritingEdit;
};
