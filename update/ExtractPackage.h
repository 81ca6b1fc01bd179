// The extraction driver: unpacks the package in the install directory into it,
// item by item, with the share of items begun on the status line.
#pragma once

#include <functional>

#include "framework/CString.h"
#include "framework/CWnd.h"

// getInstallDirectory is asked afresh for the archive path and for every item.
// With hPackage (the package held open since its check, CPackageHold) the
// archive is read through that handle, not reopened by its path.
// True when the archive opened and holds at least one item, whatever happened
// to the single items; false (with "ZIP file cannot be unzipped" on the
// status line) otherwise.
bool ExtractPackageInto(const std::function<CString()>& getInstallDirectory, CWnd* pStatusLine,
                        HANDLE hPackage = INVALID_HANDLE_VALUE);
