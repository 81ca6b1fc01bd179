/*
 * Tests whether an item's 12-byte encryption header fits the empty password, by decrypting it with
 * three rolling keys and comparing the last plain byte with the one expected from the item's
 * record.
 */
#include "zip/ZipEncryptionCheck.h"

#include <zlib.h>

namespace {

class CTraditionalKeys {
public:
    CTraditionalKeys() : m_pCrcTable(get_crc_table()) {}

    BYTE Decrypt(BYTE nCipher)
    {
        // With the initial key 0x34567890, nTemp is 0x7892, and bits 8 to 15 of 0x7892 * 0x7893
        // give 0xAB, the byte XORed onto the first cipher byte.
        const DWORD nTemp = (m_nKey2 & 0xFFFF) | 2;
        const BYTE nPlain = static_cast<BYTE>(nCipher ^ static_cast<BYTE>(((nTemp * (nTemp ^ 1)) >> 8) & 0xFF));
        Update(nPlain);
        return nPlain;
    }

private:
    void Update(BYTE nPlain)
    {
        m_nKey0 = m_pCrcTable[(m_nKey0 ^ nPlain) & 0xFF] ^ (m_nKey0 >> 8);
        m_nKey1 = (m_nKey1 + (m_nKey0 & 0xFF)) * 134775813 + 1;
        m_nKey2 = m_pCrcTable[(m_nKey2 ^ (m_nKey1 >> 24)) & 0xFF] ^ (m_nKey2 >> 8);
    }

    const z_crc_t* m_pCrcTable;
    // The initial keys; an empty password adds nothing to them.
    DWORD m_nKey0 = 0x12345678;
    DWORD m_nKey1 = 0x23456789;
    DWORD m_nKey2 = 0x34567890;
};

}  // namespace

BYTE EncryptionCheckByte(WORD wFlags, DWORD dwCrc, DWORD dwDosDateTime)
{
    // The DOS time is the low word, so 0x5A218C40 gives 0x8C.
    if (wFlags & 0x0008)
        return static_cast<BYTE>((dwDosDateTime >> 8) & 0xFF);
    return static_cast<BYTE>(dwCrc >> 24);
}

bool EncryptionHeaderMatches(const BYTE (&header)[ZIP_ENCRYPTION_HEADER_SIZE], BYTE nCheckByte)
{
    CTraditionalKeys keys;
    BYTE nLast = 0;
    // Each plain byte feeds the keys for the next, so all twelve must be decrypted in order to
    // reach the last.
    for (BYTE nCipher : header)
        nLast = keys.Decrypt(nCipher);
    return nLast == nCheckByte;
}
