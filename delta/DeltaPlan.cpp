/*
 * Lays out a new package as adjoining segments from byte 0 to nFileSize. PlanDelta matches the new
 * items against the kept ones by content, walks them in file order to build a complete
 * fetch-and-copy plan, then cuts that off where the held tail begins. The caller's plan is filled
 * only after every check has passed, so a failure leaves it empty.
 */
#include "delta/DeltaPlan.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {
// Fetched with the local header beyond what the central record tells of it:
// a local extra field may be longer than the central one (ZIP64 sizes,
// times).
const ULONGLONG HEADER_SLACK = 64;
// Fetched before the next item: a data descriptor (at most 24 bytes) and
// some bytes of the data.
const ULONGLONG TRAILER_BYTES = 32;
// A shorter copy costs more than the bytes it saves (a gap in the ranges).
const ULONGLONG MIN_COPY = 4096;

using CItemKey = std::tuple<DWORD, ULONGLONG, ULONGLONG, WORD, WORD>;

// Name and offset are left out, so an item that was renamed or moved within the package still
// matches.
CItemKey KeyOf(const CPackageItem& item)
{
    return CItemKey(item.dwCrc32, item.nCompressedSize, item.nUncompressedSize, item.wMethod, item.wFlags);
}

void Append(std::vector<CDeltaSegment>& plan, const CDeltaSegment& segment)
{
    if (segment.nStart >= segment.nEnd)
        return;
    // Only touching fetches merge: [0, 94) and [94, 200) become one range. Copies stay separate
    // because each carries its own item offsets.
    if (segment.kind == DeltaSegmentKind::Fetch && !plan.empty() && plan.back().kind == DeltaSegmentKind::Fetch &&
        plan.back().nEnd == segment.nStart) {
        plan.back().nEnd = segment.nEnd;
        return;
    }
    plan.push_back(segment);
}

CDeltaSegment Fetch(ULONGLONG nStart, ULONGLONG nEnd)
{
    CDeltaSegment s;
    s.kind = DeltaSegmentKind::Fetch;
    s.nStart = nStart;
    s.nEnd = nEnd;
    return s;
}
}  // namespace

bool PlanDelta(const std::vector<CPackageItem>& items, ULONGLONG nDirectoryOffset, ULONGLONG nFileSize,
               ULONGLONG nHeldFrom, const std::vector<CPackageItem>& kept, std::vector<CDeltaSegment>& plan)
{
    plan.clear();
    if (nDirectoryOffset > nFileSize || nHeldFrom > nFileSize)
        return false;
    std::map<CItemKey, const CPackageItem*> keptByKey;
    // Of several kept items with the same key, emplace keeps the first. The map points into kept,
    // which must stay unchanged meanwhile.
    for (const CPackageItem& k : kept)
        if (!(k.wFlags & PACKAGE_ITEM_ENCRYPTED))
            keptByKey.emplace(KeyOf(k), &k);

    std::vector<const CPackageItem*> byOffset;
    for (const CPackageItem& item : items)
        byOffset.push_back(&item);
    // An item's extent is measured up to the next local header, which needs file order, whatever
    // order the directory lists.
    std::sort(byOffset.begin(), byOffset.end(), [](const CPackageItem* a, const CPackageItem* b) {
        return a->nLocalHeaderOffset < b->nLocalHeaderOffset;
    });

    std::vector<CDeltaSegment> whole;
    ULONGLONG nAt = 0;
    for (size_t i = 0; i < byOffset.size(); ++i) {
        const CPackageItem& item = *byOffset[i];
        const ULONGLONG nStart = item.nLocalHeaderOffset;
        const ULONGLONG nNext = i + 1 < byOffset.size() ? byOffset[i + 1]->nLocalHeaderOffset : nDirectoryOffset;
        // The order test comes before the subtraction, which would otherwise wrap. Two items at
        // the same offset fail too, their extent being 0.
        if (nStart < nAt || nNext < nStart || nNext - nStart < PACKAGE_LOCAL_HEADER_SIZE)
            return false;
        const auto found = keptByKey.find(KeyOf(item));
        const ULONGLONG nHead = PACKAGE_LOCAL_HEADER_SIZE + item.nNameLength + item.nExtraLength + HEADER_SLACK;
        const ULONGLONG nCopyStart = nStart + nHead;
        const ULONGLONG nCopyEnd = nNext > TRAILER_BYTES ? nNext - TRAILER_BYTES : 0;
        // With a 30-byte local header, an item at 1000 with a 10-byte name, no extra field and the
        // next item at 11000 is copied from 1000 + 30 + 10 + 64 = 1104 to 11000 - 32 = 10968.
        if (found == keptByKey.end() || (item.wFlags & PACKAGE_ITEM_ENCRYPTED) || nCopyEnd < nCopyStart ||
            nCopyEnd - nCopyStart < MIN_COPY) {
            Append(whole, Fetch(nAt, nNext));
        } else {
            // Starting at nAt also fetches any bytes that lie before the first item.
            Append(whole, Fetch(nAt, nCopyStart));
            CDeltaSegment copy;
            copy.kind = DeltaSegmentKind::Copy;
            copy.nStart = nCopyStart;
            copy.nEnd = nCopyEnd;
            copy.nItemOffset = nStart;
            copy.nCompressedSize = item.nCompressedSize;
            copy.nKeptItemOffset = found->second->nLocalHeaderOffset;
            Append(whole, copy);
            Append(whole, Fetch(nCopyEnd, nNext));
        }
        nAt = nNext;
    }
    // Adds something only when there are no items; otherwise nAt has already reached the
    // directory.
    Append(whole, Fetch(nAt, nDirectoryOffset));
    Append(whole, Fetch(nDirectoryOffset, nFileSize));

    // What the download holds already is not asked for again.
    for (CDeltaSegment s : whole) {
        if (s.nStart >= nHeldFrom)
            continue;
        // A segment across the border is shortened: with bytes held from 5000, [4000, 6000)
        // becomes [4000, 5000). A copy may end up shorter than MIN_COPY this way.
        s.nEnd = std::min(s.nEnd, nHeldFrom);
        Append(plan, s);
    }
    CDeltaSegment held;
    held.kind = DeltaSegmentKind::Held;
    held.nStart = nHeldFrom;
    held.nEnd = nFileSize;
    Append(plan, held);
    return true;
}

ULONGLONG PlannedCopyBytes(const std::vector<CDeltaSegment>& plan)
{
    ULONGLONG n = 0;
    for (const CDeltaSegment& s : plan)
        if (s.kind == DeltaSegmentKind::Copy)
            n += s.nEnd - s.nStart;
    return n;
}
