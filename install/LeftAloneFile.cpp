#include "install/LeftAloneFile.h"

#include "zip/FileInUseRetry.h"
#include "zip/ScopedFileHandle.h"

namespace {

FILETIME ToFileTime(ULONGLONG n)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(n);
    ft.dwHighDateTime = static_cast<DWORD>(n >> 32);
    return ft;
}

}  // namespace

DWORD AttributesOfExtractedFile(DWORD dwItemAttributes)
{
    return (dwItemAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) |
           FILE_ATTRIBUTE_ARCHIVE;
}

bool SetLeftAloneFile(const std::string& installDir, const JournalRecord& record, bool bUnlessSet)
{
    const std::string path = JoinInstallPath(installDir, record.path);
    LPCSTR pszPath = path.c_str();
    WIN32_FILE_ATTRIBUTE_DATA now;
    if (!::GetFileAttributesExA(pszPath, GetFileExInfoStandard, &now)) {
        const DWORD dwError = ::GetLastError();
        // Gone since: nothing to set, and nothing that an upgrade put there.
        if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
            return true;
        ::SetLastError(dwError);
        return false;
    }
    const DWORD dwNow = now.dwFileAttributes;
    if (dwNow & FILE_ATTRIBUTE_DIRECTORY)
        return true;  // not the file that was left there
    const ULONGLONG nWriteTimeNow =
        (static_cast<ULONGLONG>(now.ftLastWriteTime.dwHighDateTime) << 32) | now.ftLastWriteTime.dwLowDateTime;
    const bool bAttributesSet = (dwNow & SETTABLE_ATTRIBUTES) == (record.dwAttributes & SETTABLE_ATTRIBUTES);
    // Set already (by a recovery that was cut short): the three times are
    // set in one call, before the attributes.
    if (bUnlessSet && bAttributesSet && nWriteTimeNow == record.nWriteTime)
        return true;
    // The times through a handle that asks for its attributes only, which
    // a read-only file and one that other programs hold open both allow.
    {
        CScopedFileHandle file;
        const bool bOpen = RetryWhileInUse(pszPath, [&] {
            file.Reset(::CreateFileA(pszPath, FILE_WRITE_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     /*lpSecurityAttributes=*/nullptr, OPEN_EXISTING, 0, /*hTemplateFile=*/nullptr));
            return file.IsValid();
        });
        if (!bOpen)
            return false;
        const FILETIME creation = ToFileTime(record.nCreationTime);
        const FILETIME access = ToFileTime(record.nAccessTime);
        const FILETIME write = ToFileTime(record.nWriteTime);
        if (!::SetFileTime(file.Get(), &creation, &access, &write))
            return false;
    }
    const DWORD dwWanted = record.dwAttributes ? record.dwAttributes : FILE_ATTRIBUTE_NORMAL;
    if (bAttributesSet)
        return true;
    return RetryWhileInUse(pszPath, [&] { return ::SetFileAttributesA(pszPath, dwWanted) != FALSE; });
}
