/*
 * Holds the download limits as process-wide values that start at the built-in defaults and can be
 * replaced at run time. The getters return the value of the moment, so a change acts on whatever
 * asks next.
 */
#include "update/DownloadSettings.h"

#include <wininet.h>

#include "ScrivelConfig.h"
#include "framework/CInternetSession.h"

// The byte counter of the download is 32 bits wide; the cap keeps it from wrapping.
static_assert(SCRIVEL_MAX_PACKAGE_SIZE > 0 && SCRIVEL_MAX_PACKAGE_SIZE <= 0xFFFFFFFFull,
              "SCRIVEL_MAX_PACKAGE_SIZE must be between 1 byte and 4 GiB - 1");

namespace {
DWORD g_dwTimeoutMs = DOWNLOAD_DEFAULT_TIMEOUT_MS;
// The assertion above guarantees that this cast cuts nothing off.
DWORD g_dwMaxSize = static_cast<DWORD>(SCRIVEL_MAX_PACKAGE_SIZE);
DWORD g_dwStallBudgetMs = DOWNLOAD_DEFAULT_STALL_BUDGET_MS;
}

DWORD GetDownloadStallBudget() { return g_dwStallBudgetMs; }
void SetDownloadStallBudget(DWORD dwMilliseconds) { g_dwStallBudgetMs = dwMilliseconds; }

DWORD GetDownloadTimeouts() { return g_dwTimeoutMs; }
void SetDownloadTimeouts(DWORD dwMilliseconds) { g_dwTimeoutMs = dwMilliseconds; }

DWORD GetMaxDownloadSize() { return g_dwMaxSize; }
void SetMaxDownloadSize(DWORD dwBytes) { g_dwMaxSize = dwBytes; }

// The time-outs are read once here; a later SetDownloadTimeouts() does not reach a session already
// configured.
void ConfigureDownloadSession(CInternetSession& session)
{
    // Results not examined: a session without them still downloads.
    session.SetOption(INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, 0);
    session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, g_dwTimeoutMs);
    session.SetOption(INTERNET_OPTION_SEND_TIMEOUT, g_dwTimeoutMs);
    session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, g_dwTimeoutMs);
}

