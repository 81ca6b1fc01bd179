// What the delta download reads of a zip package without unpacking it: the
// end records (ZIP64 too), the central directory's items, and the length of
// an item's local header.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

struct CPackageEndRecords {
    ULONGLONG nDirectoryOffset = 0;
    ULONGLONG nDirectorySize = 0;
    ULONGLONG nItems = 0;
};

// One item of the central directory, with the values that say whether its
// compressed data can be taken from another package.
struct CPackageItem {
    ULONGLONG nLocalHeaderOffset = 0;
    ULONGLONG nCompressedSize = 0;
    ULONGLONG nUncompressedSize = 0;
    DWORD dwCrc32 = 0;
    WORD wMethod = 0;
    WORD wFlags = 0;
    WORD nNameLength = 0;
    WORD nExtraLength = 0;  // of the central record; the local one may differ
};

const WORD PACKAGE_ITEM_ENCRYPTED = 0x0001;
const size_t PACKAGE_LOCAL_HEADER_SIZE = 30;

enum class PackageEndFound { Found, NeedEarlierBytes, Bad };

// Reads the end records from tail, the last nTail bytes of a file of
// nFileSize bytes. NeedEarlierBytes, with nNeedFrom, when the ZIP64 end
// record or the central directory starts before the tail: the caller reads
// from there to the end and calls again.
PackageEndFound FindPackageEndRecords(const char* tail, size_t nTail, ULONGLONG nFileSize, CPackageEndRecords& end,
                                      ULONGLONG& nNeedFrom);

// Reads the central directory from data, the file's bytes from nDataOffset
// on (the directory wholly inside). False when a record is broken, points
// past the directory, or the count differs from the end records'.
bool ReadPackageDirectory(const char* data, size_t nData, ULONGLONG nDataOffset, const CPackageEndRecords& end,
                          std::vector<CPackageItem>& items);

// The length of the local header at header (30 bytes, then name and extra
// field); false when it is not one.
bool ReadLocalHeaderSize(const char* header, size_t nHeader, ULONGLONG& nSize);
