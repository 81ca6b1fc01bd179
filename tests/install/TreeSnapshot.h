// Everything below a directory, to compare an installation before and after.
#pragma once

#include <windows.h>

#include <map>
#include <ostream>
#include <string>

// One file or directory: its attributes, write time (files only) and content.
struct CEntry {
    DWORD dwAttributes;
    ULONGLONG nWriteTime;
    std::string content;
    bool operator==(const CEntry& o) const
    {
        return dwAttributes == o.dwAttributes && nWriteTime == o.nWriteTime && content == o.content;
    }
};
// By path relative to the root.
using CTree = std::map<std::string, CEntry>;

std::ostream& operator<<(std::ostream& os, const CEntry& entry);

std::ostream& operator<<(std::ostream& os, const CTree& tree);
CTree Snapshot(const std::string& root);
