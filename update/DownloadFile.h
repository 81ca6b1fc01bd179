// Stores the body of an HTTP response in a local file, with byte progress,
// resuming a download that stopped early and trying again after transient
// failures.
#pragma once

#include "framework/CString.h"

class CDownloadStop;
class CPackageFile;
class CWnd;
class CWrittenBytesDigest;

// True when the whole body of url was stored in localPath. The body is
// counted in pieces of at most 1024 bytes; before each, and before the read
// that finds its end, the amount of the file received so far (resumed bytes
// included) goes to progressWnd (may be NULL).
//
// A download that stops early keeps its partial file and a side file beside
// it (see PartialDownload.h); the next call for the same URL asks only for
// the rest, as long as the server's validator (a strong ETag, or else
// Last-Modified) still names the same body, and takes a partial answer only
// when it carries that validator. Cut connections, time-outs and 408, 429
// and 5xx answers are tried again up to DOWNLOAD_MAX_RETRIES times, each try
// resuming where the last stopped; a server that cannot give the rest makes
// the call start again from byte 0, once, as one of those tries, and ask for
// the whole body from then on. Any other answer that is not 2xx fails at
// once, and its body is not stored.
// Over all tries the call gives up once no byte has arrived for
// GetDownloadStallBudget().
//
// pStop (may be NULL): raised from another thread, the call returns false
// within about a second, keeping the partial file for a later resume; then
// pStop->IsRequested() tells a stop from a failure. Throws
// CInternetException* only when no internet session can be made.
bool DownloadFile(const CString& url, const CString& localPath, CWnd* progressWnd, CDownloadStop* pStop = nullptr);

// The same, writing through file (see PackageFile.h): it is opened before
// the first byte is written, unless the caller opened it already, and stays
// open when the call returns, so that the caller can hold the package from
// its first byte to the end of its extraction. pDigest (may be NULL) takes
// in the file's bytes as they are written: after a true result it has taken
// in exactly the bytes of the whole file, the kept part of a resumed file
// included (read back once, when the resume starts).
bool DownloadFile(const CString& url, const CString& localPath, CWnd* progressWnd, CDownloadStop* pStop,
                  CPackageFile& file, CWrittenBytesDigest* pDigest);
