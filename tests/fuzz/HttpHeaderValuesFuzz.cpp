// The answer header values that a download and a delta rely on: each line
// of the input is given to every parser, as a header's value would be.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzInput.h"
#include "update/HttpHeaderValues.h"

namespace {
std::string Trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The number the digits spell, worked out in 128 bits; false when they are
// no whole number or it does not fit in 64.
bool DecimalValue(const std::string& s, ULONGLONG& n)
{
    if (s.empty())
        return false;
    unsigned __int128 value = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(ch - '0');
        if (value > ~0ULL)
            return false;
    }
    n = static_cast<ULONGLONG>(value);
    return true;
}

void CheckValue(const std::string& value)
{
    ULONGLONG n = 0, nExpected = 0;
    const bool bDecimal = ParseDecimal(value, n);
    const bool bNumber = DecimalValue(Trimmed(value), nExpected);
    if (bDecimal)
        FUZZ_CHECK(bNumber && n == nExpected);
    else  // only the last few 64-bit values are refused, by a cautious overflow test
        FUZZ_CHECK(!bNumber || nExpected > ~0ULL - 10);

    CContentRange range;
    if (ParseContentRange(value, range)) {
        FUZZ_CHECK(range.nFirst <= range.nLast && range.nLast < range.nTotal);
        FUZZ_CHECK(Trimmed(value).compare(0, 6, "bytes ") == 0);
        char text[80];
        std::snprintf(text, sizeof text, "bytes %llu-%llu/%llu", range.nFirst, range.nLast, range.nTotal);
        CContentRange again;
        FUZZ_CHECK(ParseContentRange(text, again));
        FUZZ_CHECK(again.nFirst == range.nFirst && again.nLast == range.nLast && again.nTotal == range.nTotal);
    }

    static_cast<void>(IsWeakETag(value));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    const std::string text(reinterpret_cast<const char*>(pData), nSize);
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        CheckValue(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return 0;
}
