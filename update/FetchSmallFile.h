// Fetches a small HTTP body into memory, with the download's session settings.
#pragma once

#include <cstddef>
#include <string>

#include "framework/CString.h"

class CDownloadStop;

// False when the URL cannot be opened or read, or the body passes nMaxBytes.
// An answer other than 2xx is a failure.
// pStop (may be NULL): raised from another thread, the fetch ends at once with false.
bool FetchSmallFile(const CString& url, size_t nMaxBytes, std::string& body, CDownloadStop* pStop = nullptr);
