// Names given through a handle the caller holds open: a second name (a hard
// link) of the file, or its own name moved (a rename). The file is not
// looked up again by name, which under Wine costs an open and a close each.
#pragma once

#include <windows.h>

#include <string>

// Gives the file of hFile the further name path (absolute or relative to the
// current directory). False, with the Win32 error set, when it cannot: a
// volume without hard links, a name already there.
bool LinkOpenFile(HANDLE hFile, const std::string& path);
// Moves the file of hFile (opened with DELETE access) to path, replacing a
// file there when bReplace is set. False, with the Win32 error set, when it
// cannot: a file there that is open or read-only, say.
bool RenameOpenFile(HANDLE hFile, const std::string& path, bool bReplace);
