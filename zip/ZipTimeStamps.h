// Item time stamps: DOS date and time, Unix seconds, and the extended
// timestamp block ('UT', 0x5455) of a local extra field.
#pragma once

#include <windows.h>

#include <cstddef>

struct ZipItemInfo;

// The DOS stamp as a calendar time, without any time-zone adjustment. A date
// or time that is no valid calendar time gives a zero FILETIME.
FILETIME DosStampToFileTime(WORD date, WORD time);

// Signed seconds since 1970-01-01 00:00:00 UTC as a FILETIME (UTC).
FILETIME UnixStampToFileTime(LONG seconds);

// The DOS stamp read as local time and converted to UTC; zero when the stamp
// is invalid or cannot be converted.
FILETIME DosStampToUtcFileTime(DWORD dwDosDateTime);

// Walks the local extra field and lets the first extended timestamp block
// replace writeTime, accessTime and creationTime as its flags say. Times that
// the block announces but whose bytes lie beyond its data or the field are
// skipped; nothing outside pField[0, nLength) is read.
void ApplyExtendedTimestamp(const BYTE* pField, size_t nLength, ZipItemInfo* pInfo);

inline bool IsZeroFileTime(const FILETIME& ft)
{
    return ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0;
}
