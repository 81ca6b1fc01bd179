// Names that Windows would not store as an ordinary file below a directory.
#pragma once

#include <windows.h>

// True when pszPath (relative, separators of both kinds) names only ordinary
// files and directories: no component is a device name that Windows reserves
// in every folder (CON, PRN, AUX, NUL, COM0-9, LPT0-9, in any case, with any
// extension, trailing dots or spaces) and no ':' (a drive or a data stream).
bool IsSafeItemPath(LPCSTR pszPath);
