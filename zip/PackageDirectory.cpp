/*
 * Parses zip records from bytes already in memory and opens no file itself. FindPackageEndRecords
 * comes first: it fills end, or asks for a longer tail and is then called again.
 * ReadPackageDirectory uses that end to walk the central records, while ReadLocalHeaderSize works
 * alone on one local header. Numbers are read as little-endian, and offsets and sizes are checked
 * against the bytes at hand before anything is read through them.
 */
#include "zip/PackageDirectory.h"

namespace {
const DWORD END_SIGNATURE = 0x06054b50;
const DWORD ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
const DWORD ZIP64_END_SIGNATURE = 0x06064b50;
const DWORD CENTRAL_SIGNATURE = 0x02014b50;
const DWORD LOCAL_SIGNATURE = 0x04034b50;
const size_t END_SIZE = 22;
const size_t ZIP64_LOCATOR_SIZE = 20;
const size_t ZIP64_END_SIZE = 56;
const size_t CENTRAL_SIZE = 46;
const WORD ZIP64_EXTRA_ID = 0x0001;

WORD Get16(const char* p)
{
    // Read as unsigned, so that a byte of 0x80 or more is not sign-extended over the other one.
    // The bytes 34 12 give 0x1234.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<WORD>(u[0] | (u[1] << 8));
}

DWORD Get32(const char* p)
{
    return static_cast<DWORD>(Get16(p)) | (static_cast<DWORD>(Get16(p + 2)) << 16);
}

ULONGLONG Get64(const char* p)
{
    return static_cast<ULONGLONG>(Get32(p)) | (static_cast<ULONGLONG>(Get32(p + 4)) << 32);
}

// The ZIP64 extra field gives, in this order, the values that the record marks with all ones.
bool ReadZip64Extra(const char* extra, size_t nExtra, CPackageItem& item)
{
    // Each field is a 2-byte id, a 2-byte length n and n bytes. The check of n keeps at within
    // nExtra, so the subtraction cannot wrap; a rest of fewer than 4 bytes is ignored.
    for (size_t at = 0; nExtra - at >= 4;) {
        const WORD id = Get16(extra + at), n = Get16(extra + at + 2);
        if (n > nExtra - at - 4)
            return false;
        if (id == ZIP64_EXTRA_ID) {
            const char* p = extra + at + 4;
            size_t left = n;
            for (ULONGLONG* pValue : { &item.nUncompressedSize, &item.nCompressedSize, &item.nLocalHeaderOffset }) {
                // An unmarked value takes no bytes from the field: when only the local header
                // offset is marked, it is read from the first 8 bytes.
                if (*pValue != 0xFFFFFFFFu)
                    continue;
                if (left < 8)
                    return false;
                *pValue = Get64(p);
                p += 8;
                left -= 8;
            }
            return true;
        }
        at += 4 + n;
    }
    // Without a ZIP64 field the 32-bit values stand as they are.
    return true;
}
}  // namespace

