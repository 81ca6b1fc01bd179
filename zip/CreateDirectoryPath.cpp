/*
 * Recurses from the whole path to its outermost part and makes the directories on the way back, so
 * that a parent is handled before its child. Only a refusal by the journal stops the chain; a
 * failed creation does not.
 */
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
    if (::CreateDirectoryA(pszPath, nullptr))
        return true;
    // The journal was told beforehand, so it also has to hear that nothing was made.
    if (pJournal)
        pJournal->NotCreated(pszPath);
    return true;  // the file below it then fails to be created
}

// A directory that stands: the journal may have meant to make it itself.
bool MakeOrAccept(LPCSTR pszPath, IZipDiskJournal* pJournal)
{
    if (!Exists(pszPath))
        return MakeDirectory(pszPath, pJournal);
    return !pJournal || pJournal->AcceptExistingDirectory(pszPath);
}

}  // namespace

bool CreateDirectoryPath(LPCSTR pszBase, LPCSTR pszPath, IZipDiskJournal* pJournal)
{
    if (pszBase != nullptr && !Exists(pszBase))
        MakeDirectory(pszBase, pJournal);
    if (pszPath[0] == '\0')
        return true;

    const int nLast = FindLastZipSeparator(pszPath);
    // With a\b\c, nLast is 3 and the parent a\b is handled first. A separator at index 0 leaves no
    // parent to make.
    if (nLast > 0) {
        char szParent[ZIP_MAX_PATH];
        if (CopyZipPathPrefix(szParent, pszPath, static_cast<size_t>(nLast)) &&
            !CreateDirectoryPath(pszBase, szParent, pJournal))
            return false;
    }

    char szFull[ZIP_MAX_PATH];
    if (!JoinZipPath(szFull, pszBase != nullptr ? pszBase : "", pszPath))
        return true;
    return MakeOrAccept(szFull, pJournal);
}
