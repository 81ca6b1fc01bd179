#include "app/StartupRecovery.h"

#include <windows.h>

#include "install/DirectoryWriteProbe.h"
#include "install/UpgradeRecovery.h"
#include "ui/ElevatedExitCode.h"
#include "ui/ElevatedInstance.h"
#include "ui/ElevatedLogRelay.h"
#include "update/UpdateLog.h"

bool RecoverAtStart(const std::string& startDirectory)
{
    // As the user first: a complete upgrade whose backups cannot go yet
    // stands, and an elevated upgrade removes them later, so only an undo
    // that this user cannot make asks for more rights.
    if (RecoverUpgrade(startDirectory) != RECOVERY_UNFINISHED ||
        ProbeDirectoryWrite(startDirectory) != DIRECTORY_ACCESS_DENIED)
        return true;
    CElevatedCommand command;
    command.task = CElevatedTask::Recovery;
    command.installDir = CanonicalDirectory(startDirectory);
    if (command.installDir.empty())
        return false;
    UpdateLog("recovery: the install directory refuses this user's writes: recovering elevated");
    CElevatedLogRelay logRelay;
    command.logPipe = logRelay.Start();
    CElevatedInstance elevated;
    DWORD dwError = ERROR_SUCCESS;
    if (!elevated.Start(/*hOwner=*/nullptr, command, dwError)) {
        if (dwError == ERROR_CANCELLED)
            UpdateLog("recovery: elevation refused at the prompt; Upgrade stays disabled");
        else
            UpdateLogError("recovery: elevated instance not started; Upgrade stays disabled", dwError);
        return false;
    }
    // No window of ours shows yet, so there is nothing to keep answering.
    ::WaitForSingleObject(elevated.Process(), INFINITE);
    logRelay.Finish();
    const DWORD dwCode = elevated.ExitCode();
    UpdateLog("recovery: elevated instance ended with exit code %lu", static_cast<unsigned long>(dwCode));
    return dwCode == ELEVATED_EXIT_RECOVERED;
}

int RecoverElevated(const std::string& installDir)
{
    UpdateLog("elevated recovery of %s", installDir.c_str());
    const UpgradeRecovery result = RecoverUpgrade(installDir);
    return static_cast<int>(result == RECOVERY_UNFINISHED ? ELEVATED_EXIT_NOT_RECOVERED : ELEVATED_EXIT_RECOVERED);
}
