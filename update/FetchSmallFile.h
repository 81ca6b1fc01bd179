// Fetches a small HTTP body into memory, with the download's session settings.
#pragma once

#include <cstddef>
#include <string>

#include "framework/CString.h"

class CDownloadStop;

// False when the URL cannot be opened or read, or the body passes nMaxBytes.
// Cut connections, time-outs and 408, 429 and 5xx answers are tried again
// as DownloadFile tries them (CDownloadTries: the same count, waits and stall
// budget); any other answer that is not 2xx fails at once.
// pStop (may be NULL): raised from another thread, the fetch, or its wait
// for the next try, ends at once with false.
bool FetchSmallFile(const CString& url, size_t nMaxBytes, std::string& body, CDownloadStop* pStop = nullptr);
