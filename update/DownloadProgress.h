// The byte count of a running download, shown in a progress window.
#pragma once

#include <windows.h>

#include "framework/CString.h"

class CWnd;

// "unzipping scrivel.zip (%d%cB) into chosen directory..." for nBytes
// received: whole KiB up to 1024 KiB (1049599 bytes), then whole MiB.
CString FormatDownloadProgress(DWORD nBytes);

class CDownloadProgress {
public:
    explicit CDownloadProgress(CWnd* pProgressWnd) : m_pWnd(pProgressWnd) {}

    // Sets the text for nBytes; a text equal to the one shown last is not set again.
    void Show(DWORD nBytes);

private:
    CWnd* m_pWnd;
    bool m_bShown = false;
    int m_nLastValue = 0;
    char m_chLastUnit = 0;
};
