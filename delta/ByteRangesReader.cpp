/*
 * Splits the body of a partial-content answer into its ranges, reading it forward once. NextPart
 * uses up the part before, reads the framing lines through the buffer and sets m_nPartLeft, which
 * Read then counts down. Read therefore yields nothing until NextPart has returned a part. Part
 * data is taken from the buffer's leftovers first and then straight from the request. Drain comes
 * last, since it discards whatever is buffered.
 */
#include "delta/ByteRangesReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "update/DownloadRequest.h"

namespace {
const size_t BUFFER_SIZE = 64 * 1024;
// A longer line makes ReadLine fail, which NextPart reports as Bad without setting
// m_bTooMuchFraming.
const size_t MAX_LINE = 4096;

// "--boundary" or "--boundary--", followed only by transport padding (spaces
// and tabs). bClose tells which.
bool IsDelimiter(const std::string& line, const std::string& delimiter, bool& bClose)
{
    if (line.compare(0, delimiter.size(), delimiter) != 0)
        return false;
    // Whatever follows the delimiter decides: with boundary "abc", "--abc" opens a part, "--abc--"
    // closes the body, and "--abcd" is no delimiter because the "d" is left over.
    size_t at = delimiter.size();
    bClose = line.compare(at, 2, "--") == 0;
    if (bClose)
        at += 2;
    return line.find_first_not_of(" \t", at) == std::string::npos;
}

std::string Lower(std::string s)
{
    // The cast to unsigned char matters because std::tolower is undefined for negative values
    // other than EOF.
    for (char& ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

std::string Trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}
}  // namespace

bool ParseByteRangesBoundary(const std::string& contentType, std::string& boundary)
{
    const size_t semi = contentType.find(';');
    if (Lower(Trim(contentType.substr(0, semi))) != "multipart/byteranges" || semi == std::string::npos)
        return false;
    size_t at = semi + 1;
    while (at < contentType.size()) {
        size_t next = contentType.find(';', at);
        if (next == std::string::npos)
            next = contentType.size();
        const std::string param = Trim(contentType.substr(at, next - at));
        at = next + 1;
        const size_t eq = param.find('=');
        if (eq == std::string::npos || Lower(Trim(param.substr(0, eq))) != "boundary")
            continue;
        std::string value = Trim(param.substr(eq + 1));
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // An empty boundary would make the reader treat the body as a single range; 70 characters
        // is the MIME limit.
        if (value.empty() || value.size() > 70)
            return false;
        boundary = value;
        return true;
    }
    return false;
}

CByteRangesReader::CByteRangesReader(CDownloadRequest& request, const std::string& boundary,
                                     const CContentRange& contentRange)
    : m_request(request), m_boundary(boundary), m_single(contentRange), m_buffer(BUFFER_SIZE)
{
}

bool CByteRangesReader::Fill()
{
    if (m_bBodyEnded)
        return false;
    UINT nRead = 0;
    if (!m_request.Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()), nRead)) {
        m_bStopped = true;
        return false;
    }
    if (nRead == 0) {
        m_bBodyEnded = true;
        return false;
    }
    // The new bytes overwrite the buffer from its start, so callers must have consumed or given up
    // the old ones first.
    m_nBufferAt = 0;
    m_nBufferEnd = nRead;
    return true;
}

