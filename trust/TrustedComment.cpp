/*
 * Splits a trusted comment at its tabs and picks out the timestamp and the file name by their
 * prefixes. A repeated field or an unreadable timestamp ends the parse at once, and what was read
 * before it stays in the result.
 */
#include "trust/TrustedComment.h"

namespace {
const char TIMESTAMP_FIELD[] = "timestamp:";
const char FILE_FIELD[] = "file:";

bool HasPrefix(const std::string& field, const char* prefix, size_t nPrefix)
{
    // A field shorter than the prefix compares unequal, as compare clamps the length.
    return field.compare(0, nPrefix, prefix) == 0;
}

bool ParseSeconds(const std::string& digits, ULONGLONG& value)
{
    if (digits.empty())
        return false;
    value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9')
            return false;
        const ULONGLONG digit = static_cast<ULONGLONG>(ch - '0');
        // Tested before the multiplication, which would wrap: after 1844674407370955161 a digit 5
        // still fits and gives the largest 64-bit value, a 6 is refused.
        if (value > (~0ULL - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}
}  // namespace

bool ParseTrustedComment(const std::string& comment, CTrustedComment& fields)
{
    fields = CTrustedComment();
    size_t pos = 0;
    for (;;) {
        const size_t end = comment.find('\t', pos);
        const std::string field = comment.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (HasPrefix(field, TIMESTAMP_FIELD, sizeof TIMESTAMP_FIELD - 1)) {
            if (fields.bHasTimestamp || !ParseSeconds(field.substr(sizeof TIMESTAMP_FIELD - 1), fields.timestamp))
                return false;
            fields.bHasTimestamp = true;
        } else if (HasPrefix(field, FILE_FIELD, sizeof FILE_FIELD - 1)) {
            if (fields.bHasFile)
                return false;
            fields.file = field.substr(sizeof FILE_FIELD - 1);
            fields.bHasFile = true;
        }
        if (end == std::string::npos)
            return true;
        pos = end + 1;
    }
}
