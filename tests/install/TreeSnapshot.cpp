/*
 * Walks a directory tree depth first into one map keyed by relative path, so that two states of it
 * can be compared and printed.
 */
#include "install/TreeSnapshot.h"

#include "zip/ZipTestSupport.h"

namespace {

void Snapshot(const std::string& root, const std::string& relative, CTree& tree)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA((root + "\\" + relative + "*").c_str(), &fd);
    // A folder that cannot be listed adds no entries and reports no error, so a missing root gives
    // an empty tree.
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..")
            continue;
        // relative is empty or ends in a backslash: "docs\" and "a.txt" give the key "docs\a.txt".
        const std::string path = relative + name;
        const bool bDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        ULARGE_INTEGER t;
        t.LowPart = fd.ftLastWriteTime.dwLowDateTime;
        t.HighPart = fd.ftLastWriteTime.dwHighDateTime;
        // Making or removing entries changes a directory's own write time, so it is held as 0 to
        // keep restored trees equal.
        tree[path] = { fd.dwFileAttributes, bDir ? 0 : t.QuadPart, bDir ? "" : ReadWholeFile(root + "\\" + path) };
        if (bDir)
            Snapshot(root, path + "\\", tree);
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const CEntry& entry)
{
    // Contents that differ only after their first 40 bytes print alike, though they compare
    // unequal.
    return os << "attrs=" << entry.dwAttributes << " time=" << entry.nWriteTime << " \"" << entry.content.substr(0, 40)
              << "\"";
}

std::ostream& operator<<(std::ostream& os, const CTree& tree)
{
    for (const auto& e : tree)
        os << "\n  " << e.first << " " << e.second;
    return os;
}

CTree Snapshot(const std::string& root)
{
    CTree tree;
    Snapshot(root, "", tree);
    return tree;
}
