/*
 * Lets a test script run beside a modal dialog and still touch its state without races.
 * RunWithDriver starts the script's thread, which waits until the dialog is ready, while DoModal
 * keeps the calling thread pumping messages. Work for the dialog travels as WM_RUN_ON_UI, sent
 * when the caller needs the outcome and posted when it must go on at once. Mouse and keyboard
 * input goes through SendInput instead, so its effects arrive later and the script has to poll for
 * them against a GetTickCount deadline.
 */
#include "controls/UiDriver.h"

#include <thread>

#include "controls/BrowseTestDlg.h"

void CUiDriver::OnUi(const std::function<void()>& fn) const
{
    // The address of this local copy travels in lParam with wParam 0; PostToUi passes 1 and a heap
    // copy, because its message is handled after it has returned.
    std::function<void()> call = fn;
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(m_hDlg, WM_RUN_ON_UI, 0, reinterpret_cast<LPARAM>(&call), SMTO_NORMAL, 30000,
                          &result);
}

void CUiDriver::PostToUi(const std::function<void()>& fn) const
{
    ::PostMessageA(m_hDlg, WM_RUN_ON_UI, 1, reinterpret_cast<LPARAM>(new std::function<void()>(fn)));
}

bool CUiDriver::WaitFor(const std::function<bool()>& pred, DWORD timeoutMs) const
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        // Tested before the deadline, so the predicate is tried at least once even with a timeout
        // of 0.
        if (Get(pred))
            return true;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (::GetTickCount() - start > timeoutMs)
            return false;
        ::Sleep(5);
    }
}

bool CUiDriver::MoveTo(POINT screen) const
{
    const int cx = ::GetSystemMetrics(SM_CXSCREEN);
    const int cy = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    // Normalised coordinates: 0..65535 across the primary screen; rounded up
    // so that they map back onto the same pixel.
    in.mi.dx = static_cast<LONG>((screen.x * 65536 + cx - 1) / cx);
    // With cy = 1080, y = 1 gives 66615 / 1080 = 61, which maps back to pixel 1; plain division
    // would give 60, which maps back to pixel 0.
    in.mi.dy = static_cast<LONG>((screen.y * 65536 + cy - 1) / cy);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // Wine also moves the X pointer, and a late X motion event from an
    // earlier move can put the cursor back: send again until it stays.
    for (int attempt = 0; attempt < 20; ++attempt) {
        ::SendInput(1, &in, sizeof in);
        int steady = 0;
        for (int i = 0; i < 100 && steady < 5; ++i) {
            ::Sleep(10);
            POINT pt;
            ::GetCursorPos(&pt);
            // Five matching polls in a row are needed, and one stray position starts the count
            // again; after 100 polls, about a second, the move is sent anew.
            steady = (pt.x == screen.x && pt.y == screen.y) ? steady + 1 : 0;
        }
        if (steady >= 5)
            return true;
    }
    return false;
}

void CUiDriver::Mouse(DWORD flags) const
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    ::SendInput(1, &in, sizeof in);
}

void CUiDriver::Key(WORD vk, DWORD flags) const
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = flags;
    ::SendInput(1, &in, sizeof in);
}

