#include "zip/CreateDirectoryPath.h"

#include "zip/ZipPath.h"

namespace {

bool Exists(LPCSTR pszPath)
{
    return ::GetFileAttributesA(pszPath) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

void CreateDirectoryPath(LPCSTR pszBase, LPCSTR pszPath)
{
    if (pszBase != nullptr && !Exists(pszBase))
        ::CreateDirectoryA(pszBase, nullptr);
    if (pszPath[0] == '\0')
        return;

    const int nLast = FindLastZipSeparator(pszPath);
    if (nLast > 0) {
        char szParent[ZIP_MAX_PATH];
        if (CopyZipPathPrefix(szParent, pszPath, static_cast<size_t>(nLast)))
            CreateDirectoryPath(pszBase, szParent);
    }

    char szFull[ZIP_MAX_PATH];
    if (!JoinZipPath(szFull, pszBase != nullptr ? pszBase : "", pszPath))
        return;
    if (!Exists(szFull))
        ::CreateDirectoryA(szFull, nullptr);
}
