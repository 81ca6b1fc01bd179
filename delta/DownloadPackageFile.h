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

// The package download of an upgrade: like DownloadFile, but when the
// install directory keeps a complete earlier package at localPath and the
// server answers range requests, the new package is assembled from the kept
// one and the bytes that changed (see PackageDelta.h). Any case where that
// cannot be done ends in the whole download.
//
// While a package is kept, nothing writes it: the new one, assembled or
// downloaded whole, is written beside it at storedPath (localPath + ".new")
// and takes its place only through PlaceAcceptedPackage, once its signature
// has accepted it. Without a kept package (a first install, or a partial
// download left to resume) storedPath is localPath. origin tells how the
// package came.
bool DownloadPackageFile(const CString& url, const CString& localPath, CWnd* progressWnd, CDownloadStop* pStop,
                         CPackageFile& file, CWrittenBytesDigest* pDigest, PackageOrigin& origin,
                         CString& storedPath);

// Moves the accepted package at storedPath over the one at localPath,
// through file's handle (which keeps its hold), after forcing its bytes to
// the disk; its side file goes. Nothing to do when the two are one path.
// False, with the reason in the log, when it cannot.
bool PlaceAcceptedPackage(CPackageFile& file, const CString& storedPath, const CString& localPath,
                          PackageOrigin origin);