PackageEndFound FindPackageEndRecords(const char* tail, size_t nTail, ULONGLONG nFileSize, CPackageEndRecords& end,
                                      ULONGLONG& nNeedFrom)
{
    if (nTail < END_SIZE || nTail > nFileSize)
        return PackageEndFound::Bad;
    const ULONGLONG nTailStart = nFileSize - nTail;
    // The last end record whose comment reaches exactly to the end of the file.
    size_t at = nTail - END_SIZE;
    // Walks back from the last place where an end record fits. With nTail 100 it starts at 78; a
    // signature at 68 counts only with a comment length of 10, as 68 + 22 + 10 = 100.
    for (;; --at) {
        if (Get32(tail + at) == END_SIGNATURE && at + END_SIZE + Get16(tail + at + 20) == nTail)
            break;
        // Gives up at the start of the tail, before at can wrap below zero, or once the comment
        // would have to be longer than its 16-bit length can say.
        if (at == 0 || nTail - at > END_SIZE + 0xFFFF)
            return PackageEndFound::Bad;
    }
    const char* e = tail + at;
    if (Get16(e + 4) != 0 || Get16(e + 6) != 0)
        return PackageEndFound::Bad;  // split archives are not packages
    end.nItems = Get16(e + 10);
    end.nDirectorySize = Get32(e + 12);
    end.nDirectoryOffset = Get32(e + 16);
    ULONGLONG nDirectoryEnd = nTailStart + at;
    // A ZIP64 locator sits directly before the end record. When there is one, the values of the
    // record it points to replace all three read above.
    if (at >= ZIP64_LOCATOR_SIZE && Get32(e - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIGNATURE) {
        const char* locator = e - ZIP64_LOCATOR_SIZE;
        const ULONGLONG nRecord = Get64(locator + 8);
        // The record lies wholly before its locator; an offset read from
        // the file is never added to, so that no sum can wrap round.
        const ULONGLONG nLocatorAt = nTailStart + (at - ZIP64_LOCATOR_SIZE);
        if (nRecord > nLocatorAt || nLocatorAt - nRecord < ZIP64_END_SIZE)
            return PackageEndFound::Bad;
        if (nRecord < nTailStart) {
            nNeedFrom = nRecord;
            return PackageEndFound::NeedEarlierBytes;
        }
        // The record starts within the tail and its 56 bytes end at or before the locator, so the
        // reads below stay inside the tail.
        const char* r = tail + (nRecord - nTailStart);
        if (Get32(r) != ZIP64_END_SIGNATURE || Get32(r + 16) != 0 || Get32(r + 20) != 0)
            return PackageEndFound::Bad;
        end.nItems = Get64(r + 32);
        end.nDirectorySize = Get64(r + 40);
        end.nDirectoryOffset = Get64(r + 48);
        // With ZIP64 the directory has to end at this record, not at the older end record behind
        // it.
        nDirectoryEnd = nRecord;
    }
    // The directory ends where the end records start: nothing may lie between.
    if (end.nDirectoryOffset > nDirectoryEnd || nDirectoryEnd - end.nDirectoryOffset != end.nDirectorySize)
        return PackageEndFound::Bad;
    if (end.nDirectoryOffset < nTailStart) {
        nNeedFrom = end.nDirectoryOffset;
        return PackageEndFound::NeedEarlierBytes;
    }
    return PackageEndFound::Found;
}

bool ReadPackageDirectory(const char* data, size_t nData, ULONGLONG nDataOffset, const CPackageEndRecords& end,
                          std::vector<CPackageItem>& items)
{
    items.clear();
    // Each test keeps the subtraction in the next one from wrapping, and the last one makes the
    // size fit the cast to size_t below.
    if (end.nDirectoryOffset < nDataOffset || end.nDirectoryOffset - nDataOffset > nData ||
        end.nDirectorySize > nData - (end.nDirectoryOffset - nDataOffset))
        return false;
    const char* p = data + (end.nDirectoryOffset - nDataOffset);
    size_t left = static_cast<size_t>(end.nDirectorySize);
    while (left > 0) {
        if (left < CENTRAL_SIZE || Get32(p) != CENTRAL_SIGNATURE)
            return false;
        CPackageItem item;
        item.wFlags = Get16(p + 8);
        item.wMethod = Get16(p + 10);
        item.dwCrc32 = Get32(p + 16);
        item.nCompressedSize = Get32(p + 20);
        item.nUncompressedSize = Get32(p + 24);
        item.nNameLength = Get16(p + 28);
        item.nExtraLength = Get16(p + 30);
        const size_t nComment = Get16(p + 32);
        item.nLocalHeaderOffset = Get32(p + 42);
        const size_t nRecord = CENTRAL_SIZE + item.nNameLength + item.nExtraLength + nComment;
        // The record's length is tested first, so that the extra field is read only inside the
        // directory. The local header offset is tested last, because the extra field may just have
        // replaced it.
        if (nRecord > left ||
            !ReadZip64Extra(p + CENTRAL_SIZE + item.nNameLength, item.nExtraLength, item) ||
            item.nLocalHeaderOffset >= end.nDirectoryOffset)
            return false;
        items.push_back(item);
        p += nRecord;
        left -= nRecord;
    }
    return items.size() == end.nItems;
}

bool ReadLocalHeaderSize(const char* header, size_t nHeader, ULONGLONG& nSize)
{
    if (nHeader < PACKAGE_LOCAL_HEADER_SIZE || Get32(header) != LOCAL_SIGNATURE)
        return false;
    // Only the fixed 30 bytes need to be present; name and extra field may lie beyond nHeader. A
    // name of 8 and an extra field of 4 bytes give 42.
    nSize = PACKAGE_LOCAL_HEADER_SIZE + Get16(header + 26) + Get16(header + 28);
    return true;
}
