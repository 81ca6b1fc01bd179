// What a download that stopped early leaves beside its partial file, so that
// the next download of the same URL can ask for the rest only.
//
// The side file is the package path followed by ".partial" (for the package,
// "scrivel.zip.partial" in the install directory). Text, one "key=value" per
// line:
//     url=<the URL the bytes came from>
//     length=<the whole body's length, in bytes>
//     validator=<the answer's strong ETag, or else its Last-Modified>
// It is written when a whole body starts to arrive and removed when the
// download completes; the partial file's own size tells how much arrived.
#pragma once

#include <windows.h>

#include <string>

#include "framework/CString.h"

struct CPartialDownload {
    std::string strUrl;
    ULONGLONG nLength = 0;
    std::string strValidator;
};

CString PartialDownloadPath(const CString& localPath);
// False when there is no side file or it is not complete.
bool ReadPartialDownload(const CString& localPath, CPartialDownload& partial);
bool WritePartialDownload(const CString& localPath, const CPartialDownload& partial);
// False, with GetLastError(), when a side file is there and cannot be deleted.
bool RemovePartialDownload(const CString& localPath);
