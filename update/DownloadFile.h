// Stores the body of an HTTP response in a local file, with byte progress.
#pragma once

#include "framework/CString.h"

class CWnd;

// True when the whole body of url was stored in localPath. Before every read
// of at most 1024 bytes the amount received so far goes to progressWnd (may be
// NULL). The response status is not looked at. On a failure after the file was
// opened, the bytes written so far stay in it. Throws CInternetException* only
// when no internet session can be made.
bool DownloadFile(const CString& url, const CString& localPath, CWnd* progressWnd);
