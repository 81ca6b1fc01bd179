// Maps an item's host system and external attributes to Win32 file attributes.
#pragma once

#include <windows.h>

// wVersionMadeBy: the central record's 16-bit field, host system in its high byte.
DWORD MapItemAttributes(WORD wVersionMadeBy, DWORD dwExternalAttributes);