namespace {
struct CFindDialog {
    HWND exclude;
    HWND found;
};

BOOL CALLBACK FindDialogProc(HWND hWnd, LPARAM lParam)
{
    auto* find = reinterpret_cast<CFindDialog*>(lParam);
    // "#32770" is the window class of standard Windows dialogs, so the test dialog could match too
    // and is excluded by handle.
    if (hWnd != find->exclude && ::IsWindowVisible(hWnd) && ClassName(hWnd) == "#32770") {
        find->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

struct CFindChild {
    const char* cls;
    const char* text;
    HWND found;
};

BOOL CALLBACK FindChildProc(HWND hWnd, LPARAM lParam)
{
    auto* find = reinterpret_cast<CFindChild*>(lParam);
    // A null text matches any window of the class, while an empty string matches only windows
    // without text.
    if (ClassName(hWnd) == find->cls && (!find->text || WindowText(hWnd) == find->text)) {
        find->found = hWnd;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND CUiDriver::FindBrowseDialog() const
{
    CFindDialog find = { m_hDlg, nullptr };
    ::EnumThreadWindows(m_dwUiThread, &FindDialogProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

HWND CUiDriver::WaitForBrowseDialog(DWORD timeoutMs) const
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (HWND h = FindBrowseDialog())
            return h;
        if (::GetTickCount() - start > timeoutMs)
            return nullptr;
        ::Sleep(10);
    }
}

bool CUiDriver::WaitGone(HWND hWnd, DWORD timeoutMs) const
{
    const DWORD start = ::GetTickCount();
    // A hidden window counts as gone, even if it has not been destroyed yet.
    while (::IsWindow(hWnd) && ::IsWindowVisible(hWnd)) {
        if (::GetTickCount() - start > timeoutMs)
            return false;
        ::Sleep(10);
    }
    return true;
}

void CUiDriver::PressButton(HWND hDlg, int nID)
{
    ::PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, nID)));
}

void CUiDriver::CloseBrowseDialogs() const
{
    // Cancelling one dialog may uncover another, so the search is repeated; the limit ends the
    // loop if a dialog refuses to close.
    for (int i = 0; i < 5; ++i) {
        HWND h = FindBrowseDialog();
        if (!h)
            return;
        PressButton(h, IDCANCEL);
        WaitGone(h);
    }
}

bool StartHostProgram(const std::string& commandLine)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA takes a writable command line, hence the copy.
    std::string line = commandLine;
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return true;
}

bool WaitForFile(const std::string& windowsPath, DWORD timeoutMs)
{
    const DWORD start = ::GetTickCount();
    LONGLONG last = -1;
    int steady = 0;
    while (::GetTickCount() - start < timeoutMs) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (::GetFileAttributesExA(windowsPath.c_str(), GetFileExInfoStandard, &data)) {
            const LONGLONG size = (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            // An empty file never counts as finished. As last starts at -1, the first poll cannot
            // match, so success takes at least six polls, 100 ms apart.
            steady = (size > 0 && size == last) ? steady + 1 : 0;
            last = size;
            if (steady >= 5)
                return true;
        }
        ::Sleep(100);
    }
    return false;
}

std::string HostPathToWindows(const std::string& hostPath)
{
    // "/tmp/a.bmp" becomes "Z:\tmp\a.bmp".
    std::string path = "Z:" + hostPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string WindowText(HWND hWnd)
{
    // Longer texts are cut to 1023 characters.
    char text[1024] = "";
    ::GetWindowTextA(hWnd, text, sizeof text);
    return text;
}

std::string ClassName(HWND hWnd)
{
    char name[256] = "";
    ::GetClassNameA(hWnd, name, sizeof name);
    return name;
}

HWND FindDescendant(HWND hParent, const char* pszClass, const char* pszText)
{
    CFindChild find = { pszClass, pszText, nullptr };
    ::EnumChildWindows(hParent, &FindChildProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

POINT CenterOf(const RECT& rc) { return { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 }; }

INT_PTR RunWithDriver(CBrowseTestDlg& dlg, const std::function<void(CUiDriver&)>& script)
{
    std::thread driver([&] {
        ::WaitForSingleObject(dlg.m_hReady, INFINITE);
        if (!dlg.m_hWnd)
            return;
        CUiDriver d(dlg.m_hWnd, dlg.m_dwThreadId);
        d.OnUi([&] { ::SetForegroundWindow(dlg.m_hWnd); });
        script(d);
        // Nested dialogs run their own modal loops inside the test dialog's, so they must close
        // before EndDialog can let DoModal return.
        d.CloseBrowseDialogs();
        d.OnUi([&] { dlg.EndDialog(IDCANCEL); });
    });
    INT_PTR result = dlg.DoModal();
    ::SetEvent(dlg.m_hReady);
    // Setting the event first releases a driver still waiting because the dialog never came up;
    // otherwise this join would hang.
    driver.join();
    return result;
}
