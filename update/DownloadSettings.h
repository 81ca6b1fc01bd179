// Limits of every download: how long WinInet may wait, and how large a body may grow.
#pragma once

#include <windows.h>
#include <wininet.h>

class CInternetSession;

// Connect, send and receive time-outs of WinInet, in milliseconds. A server
// that stops sending ends the download after about this long.
const DWORD DOWNLOAD_DEFAULT_TIMEOUT_MS = 30000;

DWORD GetDownloadTimeouts();
void SetDownloadTimeouts(DWORD dwMilliseconds);

// Largest package body stored, in bytes (the built-in maximum unless set).
DWORD GetMaxDownloadSize();
void SetMaxDownloadSize(DWORD dwBytes);

// The settings that every session of the download uses, right after creation.
void ConfigureDownloadSession(CInternetSession& session);

// How long a download goes on, over all its tries, after the last byte (or
// answer) that arrived: a stalled server cannot hold the user much longer
// than one time-out did before tries were repeated.
const DWORD DOWNLOAD_DEFAULT_STALL_BUDGET_MS = 55000;

DWORD GetDownloadStallBudget();
void SetDownloadStallBudget(DWORD dwMilliseconds);

// Request flags of every download: fetched from the server even when a cache
// holds a copy, no cache entry, binary transfer.
const DWORD DOWNLOAD_OPEN_FLAGS = INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_TRANSFER_BINARY;
