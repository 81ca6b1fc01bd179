// Resource ids of the executable.
#pragma once

#define IDD_SCRIVELINSTALLER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_STATUS 1000
#define IDC_INSTALL_DIR 1002
#define IDC_OPEN_MANUAL 1010

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
