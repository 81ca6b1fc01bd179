/*
 * Turns base64 text into a known number of bytes, refusing other lengths, foreign characters and
 * misplaced padding. Whitespace and line breaks are refused as well.
 */
#include "trust/Base64.h"

namespace {
int Base64Value(char ch)
{
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9')
        return ch - '0' + 52;
    if (ch == '+')
        return 62;
    if (ch == '/')
        return 63;
    return -1;
}
}  // namespace

bool DecodeBase64Exact(const std::string& text, size_t nExpected, std::vector<unsigned char>& out)
{
    out.clear();
    if (text.size() != (nExpected + 2) / 3 * 4)
        return false;
    // For 32 bytes the text is 44 characters with 1 '='; for 64 bytes it is 88 with 2.
    const size_t nPadding = (3 - nExpected % 3) % 3;
    const size_t nDigits = text.size() - nPadding;
    for (size_t i = nDigits; i < text.size(); ++i)
        if (text[i] != '=')
            return false;

    // Used bits are never cleared; they shift out of the top, and just the low nBits still count.
    // With 32 bytes, 43 digits carry 258 bits, leaving 2 filler bits.
    unsigned long bits = 0;
    int nBits = 0;
    for (size_t i = 0; i < nDigits; ++i) {
        int v = Base64Value(text[i]);
        if (v < 0)
            return false;
        bits = (bits << 6) | static_cast<unsigned long>(v);
        nBits += 6;
        if (nBits >= 8) {
            nBits -= 8;
            out.push_back(static_cast<unsigned char>((bits >> nBits) & 0xFF));
        }
    }
    // The filler bits of the last digit must be zero: one encoding per value.
    if ((bits & ((1ul << nBits) - 1)) != 0 || out.size() != nExpected) {
        out.clear();
        return false;
    }
    return true;
}
