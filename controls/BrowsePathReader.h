// A browse control's path, read on behalf of long work on another thread.
#pragma once

#include <windows.h>

#include "framework/CString.h"

class CBrowseCtrl;

class CBrowsePathReader {
public:
    explicit CBrowsePathReader(const CBrowseCtrl& browseCtrl) : m_browseCtrl(browseCtrl) {}

    // What GetPath returns now. It is asked on the control's thread (through
    // AfxCallOnGuiThread), but only after the control's path has changed
    // since the last answer: until then that answer is the one it would give.
    CString GetPath();

private:
    const CBrowseCtrl& m_browseCtrl;
    bool m_bKnown = false;
    LONG m_nChanges = 0;
    CString m_strPath;
};
