// The parts of an http or https URL, as WinInet splits it.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "framework/CString.h"

struct CUrlParts {
    INTERNET_SCHEME nScheme = INTERNET_SCHEME_UNKNOWN;
    CString strServer;
    CString strObject;  // path and query; "/" when the URL has no path
    INTERNET_PORT nPort = 0;
};

// False when WinInet cannot split the URL (user name and password are not kept).
bool CrackUrl(LPCSTR pstrURL, CUrlParts& parts);
