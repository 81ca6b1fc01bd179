// The install directory of a run with administrator rights, checked and held
// before anything is done in it. Such a run takes its directory from a
// command line that any program of the user's can write, and the directory's
// path may pass through folders the user can change; so it works only in a
// directory that already holds a Scrivel installation, reached through no
// link (junction, symbolic link or other reparse point), and every folder of
// the path stays open, shared for reading and writing but not for deleting,
// until the run ends: none of them can be renamed, removed or swapped for a
// link meanwhile, so every path below the directory names what was checked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zip/ScopedFileHandle.h"

class CInstallDirectoryPin {
public:
    CInstallDirectoryPin() = default;
    CInstallDirectoryPin(const CInstallDirectoryPin&) = delete;
    CInstallDirectoryPin& operator=(const CInstallDirectoryPin&) = delete;

    // dir: absolute, in its full form. publicKeyBase64: the key that a kept
    // signature there must verify with. bRecovery: an unfinished upgrade's
    // journal counts as an installation too (its scrivel.exe may be what is
    // to be put back). False, with the reason, when the directory is refused;
    // nothing is held then.
    bool Pin(const std::string& dir, const char* publicKeyBase64, bool bRecovery, std::string& why);

private:
    bool HoldPath(const std::string& dir, std::string& why);

    std::vector<std::unique_ptr<CScopedFileHandle>> m_folders;  // from the root down
};
