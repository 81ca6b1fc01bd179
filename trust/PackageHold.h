// Keeps the downloaded package open from the start of its check to the end of
// its extraction, so that the bytes checked are the bytes unpacked.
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
    // The held handle; INVALID_HANDLE_VALUE when nothing is held. Stays owned
    // by the hold: readers read through it or through a duplicate of it.
    HANDLE Get() const { return m_file.Get(); }
    bool IsOpen() const { return m_file.IsValid(); }
    void Close() { m_file.Close(); }

private:
    CScopedFileHandle m_file;
};
