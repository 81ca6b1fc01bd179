// How the elevated instance ends: its process exit code, read by the first
// instance, which then does as the user what that end asks for.
#pragma once

#include <windows.h>

enum : DWORD {
    ELEVATED_EXIT_COMMAND_LINE_REFUSED = 2,
    ELEVATED_EXIT_DIRECTORY_REFUSED = 3,  // no Scrivel installation there, or reached through a link
    ELEVATED_EXIT_INSTALLED = 10,
    ELEVATED_EXIT_NOT_RETRIEVED = 11,
    ELEVATED_EXIT_NOT_UNZIPPED = 12,
    ELEVATED_EXIT_STOPPED = 13,
    ELEVATED_EXIT_RECOVERED = 20,      // nothing of an earlier upgrade is left to undo
    ELEVATED_EXIT_NOT_RECOVERED = 21,  // an undo step could not be taken yet
};
