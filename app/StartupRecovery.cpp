#include "app/StartupRecovery.h"

#include "install/UpgradeRecovery.h"
#include "ui/ElevatedExitCode.h"
#include "update/UpdateLog.h"

int RecoverElevated(const std::string& installDir)
{
    UpdateLog("elevated recovery of %s", installDir.c_str());
    const UpgradeRecovery result = RecoverUpgrade(installDir);
    return static_cast<int>(result == RECOVERY_UNFINISHED ? ELEVATED_EXIT_NOT_RECOVERED : ELEVATED_EXIT_RECOVERED);
}
