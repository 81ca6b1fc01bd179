// A second instance of this program started with administrator rights (the
// "runas" verb: Windows asks the user first) for the work that the user's
// own rights do not allow. It is given only a task and a directory; what it
// starts for the user afterwards, the first instance starts.
#pragma once

#include <windows.h>

#include "framework/CKernelHandle.h"
#include "ui/ElevatedCommandLine.h"

class CElevatedInstance {
public:
    // False with the Win32 error when it did not start: ERROR_CANCELLED when
    // the user said No at the prompt.
    bool Start(HWND hOwner, const CElevatedCommand& command, DWORD& dwError);
    HANDLE Process() const { return m_process.Get(); }
    // The exit code once the process has ended (after a wait on Process()).
    DWORD ExitCode() const;

private:
    CKernelHandle m_process;
};
