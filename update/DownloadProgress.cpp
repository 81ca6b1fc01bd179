/*
 * Turns a byte count into the progress text and sets it in the window when the shown number or
 * unit would change.
 */
#include "update/DownloadProgress.h"

#include "framework/CWnd.h"

namespace {
// The shift drops the remainder, so 1049600 bytes are 1025 KiB and show as 1M.
void ProgressValue(DWORD nBytes, int& nValue, char& chUnit)
{
    DWORD nKiB = nBytes >> 10;
    if (nKiB <= 1024) {
        nValue = static_cast<int>(nKiB);
        chUnit = 'K';
    } else {
        nValue = static_cast<int>(nKiB >> 10);
        chUnit = 'M';
    }
}
}  // namespace

CString FormatDownloadProgress(DWORD nBytes)
{
    int nValue = 0;
    char chUnit = 0;
    ProgressValue(nBytes, nValue, chUnit);
    CString text;
    text.Format("unzipping scrivel.zip (%d%cB) into chosen directory...", nValue, chUnit);
    return text;
}

void CDownloadProgress::Show(DWORD nBytes)
{
    if (!m_pWnd)
        return;
    int nValue = 0;
    char chUnit = 0;
    ProgressValue(nBytes, nValue, chUnit);
    // The unit counts too: 1K and 1M have the same number.
    if (m_bShown && nValue == m_nLastValue && chUnit == m_chLastUnit)
        return;
    m_pWnd->SetWindowText(FormatDownloadProgress(nBytes));
    m_bShown = true;
    m_nLastValue = nValue;
    m_chLastUnit = chUnit;
}
