// One item's data opened in the container reader for the copy loop: read in
// passes with an end-of-item indication, closed on every path.
#pragma once

#include <windows.h>

#include <unzip.h>

#include "zip/ZipHandleStream.h"

// What the encryption check needs from the item's central record.
struct ZipItemCheck {
    WORD wFlags = 0;
    DWORD dwCrc = 0;
    DWORD dwDosDateTime = 0;
};

enum ZipPassStatus {
    ZIPPASS_DATA,            // nBytes arrived (possibly 0); bEnd tells whether the item is complete
    ZIPPASS_WRONG_PASSWORD,  // the encryption header's check byte does not match
    ZIPPASS_FAILED,          // read error, corrupt data, or no open item
};

struct ZipPass {
    ZipPassStatus status;
    DWORD nBytes;
    bool bEnd;
};

class CZipItemData {
public:
    // Opens the container reader's current item; encrypted items (flag bit 0)
    // with the empty password. A failure shows on the first Read.
    CZipItemData(unzFile uf, CZipHandleStream& archive, const ZipItemCheck& check);
    ~CZipItemData() { Close(); }
    CZipItemData(const CZipItemData&) = delete;
    CZipItemData& operator=(const CZipItemData&) = delete;

    ZipPass Read(void* pBuffer, unsigned nSize);

    // Closes the item. False when its data, read to the end, did not match its
    // stored CRC-32 (minizip compares the two as the item closes).
    bool Close();

private:
    unzFile m_uf;
    bool m_bOpen = false;
    bool m_bOpenFailed = false;
    bool m_bWrongPassword = false;
};