bool CByteRangesReader::ReadLine(std::string& line)
{
    line.clear();
    for (;;) {
        if (m_nBufferAt == m_nBufferEnd && !Fill())
            return false;
        const char* p = m_buffer.data() + m_nBufferAt;
        const size_t n = m_nBufferEnd - m_nBufferAt;
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
        // Takes the text up to and including the line feed, or all that is buffered when there is
        // none; a line may thus grow over several fills.
        const size_t nTake = lf ? static_cast<size_t>(lf - p) + 1 : n;
        line.append(p, nTake);
        m_nBufferAt += nTake;
        // Testing before subtracting keeps the unsigned allowance from wrapping. Line breaks count
        // towards it too.
        if (nTake > m_nFramingLeft) {
            m_nFramingLeft = 0;
            m_bTooMuchFraming = true;
            return false;
        }
        m_nFramingLeft -= nTake;
        if (line.size() > MAX_LINE)
            return false;
        if (lf) {
            line.pop_back();
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
    }
}

CByteRangesReader::Next CByteRangesReader::NextPart(CContentRange& range)
{
    if (m_boundary.empty()) {
        if (m_bSingleGiven)
            return Next::End;
        m_bSingleGiven = true;
        range = m_single;
        // Both ends of a range are inclusive: bytes 0 to 499 make 500.
        m_nPartLeft = m_single.nLast - m_single.nFirst + 1;
        return Next::Part;
    }
    // The rest of the part before.
    char skip[4096];
    // Before the first part m_nPartLeft is 0, so this loop ends at once without touching the
    // request.
    for (UINT nRead = 0;;) {
        bool bEarly = false;
        if (!Read(skip, sizeof skip, nRead, bEarly))
            return Next::Stopped;
        if (bEarly)
            return Next::Bad;
        if (nRead == 0)
            break;
    }
    // Each part's delimiter, headers and the lines around them get their own allowance.
    m_nFramingLeft = BYTE_RANGES_MAX_FRAMING;
    const std::string delimiter = "--" + m_boundary;
    std::string line;
    for (;;) {
        if (!ReadLine(line))
            return m_bStopped ? Next::Stopped : Next::Bad;
        bool bClose = false;
        if (IsDelimiter(line, delimiter, bClose)) {
            if (bClose)
                return Next::End;
            break;
        }
        // A preamble may come before the first delimiter; after a part only
        // the line break that ends it, and nothing that is not empty.
        if (!line.empty() && m_bAfterPart)
            return Next::Bad;
    }
    m_bAfterPart = true;
    // Stays false without a Content-Range that parses, and such a part is refused because its
    // length would be unknown. If the header is repeated, the last one decides.
    bool bRange = false;
    for (;;) {
        if (!ReadLine(line))
            return m_bStopped ? Next::Stopped : Next::Bad;
        if (line.empty())
            break;
        const size_t colon = line.find(':');
        if (colon != std::string::npos && Lower(Trim(line.substr(0, colon))) == "content-range")
            bRange = ParseContentRange(Trim(line.substr(colon + 1)), range);
    }
    if (!bRange)
        return Next::Bad;
    // The length comes from the range and not from a search for the delimiter, so part data may
    // contain the delimiter's text.
    m_nPartLeft = range.nLast - range.nFirst + 1;
    return Next::Part;
}

bool CByteRangesReader::Read(void* pBuffer, UINT nCount, UINT& nRead, bool& bEndedEarly)
{
    nRead = 0;
    bEndedEarly = false;
    if (m_nPartLeft == 0)
        return true;
    // The minimum is taken in 64 bits before the cast, as a part may be larger than a UINT can
    // hold.
    const UINT nWant = static_cast<UINT>(std::min<ULONGLONG>(nCount, m_nPartLeft));
    // Buffered bytes come before anything the request would return next, so they must go first. A
    // call may give fewer bytes than asked for even in mid-part.
    if (m_nBufferAt < m_nBufferEnd) {
        nRead = static_cast<UINT>(std::min<size_t>(nWant, m_nBufferEnd - m_nBufferAt));
        std::memcpy(pBuffer, m_buffer.data() + m_nBufferAt, nRead);
        m_nBufferAt += nRead;
    } else {
        if (!m_request.Read(pBuffer, nWant, nRead))
            return false;
        if (nRead == 0) {
            bEndedEarly = true;
            return true;
        }
    }
    m_nPartLeft -= nRead;
    return true;
}

bool CByteRangesReader::Drain()
{
    // Past the parts comes the close delimiter and perhaps an epilogue: a
    // few bytes. Whatever goes on longer is not read.
    size_t nLeft = BYTE_RANGES_MAX_FRAMING - std::min(BYTE_RANGES_MAX_FRAMING, m_nBufferEnd - m_nBufferAt);
    // These bytes are already charged to nLeft: 100 unread bytes leave 16384 - 100 = 16284. The
    // inner minimum above stops the subtraction at zero when more than the allowance is buffered.
    m_nBufferAt = m_nBufferEnd = 0;
    while (Fill()) {
        if (m_nBufferEnd > nLeft)
            return false;
        nLeft -= m_nBufferEnd;
        m_nBufferAt = m_nBufferEnd;
    }
    // Fill returns false both at the end of the body and on a stop; only the first counts as
    // drained.
    return !m_bStopped;
}
