// The common Open / Save As dialog.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "framework/CString.h"

class CWnd;

// An opaque position in a list of results.
struct AfxPosition;
typedef AfxPosition* POSITION;

class CFileDialog {
public:
    // lpszFilter is in bar-separated form: "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||".
    CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                 DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                 CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // The dialog record; the caller may point lpstrFile at a larger buffer.
    OPENFILENAMEA m_ofn;

    // IDOK when the user accepted a choice, IDCANCEL otherwise (the dialog
    // failed, or the names did not fit the buffer).
    INT_PTR DoModal();

    // Walks the chosen files; each step gives one full path.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

private:
    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFilter;  // with the separators turned into zero bytes
    char m_szFileName[MAX_PATH];
};
