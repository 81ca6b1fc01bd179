// The folder dialog and the file dialog behind the browse button.
#include "controls/CBrowseCtrl.h"

#include <shlobj.h>

#include <cstring>
#include <memory>

#include "framework/CFileDialog.h"

namespace {

// An item list returned by the shell, freed through the shell's allocator.
struct CShellItemPtrDeleter {
    void operator()(ITEMIDLIST* pidl) const
    {
        IMalloc* pMalloc = nullptr;
        if (SUCCEEDED(::SHGetMalloc(&pMalloc))) {
            pMalloc->Free(pidl);
            pMalloc->Release();
        }
    }
};
using CShellItemPtr = std::unique_ptr<ITEMIDLIST, CShellItemPtrDeleter>;

// MAX_PATH (260) plus two: a path fills at most 260 bytes with its terminator, and since the
// buffer starts zeroed, a second null always follows and ends the list.
const int kFolderListSize = 262;
const int kFileBufferSize = 65536;

}  // namespace

// Last step of both dialogs, run once ReplaceList has set m_pszList. The list is null-separated,
// so after a multiple selection only its first path appears in the box. Writing to the box can
// raise a change notification that reaches OnEditChange and sets m_bEdited, so the flag is cleared
// after the write, and NotePathChange comes last to see the settled state.
void CBrowseCtrl::ShowChosenPath()
{
    if (m_edit.m_hWnd) {
        m_edit.SetWindowText(m_pszList);
        SelectEditText();
    }
    m_bEdited = FALSE;
    m_strEditText = m_pszList;
    NotePathChange();
}

int CBrowseCtrl::BrowseForFolder()
{
    char displayName[MAX_PATH + 1] = {};  // required by the shell, not read
    BROWSEINFOA bi = {};
    bi.hwndOwner = GetParentHwnd();
    bi.pidlRoot = nullptr;
    bi.pszDisplayName = displayName;
    bi.lpszTitle = m_strPrompt;
    bi.ulFlags = m_uFolderFlags;
    bi.lpfn = &CBrowseCtrl::FolderDialogCallback;
    bi.lParam = reinterpret_cast<LPARAM>(this);

    CShellItemPtr item(::SHBrowseForFolderA(&bi));
    if (!item)
        return IDCANCEL;

    std::unique_ptr<char[]> list(new char[kFolderListSize]());
    BOOL hasPath = ::SHGetPathFromIDListA(item.get(), list.get());
    item.reset();
    // A shell folder without a file-system path (possible without
    // BIF_RETURNONLYFSDIRS) would leave an empty install directory, which
    // means the root of the current drive: treat it as a cancel.
    if (!hasPath || list[0] == '\0')
        return IDCANCEL;

    m_nListCount = 1;
    // The list gives up ownership here, and must do so before ShowChosenPath reads m_pszList.
    ReplaceList(list.release());
    m_bReadOnly = FALSE;
    ShowChosenPath();
    return IDOK;
}

// Runs inside SHBrowseForFolderA; lpData is the control put in bi.lParam. Only the initialized
// message matters, since the title and the starting folder can be set only once the dialog's
// window exists.
int CALLBACK CBrowseCtrl::FolderDialogCallback(HWND hWnd, UINT uMsg, LPARAM, LPARAM lpData)
{
    if (uMsg != BFFM_INITIALIZED || lpData == 0)
        return 0;
    CBrowseCtrl* pCtrl = reinterpret_cast<CBrowseCtrl*>(lpData);
    if (!pCtrl->m_strTitle.IsEmpty())
        ::SetWindowTextA(hWnd, pCtrl->m_strTitle);
    CString path = pCtrl->GetPath();
    // TRUE says that the last argument is a path string, not an item list.
    if (!path.IsEmpty())
        ::SendMessageA(hWnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(path.GetString()));
    return 0;
}

int CBrowseCtrl::BrowseForFiles()
{
    CString initial = GetPath();
    CFileDialog dlg(m_bOpenDialog, m_strDefExt, initial, m_dwFileFlags, m_strFilter, nullptr, 0, TRUE);
    dlg.m_ofn.hwndOwner = m_hWnd ? GetParentHwnd() : nullptr;
    if (!m_strTitle.IsEmpty())
        dlg.m_ofn.lpstrTitle = m_strTitle;

    // Carries the starting name in and the selection out; large because a multiple selection
    // returns all its names in this one buffer.
    std::unique_ptr<char[]> buffer(new char[kFileBufferSize]);
    ::lstrcpynA(buffer.get(), initial, kFileBufferSize);
    dlg.m_ofn.lpstrFile = buffer.get();
    dlg.m_ofn.nMaxFile = kFileBufferSize - 1;

    if (dlg.DoModal() != IDOK)
        return IDCANCEL;

    // First pass measures, second copies. Size starts at 1 for the null that ends the list: C:\a
    // and C:\bc need 1 + 5 + 6 = 12 bytes, with list[11] the closing null.
    int count = 0;
    size_t size = 1;
    for (POSITION pos = dlg.GetStartPosition(); pos;) {
        size += static_cast<size_t>(dlg.GetNextPathName(pos).GetLength()) + 1;
        ++count;
    }
    std::unique_ptr<char[]> list(new char[size]);
    char* out = list.get();
    for (POSITION pos = dlg.GetStartPosition(); pos;) {
        CString path = dlg.GetNextPathName(pos);
        std::memcpy(out, path.GetString(), static_cast<size_t>(path.GetLength()) + 1);
        out += path.GetLength() + 1;
    }
    list[size - 1] = '\0';
    m_nListCount = count;
    ReplaceList(list.release());

    m_bReadOnly = (dlg.m_ofn.Flags & OFN_READONLY) != 0;
    ShowChosenPath();
    return IDOK;
}
