// The package file as the download writes it, through one Win32 handle that
// is opened before the first byte is written and kept to the end of the
// extraction (the caller hands it on to the package hold).
//
// The handle reads and writes and shares only reading: while it is open,
// other programs may read the file (opening it with FILE_SHARE_READ |
// FILE_SHARE_WRITE, as the C runtime's fopen does, since the file is open
// for writing), but they cannot open it for writing or deleting, delete it,
// rename it or move another file over it. So every byte that the signature's
// digest took in stays as it was until the extraction has read it.
#pragma once

#include <windows.h>

#include <cstddef>

#include "zip/ScopedFileHandle.h"

class CPackageFile {
public:
    CPackageFile() = default;
    CPackageFile(const CPackageFile&) = delete;
    CPackageFile& operator=(const CPackageFile&) = delete;

    // Opens path, or creates it empty, leaving its bytes as they are. False,
    // with GetLastError(), when it cannot (a folder, no right to write,
    // another program has it open for writing).
    bool Open(LPCSTR path);
    // The same with the right to rename the file through the handle
    // (RenameTo): a package assembled beside the one it replaces.
    bool OpenForRename(LPCSTR path);
    bool IsOpen() const { return m_file.IsValid(); }
    HANDLE Get() const { return m_file.Get(); }
    // Gives the handle up to the caller, who closes it (the hold).
    HANDLE Release() { return m_file.Release(); }
    void Close() { m_file.Close(); }

    bool GetSize(ULONGLONG& nSize) const;
    // Keeps the first nBytes and places the next write after them.
    bool KeepFirst(ULONGLONG nBytes);
    // Writes all of the bytes at the current place; false otherwise.
    bool Write(const void* pData, size_t nBytes);
    // Reads exactly nBytes from offset nAt into pBuffer; false otherwise.
    // Moves the current place, as a read does.
    bool ReadAt(ULONGLONG nAt, void* pBuffer, DWORD nBytes);
    // Forces the file's bytes to the disk; false, with GetLastError(), when it cannot.
    bool Flush();
    // Gives the file (opened by OpenForRename) the name path, replacing a
    // file there that no one holds open. False, with GetLastError(), otherwise.
    bool RenameTo(LPCSTR path);

private:
    CScopedFileHandle m_file;
};
