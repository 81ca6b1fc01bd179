// Fetches a small HTTP body into memory, with the download's session settings.
#pragma once

#include <cstddef>
#include <string>

#include "framework/CString.h"

// False when the URL cannot be opened or read, or the body passes nMaxBytes.
// An answer other than 2xx is a failure.
bool FetchSmallFile(const CString& url, size_t nMaxBytes, std::string& body);
