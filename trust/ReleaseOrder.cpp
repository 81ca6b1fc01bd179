/*
 * Decides from two trusted comments whether a newly signed release may replace the installed one.
 * The new comment must parse and, if it names a file, name the package. Only then is its timestamp
 * weighed against that of the kept comment, when there is one to weigh.
 */
#include "trust/ReleaseOrder.h"

#include <cstring>

#include "trust/TrustedComment.h"

namespace {
bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // Folds only A to Z, so the result does not depend on the locale.
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
}  // namespace

bool IsAcceptableRelease(const std::string& newComment, const std::string* pKeptComment, std::string* pWhy)
{
    std::string ignored;
    std::string& why = pWhy ? *pWhy : ignored;
    CTrustedComment fresh;
    if (!ParseTrustedComment(newComment, fresh))
        return (why = "its trusted comment is malformed"), false;
    if (fresh.bHasFile && !EqualsIgnoringCase(fresh.file, SIGNED_PACKAGE_NAME))
        return (why = "it was made for another file name (" + fresh.file + ")"), false;
    CTrustedComment kept;
    if (!pKeptComment || !ParseTrustedComment(*pKeptComment, kept) || !kept.bHasTimestamp)
        return true;
    // Once a stamped release is installed, an unstamped one could be any
    // older release: the check against going back would be off for good.
    if (!fresh.bHasTimestamp)
        return (why = "it has no timestamp, and the installed release has one"), false;
    // Equal timestamps pass, so the same release can be installed again: 100 after 100 is
    // accepted, 99 after 100 is refused.
    if (fresh.timestamp < kept.timestamp)
        return (why = "its timestamp is older than the installed release's"), false;
    return true;
}
