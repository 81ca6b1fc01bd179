#include "controls/BrowsePathReader.h"

#include "controls/CBrowseCtrl.h"
#include "framework/BusyWork.h"

CString CBrowsePathReader::GetPath()
{
    if (!m_bKnown || m_browseCtrl.GetPathChangeCount() != m_nChanges) {
        AfxCallOnGuiThread([this] {
            // Both on the control's thread: no change can come between them.
            m_nChanges = m_browseCtrl.GetPathChangeCount();
            m_strPath = m_browseCtrl.GetPath();
        });
        m_bKnown = true;
    }
    return m_strPath;
}
