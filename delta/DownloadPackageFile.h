// The package download of an upgrade: the delta from the kept package where
// it can be made, the whole download otherwise.
#pragma once

#include "framework/CString.h"

class CDownloadStop;
class CPackageFile;
class CWnd;
class CWrittenBytesDigest;

// Where the bytes of a stored package came from.
enum class PackageOrigin {
    Downloaded,  // all received by this call
    Resumed,     // the first ones left by an earlier call, which nothing has checked
    Assembled,   // from the kept package, with the bytes that changed
};

// The package download of an upgrade: like the call above, but when the
// install directory keeps a complete earlier package at localPath and the
// server answers range requests, the new package is assembled from the kept
// one and the bytes that changed (see PackageDelta.h), and replaces it once
// whole. Any case where that cannot be done ends in the whole download
// above, into localPath. origin tells how the package came.
bool DownloadPackageFile(const CString& url, const CString& localPath, CWnd* progressWnd, CDownloadStop* pStop,
                         CPackageFile& file, CWrittenBytesDigest* pDigest, PackageOrigin& origin);
