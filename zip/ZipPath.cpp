/*
 * Builds and splits paths in fixed buffers without ever truncating: a result that does not fit
 * leaves an empty string and returns false. The base directory functions feed the process's
 * directory through the same join, so one length check serves them all.
 */
#include "zip/ZipPath.h"

#include <cstring>

int FindLastZipSeparator(LPCSTR pszPath)
{
    int nLast = -1;
    for (int i = 0; pszPath[i] != '\0'; ++i) {
        if (IsZipSeparator(pszPath[i]))
            nLast = i;
    }
    return nLast;
}

bool JoinZipPath(char (&pszOut)[ZIP_MAX_PATH], LPCSTR pszFirst, LPCSTR pszSecond, LPCSTR pszThird)
{
    const size_t nFirst = std::strlen(pszFirst);
    const size_t nSecond = std::strlen(pszSecond);
    const size_t nThird = std::strlen(pszThird);
    // Each length is checked alone first, so the sum cannot wrap. With a limit of 260, 259
    // characters fit beside the terminator.
    if (nFirst >= ZIP_MAX_PATH || nSecond >= ZIP_MAX_PATH || nThird >= ZIP_MAX_PATH
        || nFirst + nSecond + nThird >= ZIP_MAX_PATH) {
        pszOut[0] = '\0';
        return false;
    }
    std::memcpy(pszOut, pszFirst, nFirst);
    std::memcpy(pszOut + nFirst, pszSecond, nSecond);
    std::memcpy(pszOut + nFirst + nSecond, pszThird, nThird);
    pszOut[nFirst + nSecond + nThird] = '\0';
    return true;
}

bool CopyZipPathPrefix(char (&pszOut)[ZIP_MAX_PATH], LPCSTR pszPath, size_t nLength)
{
    // The caller keeps nLength within pszPath; only the output's size is checked here.
    if (nLength >= ZIP_MAX_PATH) {
        pszOut[0] = '\0';
        return false;
    }
    std::memcpy(pszOut, pszPath, nLength);
    pszOut[nLength] = '\0';
    return true;
}

bool MakeBaseDirectory(LPCSTR pszCurrentDirectory, char (&pszBase)[ZIP_MAX_PATH])
{
    const size_t nLength = std::strlen(pszCurrentDirectory);
    // "C:\" stays as it is, while "C:\dir" gains a '\'.
    const bool bNeedsSeparator = nLength == 0 || !IsZipSeparator(pszCurrentDirectory[nLength - 1]);
    return JoinZipPath(pszBase, pszCurrentDirectory, bNeedsSeparator ? "\\" : "");
}

bool CaptureBaseDirectory(char (&pszBase)[ZIP_MAX_PATH])
{
    char szCurrent[ZIP_MAX_PATH];
    const DWORD nLength = ::GetCurrentDirectoryA(ZIP_MAX_PATH, szCurrent);
    // A buffer that is too small yields the size needed, and 0 means failure.
    if (nLength == 0 || nLength >= ZIP_MAX_PATH) {
        pszBase[0] = '\0';
        return false;
    }
    return MakeBaseDirectory(szCurrent, pszBase);
}
