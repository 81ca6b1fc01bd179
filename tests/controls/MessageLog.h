// The notifications a parent window receives from a browse control, in order.
#pragma once

#include <windows.h>

#include <ostream>
#include <vector>

// The message number the tests give the control for its own notification.
const UINT WM_BROWSE_NOTIFY = WM_APP + 7;

struct CLoggedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const CLoggedMessage& o) const
    {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

inline std::ostream& operator<<(std::ostream& os, const CLoggedMessage& m)
{
    return os << "{msg 0x" << std::hex << m.message << ", w 0x" << m.wParam << ", l 0x" << m.lParam << std::dec
              << "}";
}

// Keeps the browse notification and the WM_COMMANDs that come without a
// window handle (the control's own posted one).
class CMessageLog {
public:
    void Record(UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_BROWSE_NOTIFY || (message == WM_COMMAND && lParam == 0))
            m_entries.push_back({ message, wParam, lParam });
    }
    const std::vector<CLoggedMessage>& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

private:
    std::vector<CLoggedMessage> m_entries;
};
