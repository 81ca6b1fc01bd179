/*
 * Parses header values strictly: blanks around a number or range are dropped, then the whole text
 * must match. TakeNumber reads one run of digits and moves pos past it, which lets
 * ParseContentRange check each separator in turn.
 */
#include "update/HttpHeaderValues.h"

namespace {
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Digits from pos on, up to the first non-digit; false when there are none or they overflow.
bool TakeNumber(const std::string& s, size_t& pos, ULONGLONG& n)
{
    const size_t start = pos;
    n = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        // Refuses before the multiplication can wrap: 1844674407370955160 times 10 plus 9 still
        // fits 64 bits. The six highest 64-bit values are refused too.
        if (n > (~0ull - 9) / 10)
            return false;
        n = n * 10 + static_cast<ULONGLONG>(s[pos] - '0');
        ++pos;
    }
    return pos > start;
}

std::string Trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}
}  // namespace

bool ParseDecimal(const std::string& value, ULONGLONG& n)
{
    const std::string s = Trimmed(value);
    size_t pos = 0;
    // "12x" leaves 12 in n but returns false, so n counts only on true.
    return TakeNumber(s, pos, n) && pos == s.size();
}

bool ParseContentRange(const std::string& value, CContentRange& range)
{
    const std::string s = Trimmed(value);
    const std::string unit = "bytes ";
    if (s.compare(0, unit.size(), unit) != 0)
        return false;
    size_t pos = unit.size();
    CContentRange r;
    if (!TakeNumber(s, pos, r.nFirst) || pos >= s.size() || s[pos++] != '-')
        return false;
    if (!TakeNumber(s, pos, r.nLast) || pos >= s.size() || s[pos++] != '/')
        return false;
    if (!TakeNumber(s, pos, r.nTotal) || pos != s.size())
        return false;
    // "bytes 100-199/200" passes, as byte 199 is the last of 200; "bytes 100-200/200" does not.
    if (r.nFirst > r.nLast || r.nLast >= r.nTotal)
        return false;
    // Written only on success, so a bad header leaves the caller's range as it was.
    range = r;
    return true;
}

bool IsWeakETag(const std::string& value) { return Trimmed(value).compare(0, 2, "W/") == 0; }
