// Reduces an item name from the archive to a relative path without '..'
// components, so that joining it to a directory cannot leave that directory.
#pragma once

#include <windows.h>

// Sanitises the zero-terminated pszName in place. Double-byte characters of
// nCodePage are stepped over, so their trail bytes never count as separators.
void SanitizeItemName(LPSTR pszName, UINT nCodePage = CP_ACP);
