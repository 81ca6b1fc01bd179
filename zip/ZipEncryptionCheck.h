// The check byte test of traditional PKWARE encryption, done here because
// minizip decrypts the encryption header but never tests it.
#pragma once

#include <windows.h>

constexpr DWORD ZIP_ENCRYPTION_HEADER_SIZE = 12;

// The byte the header must end in: the high byte of the CRC-32, or of the
// DOS time when the item has a data descriptor (flag bit 3).
BYTE EncryptionCheckByte(WORD wFlags, DWORD dwCrc, DWORD dwDosDateTime);

// Decrypts the header with the empty password and compares its last byte.
bool EncryptionHeaderMatches(const BYTE (&header)[ZIP_ENCRYPTION_HEADER_SIZE], BYTE nCheckByte);
