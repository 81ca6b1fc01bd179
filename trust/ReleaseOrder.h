// Which signed release may follow the one installed: no going back in time,
// and no signature made for a file of another name.
#pragma once

#include <string>

// The name a signature's file: field must carry, compared without regard to case.
const char SIGNED_PACKAGE_NAME[] = "scrivel.zip";

// newComment is the trusted comment of a verified package signature,
// pKeptComment that of the verified signature kept from the last upgrade
// (null when there is none). Refused: a malformed new comment, a file: field
// naming another file, a timestamp older than the kept one, and a comment
// without a timestamp after a kept one with a timestamp. Otherwise a comment
// without a field passes on that field; a kept comment that cannot be read
// refuses nothing.
// A refusal says why in *pWhy, when given.
bool IsAcceptableRelease(const std::string& newComment, const std::string* pKeptComment,
                         std::string* pWhy = nullptr);
