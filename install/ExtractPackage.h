// The extraction driver: unpacks the package in the install directory into it,
// item by item, with the share of items begun on the status line.
#pragma once

#include <functional>
#include <string>

#include "framework/CString.h"
#include "framework/CWnd.h"

class CPendingUpgrade;

// getInstallDirectory is asked afresh for the archive path and for every item.
// True when the archive opened, holds at least one item, and every item was
// extracted in full. False when it does not open or holds no items (with
// "ZIP file cannot be unzipped" on the status line), and when an item fails:
// the walk stops there and every change is rolled back, so the install
// directory holds what it held before (and the package).
// With hPackage (the package held open since its first written byte, CPackageHold) the
// archive is read through that handle, not reopened by its path.
// When *pStopRequested turns non-zero (from any thread), the walk stops before
// the next item and everything is rolled back, as after a failed item.
// Before any change, every item's name is checked (CInstallPlan): a package
// with a name that is refused changes nothing. With pSignatureToKeep, that
// signature is kept beside the package as the last step of the upgrade, so
// that it commits and rolls back with the files.
// The result is what the install directory holds afterwards: true only when
// the upgrade was marked complete on disk (its backups then removed, or left
// to the next start where one is held).
// With pPending, the call returns true as soon as every file of the release
// has its name and its bytes, as every program sees them: the flushes of
// most files, the completion mark and the removal of the backups wait in
// *pPending for the caller, who completes it once the user no longer waits.
// Until then (and should the process end first) the next start rolls the
// upgrade back. The completion also gives the installed files that held
// their items' bytes already, and were left alone, their items' attributes
// and times.
bool ExtractPackageInto(const std::function<CString()>& getInstallDirectory, CWnd* pStatusLine,
                        HANDLE hPackage = INVALID_HANDLE_VALUE, const volatile LONG* pStopRequested = nullptr,
                        const std::string* pSignatureToKeep = nullptr, CPendingUpgrade* pPending = nullptr);
