#include "zip/ZipItemData.h"

#include "zip/ZipEncryptionCheck.h"

CZipItemData::CZipItemData(unzFile uf, CZipHandleStream& archive, const ZipItemCheck& check) : m_uf(uf)
{
    const bool bEncrypted = (check.wFlags & 0x0001) != 0;
    const int nOpen = bEncrypted ? unzOpenCurrentFilePassword(m_uf, "") : unzOpenCurrentFile(m_uf);
    // minizip may leave the item open even when opening failed; close it in any case.
    m_bOpen = true;
    if (nOpen != UNZ_OK) {
        m_bOpenFailed = true;
        return;
    }
    if (bEncrypted) {
        // The header lies just before the data position that minizip now reports.
        const ZPOS64_T nDataPos = unzGetCurrentFileZStreamPos64(m_uf);
        BYTE header[ZIP_ENCRYPTION_HEADER_SIZE];
        if (nDataPos < ZIP_ENCRYPTION_HEADER_SIZE
            || !archive.ReadAt(nDataPos - ZIP_ENCRYPTION_HEADER_SIZE, header, sizeof header)) {
            m_bOpenFailed = true;
            return;
        }
        const BYTE nCheckByte = EncryptionCheckByte(check.wFlags, check.dwCrc, check.dwDosDateTime);
        m_bWrongPassword = !EncryptionHeaderMatches(header, nCheckByte);
    }
}

ZipPass CZipItemData::Read(void* pBuffer, unsigned nSize)
{
    if (m_bWrongPassword)
        return { ZIPPASS_WRONG_PASSWORD, 0, false };
    if (m_bOpenFailed || !m_bOpen)
        return { ZIPPASS_FAILED, 0, false };
    const int nRead = unzReadCurrentFile(m_uf, pBuffer, nSize);
    if (nRead < 0)
        return { ZIPPASS_FAILED, 0, false };
    // minizip returns 0 (UNZ_EOF) only once the item's data has ended.
    const bool bEnd = nRead == 0 || unzeof(m_uf) == 1;
    return { ZIPPASS_DATA, static_cast<DWORD>(nRead), bEnd };
}

bool CZipItemData::Close()
{
    if (!m_bOpen)
        return true;
    m_bOpen = false;
    return unzCloseCurrentFile(m_uf) != UNZ_CRCERROR;
}
