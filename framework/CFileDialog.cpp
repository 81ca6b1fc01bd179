/*
 * Fills an OPENFILENAMEA record, runs the system's open or save dialog on it, and splits the
 * returned buffer into full paths. A POSITION is a raw pointer into lpstrFile, so that buffer must
 * stay unchanged until the last GetNextPathName.
 */
#include "framework/CFileDialog.h"

#include "framework/CWnd.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd, DWORD dwSize, BOOL)
    : m_ofn(), m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(lpszDefExt), m_szFileName()
{
    m_ofn.lStructSize = dwSize ? dwSize : sizeof(OPENFILENAMEA);
    m_ofn.hwndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    m_ofn.hInstance = ::GetModuleHandleA(nullptr);
    // With OFN_EXPLORER a multiple selection comes back separated by zero bytes, as
    // GetNextPathName expects.
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
    if (lpszFileName)
        ::lstrcpynA(m_szFileName, lpszFileName, MAX_PATH);
    m_ofn.lpstrFile = m_szFileName;
    // A caller that points lpstrFile at a larger buffer must raise this size as well.
    m_ofn.nMaxFile = MAX_PATH;
    if (!m_strDefExt.IsEmpty())
        m_ofn.lpstrDefExt = m_strDefExt;
    if (lpszFilter && *lpszFilter) {
        m_strFilter = lpszFilter;
        // Step on before a bar becomes a zero byte: CharNextA does not move
        // past a zero byte.
        LPSTR p = m_strFilter.GetBuffer(m_strFilter.GetLength());
        // Stepping by whole characters keeps a double-byte trail byte equal to the bar from being
        // replaced. The closing pair of bars becomes the double zero that ends the filter list.
        while (*p) {
            LPSTR next = ::CharNextA(p);
            if (*p == '|')
                *p = '\0';
            p = next;
        }
        m_ofn.lpstrFilter = m_strFilter;
    }
}

INT_PTR CFileDialog::DoModal()
{
    BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    return ok ? IDOK : IDCANCEL;
}

POSITION CFileDialog::GetStartPosition() const
{
    if (!m_ofn.lpstrFile || m_ofn.lpstrFile[0] == '\0')
        return nullptr;
    return reinterpret_cast<POSITION>(m_ofn.lpstrFile);
}

CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    LPCSTR base = m_ofn.lpstrFile;
    LPCSTR p = reinterpret_cast<LPCSTR>(pos);
    const bool multi = (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
    if (p == base) {
        // One file: the buffer holds its full path. Several: the folder,
        // then each name, each ended by a zero byte, then one more.
        LPCSTR next = base + ::lstrlenA(base) + 1;
        if (!multi || *next == '\0') {
            pos = nullptr;
            return CString(base);
        }
        p = next;
    }
    CString name(p);
    LPCSTR next = p + ::lstrlenA(p) + 1;
    // With C:\d, a.txt and b.txt in the buffer, the first call returns C:\d\a.txt and leaves pos
    // at b.txt; the second returns C:\d\b.txt and sets pos to null.
    pos = *next ? reinterpret_cast<POSITION>(const_cast<char*>(next)) : nullptr;
    CString folder(base);
    if (folder.IsEmpty() || folder.GetAt(folder.GetLength() - 1) == '\\')
        return folder + name;
    return folder + "\\" + name;
}
