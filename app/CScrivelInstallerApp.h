// The application object: shows the update dialog, then lets the process end.
#pragma once

#include "framework/CWinApp.h"

class CScrivelInstallerApp : public CWinAppEx {
public:
    CScrivelInstallerApp();
    ~CScrivelInstallerApp() override = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CScrivelInstallerApp theApp;
