// An object that receives messages and commands through its message map.
#pragma once

#include "framework/CObject.h"
#include "framework/MessageMap.h"

class CCmdTarget : public CObject {
public:
    // Calls the first entry of the map chain (most derived first) for this
    // message, notification code and id; false when none matches.
    bool DispatchMapEntry(UINT nMessage, UINT nCode, UINT nID, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};
