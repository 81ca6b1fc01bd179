// The framework's message box: owned by the active window, titled with the application name.
#pragma once

#include <windows.h>

int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK);
