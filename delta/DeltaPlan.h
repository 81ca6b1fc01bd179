// The order in which a delta download assembles the new package, front to
// back: which bytes are fetched from the server, which are copied from the
// kept package, and which the download holds already (the tail it fetched
// first, with the central directory).
#pragma once

#include <windows.h>

#include <vector>

#include "zip/PackageDirectory.h"

enum class DeltaSegmentKind { Fetch, Copy, Held };

// The bytes [nStart, nEnd) of the new package. A Copy lies inside the
// compressed data of the new item whose local header starts at nItemOffset;
// its first byte is found once that header has been assembled: the data
// start there plus (nStart - that data start), in the kept package, from the
// data start of the kept item whose local header is at nKeptItemOffset.
struct CDeltaSegment {
    DeltaSegmentKind kind = DeltaSegmentKind::Fetch;
    ULONGLONG nStart = 0;
    ULONGLONG nEnd = 0;
    ULONGLONG nItemOffset = 0;
    ULONGLONG nCompressedSize = 0;
    ULONGLONG nKeptItemOffset = 0;
};

// The plan for a package of nFileSize bytes whose central directory starts
// at nDirectoryOffset, with its bytes from nHeldFrom on held already. An
// item is copied when a kept item has the same CRC-32, sizes, method and
// flags and it is not encrypted; its local header and the bytes after its
// data (a data descriptor) are fetched, with some bytes of the data on
// either side. False when the items overlap or lie outside the items' area.
bool PlanDelta(const std::vector<CPackageItem>& items, ULONGLONG nDirectoryOffset, ULONGLONG nFileSize,
               ULONGLONG nHeldFrom, const std::vector<CPackageItem>& kept, std::vector<CDeltaSegment>& plan);

// The bytes that the plan copies from the kept package.
ULONGLONG PlannedCopyBytes(const std::vector<CDeltaSegment>& plan);
