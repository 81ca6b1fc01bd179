// A directory that refuses this user's changes, as a per-machine install
// directory refuses a standard user's. The suite runs as root under Wine,
// which has no UAC, so no directory can refuse writes for real here: the
// program's imports of kernel32's calls that change files are patched, and
// refuse with ERROR_ACCESS_DENIED any change below the directory (opening
// for anything beyond reading, making, moving, deleting, setting attributes).
#pragma once

#include <memory>
#include <string>
#include <vector>

class CImportPatch;

class CDeniedDirectory {
public:
    explicit CDeniedDirectory(const std::string& dir);
    ~CDeniedDirectory();
    CDeniedDirectory(const CDeniedDirectory&) = delete;
    CDeniedDirectory& operator=(const CDeniedDirectory&) = delete;

    // Calls refused so far.
    int Refusals() const;

private:
    std::vector<std::unique_ptr<CImportPatch>> m_patches;
};
