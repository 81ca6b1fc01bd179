// Makes sure that a base directory and every directory of a path below it exist.
#pragma once

#include <windows.h>

class IZipDiskJournal;

// pszBase: none, or a directory path ending in a separator; only the base
// itself is created, not its ancestors. The chain of pszPath is created from
// the outermost missing directory inwards. Failures are not reported; a level
// whose composed path does not fit ZIP_MAX_PATH characters is not created.
// pJournal, when given, is told before each directory is made, and of each
// that stands already, and may refuse either: the result is then false.
// Otherwise it is true, whether or not the directories could be made.
bool CreateDirectoryPath(LPCSTR pszBase, LPCSTR pszPath, IZipDiskJournal* pJournal = nullptr);
