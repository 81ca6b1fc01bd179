// The command line of the updater's elevated instance: what it is to do, and
// where. The first instance builds it; the elevated one parses it strictly and
// takes nothing else from it (the package URL, the key and the file names are
// built in, so no caller can point an elevated process at another package).
//   --elevated-upgrade "<directory>" [--open-manual] [--log-pipe <id>]
//   --elevated-recovery "<directory>" [--log-pipe <id>]
// The directory is always quoted, holds no '"' (no Windows path can) and is
// taken as written: nothing in it is expanded, so '%' and spaces are plain
// characters. It must be an existing directory, absolute and in the form
// that GetFullPathName gives (no ".", "..", '/' or doubled separators), on a
// drive or a UNC share. The id names the pipe of the first instance that
// takes the elevated instance's log lines (see ElevatedLogRelay.h): two
// decimal numbers joined by a dash.
#pragma once

#include <string>

enum class CElevatedTask { None, Upgrade, Recovery };

struct CElevatedCommand {
    CElevatedTask task = CElevatedTask::None;
    std::string installDir;
    bool bOpenManual = false;
    std::string logPipe;  // the id; empty: no pipe, the lines are dropped
};

// An empty command line (or one of blanks only) is the plain start: task None.
// False, with the reason in why, for anything else that is not one of the two
// forms above.
bool ParseElevatedCommandLine(const char* pszCommandLine, CElevatedCommand& command, std::string& why);

// The parameters for the elevated instance; the directory must hold no '"'.
std::string FormatElevatedCommandLine(const CElevatedCommand& command);

// The directory as GetFullPathName gives it; empty when it cannot be made
// absolute or holds a '"'.
std::string CanonicalDirectory(const std::string& dir);
