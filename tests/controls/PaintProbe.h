// A top-level window holding one browse control whose painting inputs the
// tests set directly, and the pixels of its browse button read back.
#pragma once

#include "Picture.h"
#include "controls/CBrowseCtrl.h"

class CProbeBrowseCtrl : public CBrowseCtrl {
public:
    // Before the window exists: the caption and options that initialisation uses.
    void PresetCaption(LPCSTR pszCaption) { m_strCaption = pszCaption; }
    void PresetOptions(DWORD dwOptions) { m_dwOptions = dwOptions; }

    void SetState(bool bPressed, bool bHover)
    {
        m_bPressed = bPressed;
        m_bHover = bHover;
    }
    CRect GetButtonRect() const { return m_rcButton; }
    CRect GetFaceRect() const { return m_rcFace; }
};

class CPaintProbe {
public:
    CPaintProbe();

    // A control of cx x cy pixels made by CBrowseCtrl::Create.
    bool Create(int cx, int cy, DWORD dwOptions, LPCSTR pszCaption = nullptr);
    // A push button with this text and font, then subclassed, as in a dialog.
    bool Subclass(int cx, int cy, DWORD dwOptions, LPCSTR pszText, HFONT hFont);

    void SetState(bool bPressed, bool bHover) { m_ctrl.SetState(bPressed, bHover); }
    void Enable(bool bEnable) { m_ctrl.EnableWindow(bEnable); }
    void Redraw();
    // Puts the window that holds the control at (x, y) with that size, above
    // all windows that are not topmost, and waits until it is painted there.
    void MoveTopWindow(int x, int y, int cx, int cy);

    CRect ButtonRect() const { return m_ctrl.GetButtonRect(); }
    // The face rectangle relative to the button's top-left corner.
    CRect FaceInButton() const;
    CPicture CaptureButton();

    CProbeBrowseCtrl m_ctrl;

private:
    CWnd m_top;
};
