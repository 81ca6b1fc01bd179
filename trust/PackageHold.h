// Keeps the package open until the end of its extraction, so that the bytes
// checked are the bytes unpacked. The updater holds the handle that the
// download wrote the package through (CPackageFile, opened before its first
// byte); Open holds a package that is already on the disk.
//
// While the hold is open, others may read the package, and no one can write
// it, open it for deleting, delete it, rename it or move another file over
// it. A hold taken from the download's handle has write access itself, so a
// reader must share writing too (FILE_SHARE_READ | FILE_SHARE_WRITE, as the
// C runtime's fopen does); a hold made by Open lets in any reader.
#pragma once

#include <windows.h>

#include "zip/ScopedFileHandle.h"

class CPackageHold {
public:
    CPackageHold() = default;
    ~CPackageHold() = default;
    CPackageHold(const CPackageHold&) = delete;
    CPackageHold& operator=(const CPackageHold&) = delete;

    // Opens the file for reading and lets others only read it: while the hold
    // is open no one can write, rename or delete it. False when it cannot be
    // opened (missing, or someone else has it open for writing).
    bool Open(LPCSTR path);
    // Holds hFile, opened elsewhere with no sharing but reading (the
    // download's handle); the hold closes it.
    void Take(HANDLE hFile) { m_file.Reset(hFile); }
    // The held handle; INVALID_HANDLE_VALUE when nothing is held. Stays owned
    // by the hold: readers read through it or through a duplicate of it.
    HANDLE Get() const { return m_file.Get(); }
    bool IsOpen() const { return m_file.IsValid(); }
    void Close() { m_file.Close(); }

private:
    CScopedFileHandle m_file;
};
