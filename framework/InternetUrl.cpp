/*
 * Splits a URL with WinInet into fixed local buffers and copies the pieces to the caller's
 * CUrlParts only when that succeeds.
 */
#include "framework/InternetUrl.h"

bool CrackUrl(LPCSTR pstrURL, CUrlParts& parts)
{
    char host[INTERNET_MAX_HOST_NAME_LENGTH] = "";
    char path[INTERNET_MAX_URL_LENGTH] = "";
    char extra[INTERNET_MAX_URL_LENGTH] = "";
    URL_COMPONENTSA components = {};
    components.dwStructSize = sizeof components;
    components.lpszHostName = host;
    components.dwHostNameLength = sizeof host;
    components.lpszUrlPath = path;
    components.dwUrlPathLength = sizeof path;
    components.lpszExtraInfo = extra;
    components.dwExtraInfoLength = sizeof extra;
    if (!::InternetCrackUrlA(pstrURL, 0, 0, &components))
        return false;
    parts.nScheme = components.nScheme;
    parts.strServer = host;
    // An empty path with the extra part ?a=1 becomes /?a=1.
    parts.strObject = CString(path[0] ? path : "/") + extra;
    parts.nPort = components.nPort;
    return true;
}
