// Static message maps. Each entry adapts WPARAM/LPARAM to the handler's own
// signature in a captureless lambda, so member pointers are never cast
// between types and a handler with the wrong signature does not compile.
#pragma once

#include <windows.h>

#include "framework/CPoint.h"

// Gives each window or command class a table that links messages to its member functions.
// BEGIN_MESSAGE_MAP opens the table, the ON_ macros add entries and END_MESSAGE_MAP closes it with
// a null entry and a link to the base class's map, so a lookup can go from the most derived class
// towards its bases. Each entry's lambda unpacks the raw parameters, calls the handler and
// supplies the value returned to Windows.
class CCmdTarget;
class CWnd;

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // window message; WM_COMMAND for commands and control notifications
    UINT nCode;     // notification code for WM_COMMAND entries
    UINT nID;       // control or command id for WM_COMMAND entries
    LRESULT (*pfn)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP {
    // A function rather than a pointer to the map, so the base's table is built when it is first
    // asked for, whatever the order of static initialization.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;  // ends with an entry whose pfn is null
};

CWnd* AfxWndFromHandle(HWND hWnd);

// Ends with private:, so members declared after it in a class are private until the next access
// specifier.
#define DECLARE_MESSAGE_MAP()                                   \
protected:                                                      \
    static const AFX_MSGMAP* GetThisMessageMap();               \
    const AFX_MSGMAP* GetMessageMap() const override;           \
private:

// ThisClass and TheBaseClass are names the later macros rely on, so the entries work only between
// BEGIN_MESSAGE_MAP and END_MESSAGE_MAP. As the lambdas sit inside a member function, they may
// call protected and private handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                  \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                            \
    {                                                                           \
        using ThisClass = theClass;                                             \
        using TheBaseClass = baseClass;                                         \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                       \
            { 0, 0, 0, nullptr }                                                \
        };                                                                      \
        static const AFX_MSGMAP messageMap = { &TheBaseClass::GetThisMessageMap, _messageEntries }; \
        return &messageMap;                                                     \
    }

// Unchecked downcast: t must really be a ThisClass, so a map may only be run on an object of the
// class it was written for.
#define AFX_THIS(t) static_cast<ThisClass*>(t)

// Commands and control notifications: void memberFxn()
#define ON_COMMAND(id, memberFxn) \
    { WM_COMMAND, 0, static_cast<UINT>(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { AFX_THIS(t)->memberFxn(); return 0; } },
#define ON_CONTROL(code, id, memberFxn) \
    { WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { AFX_THIS(t)->memberFxn(); return 0; } },
// BN_CLICKED is 0, the code ON_COMMAND uses too, so both macros make equivalent entries for the
// same id and handler.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)

// Window messages, with the classic handler signatures.
#define ON_WM_PAINT() \
    { WM_PAINT, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { AFX_THIS(t)->OnPaint(); return 0; } },
#define ON_WM_QUERYDRAGICON() \
    { WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { return reinterpret_cast<LRESULT>(static_cast<HCURSOR>(AFX_THIS(t)->OnQueryDragIcon())); } },
#define ON_WM_CLOSE() \
    { WM_CLOSE, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { AFX_THIS(t)->OnClose(); return 0; } },
// The handler's answer is returned as it is, since FALSE here refuses the end of the session.
#define ON_WM_QUERYENDSESSION() \
    { WM_QUERYENDSESSION, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { return AFX_THIS(t)->OnQueryEndSession(); } },
#define ON_WM_ENDSESSION() \
    { WM_ENDSESSION, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT { AFX_THIS(t)->OnEndSession(static_cast<BOOL>(w)); return 0; } },
#define ON_WM_DESTROY() \
    { WM_DESTROY, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { AFX_THIS(t)->OnDestroy(); return 0; } },
#define ON_WM_TIMER() \
    { WM_TIMER, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT { AFX_THIS(t)->OnTimer(static_cast<UINT_PTR>(w)); return 0; } },
#define AFX_MOUSE_ENTRY(msg, memberFxn) \
    { msg, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { AFX_THIS(t)->memberFxn(static_cast<UINT>(w), CPoint(l)); return 0; } },
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
// The handler gets null when the focus came from no window or from one without an object here.
#define ON_WM_SETFOCUS() \
    { WM_SETFOCUS, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT { AFX_THIS(t)->OnSetFocus(AfxWndFromHandle(reinterpret_cast<HWND>(w))); return 0; } },
// The casts to short keep the sign: x = -8 arrives as 0xFFF8, which would otherwise read as 65528.
#define ON_WM_MOVE() \
    { WM_MOVE, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT { AFX_THIS(t)->OnMove(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))); return 0; } },
#define ON_WM_SIZE() \
    { WM_SIZE, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { AFX_THIS(t)->OnSize(static_cast<UINT>(w), static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))); return 0; } },
#define ON_WM_ENABLE() \
    { WM_ENABLE, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT { AFX_THIS(t)->OnEnable(static_cast<BOOL>(w)); return 0; } },
// lParam 0x001E0001 gives a repeat count of 1 and flags of 0x001E.
#define AFX_KEY_ENTRY(msg, memberFxn) \
    { msg, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { AFX_THIS(t)->memberFxn(static_cast<UINT>(w), static_cast<UINT>(LOWORD(l)), static_cast<UINT>(HIWORD(l))); return 0; } },
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
