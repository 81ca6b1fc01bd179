#include "zip/CreateDirectoryPath.h"

#include "zip/ZipDiskJournal.h"
#include "zip/ZipPath.h"

namespace {

bool Exists(LPCSTR pszPath)
{
    return ::GetFileAttributesA(pszPath) != INVALID_FILE_ATTRIBUTES;
}

bool MakeDirectory(LPCSTR pszPath, IZipDiskJournal* pJournal)
{
    if (pJournal && !pJournal->BeforeCreateDirectory(pszPath))
        return false;
    return ::CreateDirectoryA(pszPath, nullptr) != FALSE;
}

}  // namespace

void CreateDirectoryPath(LPCSTR pszBase, LPCSTR pszPath, IZipDiskJournal* pJournal)
{
    if (pszBase != nullptr && !Exists(pszBase))
        MakeDirectory(pszBase, pJournal);
    if (pszPath[0] == '\0')
        return;

    const int nLast = FindLastZipSeparator(pszPath);
    if (nLast > 0) {
        char szParent[ZIP_MAX_PATH];
        if (CopyZipPathPrefix(szParent, pszPath, static_cast<size_t>(nLast)))
            CreateDirectoryPath(pszBase, szParent, pJournal);
    }

    char szFull[ZIP_MAX_PATH];
    if (!JoinZipPath(szFull, pszBase != nullptr ? pszBase : "", pszPath))
        return;
    if (!Exists(szFull))
        MakeDirectory(szFull, pJournal);
}
