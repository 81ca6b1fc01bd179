/*
 * Supplies the default error text and box: the base class has no message, so ReportError shows a
 * fixed sentence unless an override of GetErrorMessage returns TRUE with some text.
 */
#include "framework/CException.h"

#include "framework/AfxMessageBox.h"

BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError) const
{
    if (lpszError && nMaxError > 0)
        lpszError[0] = '\0';
    return FALSE;
}

int CException::ReportError(UINT nType) const
{
    char text[512];
    if (!GetErrorMessage(text, sizeof text) || text[0] == '\0')
        lstrcpynA(text, "An unsupported operation was attempted.", sizeof text);
    return AfxMessageBox(text, nType);
}
