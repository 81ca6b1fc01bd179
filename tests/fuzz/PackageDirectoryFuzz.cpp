// The end of a package, read as the delta reads the server's and the kept
// package's: the last bytes first, the end records from them, the earlier
// bytes once when the end records say the directory starts before them,
// then the central directory, then the local header of each item.
//
// Input: 10 control bytes, then the end of the file:
//   0-1  how many of the last bytes are read first; 0: 64 KiB, as the delta
//   2-9  how many bytes (zeros) stand before the input in the file: its size
//        is this plus the input's
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "zip/PackageDirectory.h"

namespace {
const ULONGLONG DELTA_TAIL_SIZE = 64 * 1024;
// The delta reads at most 64 MiB of a directory; a few MiB here are enough
// to reach everything the reader does, and keep every run quick.
const ULONGLONG MAX_HELD = 4 * 1024 * 1024;
const size_t MAX_LOCAL_HEADERS = 64;

// The file: nZeros zero bytes, then the input's.
class CVirtualFile {
public:
    CVirtualFile(ULONGLONG nZeros, const std::uint8_t* pData, size_t nData)
        : m_nZeros(std::min(nZeros, ~0ULL - nData)), m_pData(pData), m_nData(nData)
    {
    }
    ULONGLONG Size() const { return m_nZeros + m_nData; }
    // Up to nMax bytes from nFrom on, in a block of their exact size.
    std::vector<char> Read(ULONGLONG nFrom, ULONGLONG nMax) const
    {
        const ULONGLONG n = std::min(nMax, Size() - nFrom);
        std::vector<char> bytes(static_cast<size_t>(n));  // zeros
        const ULONGLONG nDataFrom = std::max(nFrom, m_nZeros);
        if (nDataFrom < nFrom + n)
            std::memcpy(bytes.data() + (nDataFrom - nFrom), m_pData + (nDataFrom - m_nZeros),
                        static_cast<size_t>(nFrom + n - nDataFrom));
        return bytes;
    }

private:
    ULONGLONG m_nZeros;
    const std::uint8_t* m_pData;
    size_t m_nData;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    CFuzzInput input(pData, nSize);
    std::uint64_t nTailChoice = 0, nZeros = 0;
    if (!input.TakeNumber(2, nTailChoice) || !input.TakeNumber(8, nZeros))
        return 0;
    const CVirtualFile file(nZeros, input.Rest(), input.RestSize());
    const ULONGLONG nFileSize = file.Size();
    if (nFileSize == 0)
        return 0;
    const ULONGLONG nTail = std::min(nFileSize, nTailChoice ? nTailChoice : DELTA_TAIL_SIZE);

    ULONGLONG nHeldFrom = nFileSize - nTail;
    std::vector<char> held = file.Read(nHeldFrom, nTail);
    CPackageEndRecords end;
    for (int nReads = 0;; ++nReads) {
        ULONGLONG nNeedFrom = 0;
        const PackageEndFound found = FindPackageEndRecords(held.data(), held.size(), nFileSize, end, nNeedFrom);
        if (found == PackageEndFound::Bad)
            return 0;
        if (found == PackageEndFound::Found) {
            // The directory lies wholly in the bytes held, and ends where the end records start.
            FUZZ_CHECK(end.nDirectoryOffset >= nHeldFrom);
            FUZZ_CHECK(end.nDirectoryOffset <= nFileSize);
            FUZZ_CHECK(end.nDirectorySize <= nFileSize - end.nDirectoryOffset);
            break;
        }
        // Earlier bytes are asked for only when they are before those held.
        FUZZ_CHECK(nNeedFrom < nHeldFrom);
        if (nReads == 1 || nFileSize - nNeedFrom > MAX_HELD)
            return 0;
        held = file.Read(nNeedFrom, nFileSize - nNeedFrom);
        nHeldFrom = nNeedFrom;
    }

    std::vector<CPackageItem> items;
    if (!ReadPackageDirectory(held.data(), held.size(), nHeldFrom, end, items))
        return 0;
    FUZZ_CHECK(items.size() == end.nItems);
    for (size_t i = 0; i < items.size(); ++i) {
        const CPackageItem& item = items[i];
        FUZZ_CHECK(item.nLocalHeaderOffset < end.nDirectoryOffset);
        if (i >= MAX_LOCAL_HEADERS)
            continue;
        // The fixed part of the item's local header, as much of it as the file has.
        const std::vector<char> header = file.Read(item.nLocalHeaderOffset, PACKAGE_LOCAL_HEADER_SIZE);
        ULONGLONG nHeader = 0;
        if (ReadLocalHeaderSize(header.data(), header.size(), nHeader)) {
            FUZZ_CHECK(header.size() == PACKAGE_LOCAL_HEADER_SIZE);
            FUZZ_CHECK(nHeader >= PACKAGE_LOCAL_HEADER_SIZE && nHeader <= PACKAGE_LOCAL_HEADER_SIZE + 2 * 0xFFFF);
        }
    }
    return 0;
}
