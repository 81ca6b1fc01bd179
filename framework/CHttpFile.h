// The stream of an http or https URL.
#pragma once

#include "framework/CInternetFile.h"

class CHttpFile : public CInternetFile {
public:
    using CInternetFile::CInternetFile;

protected:
    // An end of data before the announced Content-Length is a broken
    // connection (WinInet reports a reset as a normal end): it throws.
    UINT ReadFromWinInet(void* lpBuf, UINT nCount) override;

private:
    bool QueryContentLength(ULONGLONG& nLength) const;

    ULONGLONG m_nReceived = 0;
};
