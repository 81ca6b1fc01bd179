// The fields that minisign writes into a signature's trusted comment by
// default: "timestamp:<unix seconds>", "file:<name>" (and "hashed"), separated
// by tabs.
#pragma once

#include <windows.h>

#include <string>

struct CTrustedComment {
    bool bHasTimestamp = false;
    ULONGLONG timestamp = 0;
    bool bHasFile = false;
    std::string file;
};

// Reads the timestamp: and file: fields; other fields, and comments without
// tabs, are free text. False when a timestamp is no decimal number of 64 bits
// or either field appears twice, since such a comment has no single meaning.
bool ParseTrustedComment(const std::string& comment, CTrustedComment& fields);
