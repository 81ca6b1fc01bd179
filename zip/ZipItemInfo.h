// The fixed-size record that ZipArchiveReader::GetItem fills for one item.
#pragma once

#include <windows.h>

// Room for a path or a name, terminator included.
constexpr int ZIP_MAX_PATH = MAX_PATH;

struct ZipItemInfo {
    LONG index;              // position in the central directory; the count for index -1
    char name[ZIP_MAX_PATH]; // sanitised, zero-terminated
    DWORD attributes;        // FILE_ATTRIBUTE_READONLY/HIDDEN/SYSTEM/DIRECTORY/ARCHIVE only
    FILETIME accessTime;     // all three in UTC
    FILETIME creationTime;
    FILETIME writeTime;
    DWORD compressedSize;
    DWORD uncompressedSize;
};
