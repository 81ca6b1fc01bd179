// CBrowseCtrl with its protected state opened up for the tests, and a count
// of the paints it receives.
#pragma once

#include "controls/CBrowseCtrl.h"

class CTestBrowseCtrl : public CBrowseCtrl {
public:
    using CBrowseCtrl::ClickBrowseButton;
    using CBrowseCtrl::RecalcLayout;
    using CBrowseCtrl::RunBrowseDialog;

    using CBrowseCtrl::m_bBusy;
    using CBrowseCtrl::m_bCreated;
    using CBrowseCtrl::m_bEditFocus;
    using CBrowseCtrl::m_bEdited;
    using CBrowseCtrl::m_bHover;
    using CBrowseCtrl::m_bPressed;
    using CBrowseCtrl::m_bReadOnly;
    using CBrowseCtrl::m_edit;
    using CBrowseCtrl::m_nListCount;
    using CBrowseCtrl::m_nNotifyMsg;
    using CBrowseCtrl::m_rcButton;
    using CBrowseCtrl::m_rcEdit;
    using CBrowseCtrl::m_rcFace;
    using CBrowseCtrl::m_strCaption;
    using CBrowseCtrl::m_strEditText;
    using CBrowseCtrl::m_strPrompt;
    using CBrowseCtrl::m_strTitle;
    using CBrowseCtrl::m_tooltip;

    int m_nPaints = 0;

    // The edit box's current selection.
    void GetEditSel(int& start, int& end) const { m_edit.GetSel(start, end); }
    bool HasCapture() const { return ::GetCapture() == m_hWnd; }
    // The browse button in screen coordinates.
    RECT ButtonOnScreen() const
    {
        RECT rc = m_rcButton;
        ClientToScreen(&rc);
        return rc;
    }

protected:
    void OnPaint()
    {
        ++m_nPaints;
        CBrowseCtrl::OnPaint();
    }
    DECLARE_MESSAGE_MAP()
};
