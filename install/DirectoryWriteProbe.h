// Whether this process may write a directory as an upgrade does, as Windows
// answers it: a file of a unique name is made there and removed again, and
// the installed scrivel.exe, where there is one, is opened to be written and
// moved, and closed unchanged. Nothing is guessed from the path or read from
// the ACL.
#pragma once

#include <windows.h>

#include <string>

enum DirectoryWriteAccess {
    DIRECTORY_WRITABLE,
    DIRECTORY_ACCESS_DENIED,  // ERROR_ACCESS_DENIED: another account may write it
    DIRECTORY_WRITE_FAILED,   // any other error (missing, not a directory, ...)
};

// The probe's name starts with this, so that it can be told from the user's files.
const char DIRECTORY_PROBE_PREFIX[] = ".scrivel-write-probe-";

// pdwError: the Win32 error when the probe could not be made.
DirectoryWriteAccess ProbeDirectoryWrite(const std::string& dir, DWORD* pdwError = nullptr);
