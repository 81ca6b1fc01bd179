// The package file's writes with the signature's digest kept in step: every
// byte written goes through the digest once, in file order, and a file that
// goes on after bytes the digest has not taken in (an earlier run's) has
// those bytes read back into a restarted digest first.
#pragma once

#include <windows.h>

#include <cstddef>

class CDownloadStop;
class CPackageFile;
class CWrittenBytesDigest;

class CDigestedWrites {
public:
    CDigestedWrites(CPackageFile& file, CWrittenBytesDigest* pDigest) : m_file(file), m_pDigest(pDigest) {}
    CDigestedWrites(const CDigestedWrites&) = delete;
    CDigestedWrites& operator=(const CDigestedWrites&) = delete;

    // The file starts again from byte 0 (the caller restarts the digest).
    void StartWhole() { m_nDigested = 0; }
    // Keeps the file's first nKept bytes and places the next write after
    // them. bReadBack tells whether they were read back into the digest.
    // False when they cannot be, or a stop came meanwhile, or the file
    // cannot be cut there.
    bool ContinueAfter(ULONGLONG nKept, CDownloadStop& stop, bool& bReadBack);
    // Writes all of the bytes and hands them to the digest; false otherwise.
    bool Write(const void* pData, size_t nBytes);

private:
    static const ULONGLONG NOT_DIGESTED = ~0ULL;

    CPackageFile& m_file;
    CWrittenBytesDigest* m_pDigest;
    // How many of the file's first bytes the digest has taken in; NOT_DIGESTED
    // when that is not known (nothing yet, or a failed write).
    ULONGLONG m_nDigested = NOT_DIGESTED;
};
