// The answer to a delta's range request, read as the delta reads it: the
// Content-Type tells one range from several, then part after part through
// CByteRangesReader, each read whole (or, when asked, half and the rest
// skipped), then the rest of the body drained.
//
// Input: a Content-Type line, a Content-Range line (the answer's, for a body
// of one range), 8 control bytes, then the body:
//   0  bit 0: past the body (when it has any) its last bytes come again and
//      again, as from a server that never ends; bit 1: each part is read
//      only half
//   1  the read (1 for the first) at which a stop is raised; 0: none
//   2  how many of the body's last bytes repeat (bit 0 of byte 0)
//   3-5  the sizes of the pieces in which the body arrives, in turn: n*n
//      bytes, 0 for all that is asked
//   6-7  the sizes the caller asks parts in, in turn: n*n bytes, 0 for 64 KiB
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "delta/ByteRangesReader.h"
#include "update/DownloadRequest.h"

namespace {
const size_t READER_BUFFER = 64 * 1024;
// What one call may read of a body without end besides the part bytes it
// skips: the lines between two parts and a part's headers, or what follows
// the parts. Well above what the reader allows itself; more would mean it
// reads on for ever.
const ULONGLONG MAX_LINES_BYTES = 1024 * 1024;
// What this harness reads of a body without end before it ends the run.
const ULONGLONG MAX_ENDLESS_READ = 1024 * 1024;
const int MAX_PARTS = 300;

std::string Lower(std::string s)
{
    for (char& ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

void CheckBoundary(const std::string& contentType, const std::string& boundary)
{
    FUZZ_CHECK(!boundary.empty() && boundary.size() <= 70);
    FUZZ_CHECK(boundary.find(';') == std::string::npos);
    FUZZ_CHECK(Lower(contentType).find("multipart/byteranges") != std::string::npos);
    FUZZ_CHECK(contentType.find(boundary) != std::string::npos);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    CFuzzInput input(pData, nSize);
    std::string contentType, contentRange;
    std::uint8_t control[8];
    if (!input.TakeLine(contentType) || !input.TakeLine(contentRange) || !input.TakeBytes(control, sizeof control))
        return 0;
    // An exact copy, so that a read past the body is caught.
    const std::vector<std::uint8_t> body(input.Rest(), input.Rest() + input.RestSize());
    const bool bEndless = (control[0] & 1) && !body.empty();
    const bool bHalfParts = control[0] & 2;
    CDownloadRequest::CServing serving;
    serving.nStopAtRead = control[1];
    serving.nRepeat = bEndless ? std::max<size_t>(control[2], 1) : 0;
    for (int i = 3; i < 6; ++i)
        serving.pieceSizes.push_back(static_cast<size_t>(control[i]) * control[i]);
    const UINT readSizes[2] = { control[6] ? static_cast<UINT>(control[6]) * control[6] : 64 * 1024u,
                                control[7] ? static_cast<UINT>(control[7]) * control[7] : 64 * 1024u };

    std::string boundary;
    CContentRange single;
    const bool bMultipart = ParseByteRangesBoundary(contentType, boundary);
    if (bMultipart)
        CheckBoundary(contentType, boundary);
    else if (!ParseContentRange(contentRange, single))
        return 0;  // the delta gives up on such an answer before its body
    else
        boundary.clear();

    CDownloadRequest request(body.data(), body.size(), serving);
    CByteRangesReader reader(request, boundary, single);
    std::vector<char> buffer(64 * 1024);
    ULONGLONG nPartLeft = 0;  // of the part before, what this harness left unread
    size_t nReads = 0;
    for (int nParts = 0; nParts < MAX_PARTS; ++nParts) {
        if (bEndless) {
            if (request.GetServed() > MAX_ENDLESS_READ || nPartLeft > MAX_ENDLESS_READ)
                return 0;  // enough; skipping the rest would read on as long as the server asked
            request.Allow(nPartLeft + READER_BUFFER + MAX_LINES_BYTES, "NextPart");
        }
        CContentRange range;
        const CByteRangesReader::Next next = reader.NextPart(range);
        if (next == CByteRangesReader::Next::Stopped)
            FUZZ_CHECK(request.IsStopped());
        FUZZ_CHECK(!reader.TooMuchFraming() || next == CByteRangesReader::Next::Bad);
        if (next != CByteRangesReader::Next::Part)
            break;
        FUZZ_CHECK(nParts == 0 || bMultipart);
        FUZZ_CHECK(range.nFirst <= range.nLast && range.nLast < range.nTotal);
        if (!bMultipart)
            FUZZ_CHECK(range.nFirst == single.nFirst && range.nLast == single.nLast && range.nTotal == single.nTotal);
        const ULONGLONG nLength = range.nLast - range.nFirst + 1;
        ULONGLONG nGot = 0;
        bool bPartEnded = false;
        request.Allow(~0ULL, "");
        while (!(bHalfParts && nGot >= nLength / 2) && !(bEndless && request.GetServed() > MAX_ENDLESS_READ)) {
            const UINT nCount = readSizes[nReads++ % 2];
            UINT nRead = 0;
            bool bEndedEarly = false;
            if (!reader.Read(buffer.data(), nCount, nRead, bEndedEarly)) {
                FUZZ_CHECK(request.IsStopped());
                return 0;
            }
            FUZZ_CHECK(nRead <= nCount);
            FUZZ_CHECK(nRead <= nLength - nGot);
            // A body of one range is that range's bytes from its first on.
            if (!bMultipart && !bEndless && nRead > 0) {
                FUZZ_CHECK(nRead <= body.size() - nGot);
                FUZZ_CHECK(std::memcmp(buffer.data(), body.data() + nGot, nRead) == 0);
            }
            nGot += nRead;
            if (bEndedEarly) {
                FUZZ_CHECK(nRead == 0 && nGot < nLength);
                return 0;  // the delta tries again
            }
            if (nRead == 0) {
                FUZZ_CHECK(nGot == nLength);
                bPartEnded = true;
                break;
            }
        }
        nPartLeft = bPartEnded ? 0 : nLength - nGot;
    }
    if (bEndless && (request.GetServed() > MAX_ENDLESS_READ || nPartLeft > MAX_ENDLESS_READ))
        return 0;
    if (bEndless)
        request.Allow(nPartLeft + READER_BUFFER + MAX_LINES_BYTES, "Drain");
    // Drained means read to the end: never so for a body without end.
    if (reader.Drain())
        FUZZ_CHECK(request.IsAtEnd() && !bEndless);
    return 0;
}
