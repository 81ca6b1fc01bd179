/*
 * Finds a message handler by walking static tables from the most derived class to the root map,
 * whose base function returns null and so ends the walk.
 */
#include "framework/CCmdTarget.h"

namespace {
const AFX_MSGMAP* NoBaseMap() { return nullptr; }
const AFX_MSGMAP_ENTRY kNoEntries[] = { { 0, 0, 0, nullptr } };
const AFX_MSGMAP kRootMap = { &NoBaseMap, kNoEntries };
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() { return &kRootMap; }
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

bool CCmdTarget::DispatchMapEntry(UINT nMessage, UINT nCode, UINT nID, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap()) {
        // A null pfn closes each table, so a map without such an entry would be read past its end.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage != nMessage)
                continue;
            // The code and id count only for WM_COMMAND; other messages match on the number alone.
            if (nMessage == WM_COMMAND && (e->nCode != nCode || e->nID != nID))
                continue;
            *pResult = e->pfn(this, wParam, lParam);
            return true;
        }
    }
    return false;
}
