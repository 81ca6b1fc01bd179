/*
 * Converts the time stamps of zip items to FILETIME. DOS stamps are unpacked into calendar fields
 * and validated by Windows, then shifted from local time to UTC; Unix stamps need only arithmetic.
 * The extra field walk overwrites just those times in the record that its block supplies, so
 * values set there earlier survive as fallbacks.
 */
#include "zip/ZipTimeStamps.h"

#include <algorithm>

#include "zip/ZipItemInfo.h"

namespace {

constexpr WORD EXTENDED_TIMESTAMP_TAG = 0x5455;  // 'U', 'T'
constexpr LONGLONG SECONDS_1601_TO_1970 = 11644473600LL;
constexpr LONGLONG TICKS_PER_SECOND = 10000000LL;

WORD ReadLittle16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

DWORD ReadLittle32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16)
        | (static_cast<DWORD>(p[3]) << 24);
}

// Times are packed without gaps in the order of their flag bits. Flags 5 mean a write time at
// offset 1 and a creation time at offset 5, so 9 bytes are needed; with 7, only the write time is
// set.
void ApplyTimestampBlock(const BYTE* pData, size_t nDataLength, ZipItemInfo* pInfo)
{
    if (nDataLength < 1)
        return;
    const BYTE nFlags = pData[0];
    FILETIME* const targets[] = { &pInfo->writeTime, &pInfo->accessTime, &pInfo->creationTime };
    size_t nPos = 1;
    for (int nBit = 0; nBit < 3; ++nBit) {
        if ((nFlags & (1 << nBit)) == 0)
            continue;
        if (nPos + 4 > nDataLength)
            return;
        *targets[nBit] = UnixStampToFileTime(static_cast<LONG>(ReadLittle32(pData + nPos)));
        nPos += 4;
    }
}

}  // namespace

FILETIME DosStampToFileTime(WORD date, WORD time)
{
    SYSTEMTIME st = {};
    // Date 0x5A21 gives 45, 1 and 1: 1 January 2025.
    st.wYear = static_cast<WORD>(1980 + ((date >> 9) & 0x7F));
    st.wMonth = static_cast<WORD>((date >> 5) & 0x0F);
    st.wDay = static_cast<WORD>(date & 0x1F);
    st.wHour = static_cast<WORD>((time >> 11) & 0x1F);
    st.wMinute = static_cast<WORD>((time >> 5) & 0x3F);
    // Seconds are stored halved, so 29 means 58.
    st.wSecond = static_cast<WORD>((time & 0x1F) * 2);
    st.wMilliseconds = 0;
    FILETIME ft = {};
    // Refuses impossible fields, such as month 0 or second 60.
    if (!::SystemTimeToFileTime(&st, &ft))
        return FILETIME{};
    return ft;
}

FILETIME UnixStampToFileTime(LONG seconds)
{
    // Widened before adding, so stamps before 1970 stay positive: -1 becomes 11644473599 seconds.
    const ULONGLONG nTicks =
        static_cast<ULONGLONG>((static_cast<LONGLONG>(seconds) + SECONDS_1601_TO_1970) * TICKS_PER_SECOND);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(nTicks & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(nTicks >> 32);
    return ft;
}

FILETIME DosStampToUtcFileTime(DWORD dwDosDateTime)
{
    const FILETIME local = DosStampToFileTime(HIWORD(dwDosDateTime), LOWORD(dwDosDateTime));
    FILETIME utc = {};
    if (IsZeroFileTime(local) || !::LocalFileTimeToFileTime(&local, &utc))
        return FILETIME{};
    return utc;
}

void ApplyExtendedTimestamp(const BYTE* pField, size_t nLength, ZipItemInfo* pInfo)
{
    size_t nOffset = 0;
    while (nOffset + 4 < nLength) {
        const WORD wTag = ReadLittle16(pField + nOffset);
        const size_t nDataLength = ReadLittle16(pField + nOffset + 2);
        if (wTag == EXTENDED_TIMESTAMP_TAG) {
            // A block that claims more than the field holds is cut to what remains.
            const size_t nAvailable = std::min(nDataLength, nLength - (nOffset + 4));
            ApplyTimestampBlock(pField + nOffset + 4, nAvailable, pInfo);
            return;
        }
        // Moves on by at least the 4 header bytes, so empty blocks cannot stall the walk.
        nOffset += 4 + nDataLength;
    }
}
