// The body of a 206 answer, part by part: one range (Content-Range in the
// answer's headers) or several (multipart/byteranges, each part with its own
// Content-Range).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "update/HttpHeaderValues.h"

class CDownloadRequest;

// What may come between the parts and around them besides the delimiters: a
// preamble, empty lines, a part's header lines, the epilogue. A server that
// sends more than this where no asked byte can be is not read further.
const size_t BYTE_RANGES_MAX_FRAMING = 16 * 1024;

// The boundary of a "multipart/byteranges; boundary=..." Content-Type; false
// for any other type.
bool ParseByteRangesBoundary(const std::string& contentType, std::string& boundary);

class CByteRangesReader {
public:
    // boundary empty: the body is the one range of contentRange.
    CByteRangesReader(CDownloadRequest& request, const std::string& boundary, const CContentRange& contentRange);
    CByteRangesReader(const CByteRangesReader&) = delete;
    CByteRangesReader& operator=(const CByteRangesReader&) = delete;

    enum class Next { Part, End, Bad, Stopped };
    // Moves to the next part (the rest of the current one is skipped) and
    // gives its range. Throws CInternetException* when the body cannot be read.
    Next NextPart(CContentRange& range);
    // Up to nCount bytes of the current part; 0 at its end. False when a stop
    // was requested. Throws CInternetException* when the body cannot be read;
    // bEndedEarly when the body ended inside the part.
    bool Read(void* pBuffer, UINT nCount, UINT& nRead, bool& bEndedEarly);
    // Reads the answer to its end, so that its connection may serve the next
    // request. False, with the answer unread, when more follows the parts
    // than a close delimiter and a short epilogue, or on a stop: the caller
    // then closes the request rather than read on.
    bool Drain();
    // The last NextPart ended Bad because the lines around or between the
    // parts went on past what any server needs.
    bool TooMuchFraming() const { return m_bTooMuchFraming; }

private:
    // False at the end of the body or on a stop (m_bStopped).
    bool Fill();
    // One line without its CR LF; false at the end of the body or past a sane length.
    bool ReadLine(std::string& line);

    CDownloadRequest& m_request;
    const std::string m_boundary;
    const CContentRange m_single;
    bool m_bSingleGiven = false;
    ULONGLONG m_nPartLeft = 0;
    std::vector<char> m_buffer;
    size_t m_nBufferAt = 0;
    size_t m_nBufferEnd = 0;
    bool m_bStopped = false;
    bool m_bBodyEnded = false;
    bool m_bAfterPart = false;  // a part's headers have been read: no preamble may follow
    size_t m_nFramingLeft = 0;  // of the lines the current boundary may take
    bool m_bTooMuchFraming = false;
};
