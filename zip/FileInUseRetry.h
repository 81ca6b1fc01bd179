// A file that a virus scanner or an indexer holds for a moment: the operation
// is tried again for a while before it counts as failed.
#pragma once

#include <windows.h>

// How long an operation on a file in use is tried again.
constexpr DWORD FILE_IN_USE_RETRY_MS = 5000;

// True when dwError says that another program has the file at pszPath open
// (a sharing or lock violation, or access denied to a file that is not read-only).
inline bool IsFileInUseError(DWORD dwError, LPCSTR pszPath)
{
    if (dwError == ERROR_SHARING_VIOLATION || dwError == ERROR_LOCK_VIOLATION)
        return true;
    if (dwError != ERROR_ACCESS_DENIED)
        return false;
    const DWORD dw = ::GetFileAttributesA(pszPath);
    return dw != INVALID_FILE_ATTRIBUTES && !(dw & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

// Runs op (true on success) until it succeeds, fails for another reason, or
// FILE_IN_USE_RETRY_MS have passed. The last error is op's own.
template <class Op>
bool RetryWhileInUse(LPCSTR pszPath, Op op)
{
    const DWORD dwStart = ::GetTickCount();
    DWORD dwPause = 20;
    for (;;) {
        if (op())
            return true;
        const DWORD dwError = ::GetLastError();
        if (!IsFileInUseError(dwError, pszPath) || ::GetTickCount() - dwStart >= FILE_IN_USE_RETRY_MS) {
            ::SetLastError(dwError);
            return false;
        }
        ::Sleep(dwPause);
        if (dwPause < 200)
            dwPause *= 2;
    }
}
