// The values of the answer headers that a resumed download relies on.
#pragma once

#include <windows.h>

#include <string>

// "bytes FIRST-LAST/TOTAL" with a known total and FIRST <= LAST < TOTAL.
struct CContentRange {
    ULONGLONG nFirst = 0;
    ULONGLONG nLast = 0;
    ULONGLONG nTotal = 0;
};
bool ParseContentRange(const std::string& value, CContentRange& range);

// A whole non-negative decimal number, nothing else ("Content-Length",
// "Retry-After" in seconds; an HTTP date there is not a number).
bool ParseDecimal(const std::string& value, ULONGLONG& n);

// An ETag marked weak ("W/\"...\""): it names a body only roughly, so it may
// not ask for the rest of one (If-Range).
bool IsWeakETag(const std::string& value);
