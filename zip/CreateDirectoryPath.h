// Makes sure that a base directory and every directory of a path below it exist.
#pragma once

#include <windows.h>

// pszBase: none, or a directory path ending in a separator; only the base
// itself is created, not its ancestors. The chain of pszPath is created from
// the outermost missing directory inwards. Failures are not reported; a level
// whose composed path does not fit ZIP_MAX_PATH characters is not created.
void CreateDirectoryPath(LPCSTR pszBase, LPCSTR pszPath);
