// A single-line edit control.
#pragma once

#include "framework/CWnd.h"

// Wraps the edit control's messages; positions are zero-based character offsets.
class CEdit : public CWnd {
public:
    // SetSel(0, -1) selects the whole text, and a start of -1 removes the selection.
    void SetSel(int nStartChar, int nEndChar) { SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar); }
    void GetSel(int& nStartChar, int& nEndChar) const
    {
        // Fetched through pointers because the return value of EM_GETSEL has only 16 bits for each
        // position.
        DWORD start = 0, end = 0;
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        nStartChar = static_cast<int>(start);
        nEndChar = static_cast<int>(end);
    }
    void ScrollCaret() { SendMessage(EM_SCROLLCARET); }
    void SetMargins(UINT nLeft, UINT nRight)
    {
        SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(nLeft, nRight));
    }
};
