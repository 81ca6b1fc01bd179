// Drives a test dialog from a second thread: runs code on the dialog's thread,
// sends real pointer and keyboard input, and finds and drives the modal
// dialogs that the browse control opens.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

class CBrowseTestDlg;

class CUiDriver {
public:
    CUiDriver(HWND hDlg, DWORD dwUiThread) : m_hDlg(hDlg), m_dwUiThread(dwUiThread) {}

    HWND Dialog() const { return m_hDlg; }

    // Runs fn on the dialog's thread and waits for it.
    void OnUi(const std::function<void()>& fn) const;
    template <class F>
    auto Get(F f) const -> decltype(f())
    {
        decltype(f()) value{};
        OnUi([&] { value = f(); });
        return value;
    }
    // Queues fn for the dialog's thread and returns at once: for calls that
    // open a modal dialog, which this thread is then to drive.
    void PostToUi(const std::function<void()>& fn) const;
    // Polls pred on the dialog's thread until it holds; false after timeoutMs.
    bool WaitFor(const std::function<bool()>& pred, DWORD timeoutMs = 5000) const;

    // Real input.
    bool MoveTo(POINT screen) const;  // true once the cursor is there
    void LeftDown() const { Mouse(MOUSEEVENTF_LEFTDOWN); }
    void LeftUp() const { Mouse(MOUSEEVENTF_LEFTUP); }
    void KeyDown(WORD vk) const { Key(vk, 0); }
    void KeyUp(WORD vk) const { Key(vk, KEYEVENTF_KEYUP); }
    void Tap(WORD vk) const
    {
        KeyDown(vk);
        KeyUp(vk);
    }

    // A visible dialog of the UI thread other than the test dialog (the
    // folder or file dialog), or null.
    HWND FindBrowseDialog() const;
    HWND WaitForBrowseDialog(DWORD timeoutMs = 15000) const;
    bool WaitGone(HWND hWnd, DWORD timeoutMs = 10000) const;
    // Presses a button of another dialog as a click on it would.
    static void PressButton(HWND hDlg, int nID);
    // Cancels every browse dialog still open.
    void CloseBrowseDialogs() const;

private:
    void Mouse(DWORD flags) const;
    void Key(WORD vk, DWORD flags) const;

    HWND m_hDlg;
    DWORD m_dwUiThread;
};

// Starts a program of the host system (an ELF path such as "/usr/bin/import")
// with its arguments; true when it started. Wine runs it outside the Windows
// process tree, so its end cannot be waited for: wait for what it makes.
bool StartHostProgram(const std::string& commandLine);
// Waits until the file exists and has stopped growing.
bool WaitForFile(const std::string& windowsPath, DWORD timeoutMs = 30000);
// A path of the host system as Wine's drive Z: shows it.
std::string HostPathToWindows(const std::string& hostPath);

// Window helpers usable from any thread.
std::string WindowText(HWND hWnd);
std::string ClassName(HWND hWnd);
// The first descendant of hParent of that class (and that text, when given).
HWND FindDescendant(HWND hParent, const char* pszClass, const char* pszText = nullptr);
POINT CenterOf(const RECT& rc);

// Runs dlg modally on this thread while script runs on a second thread; the
// dialog is ended when the script returns. Returns the end code of DoModal.
INT_PTR RunWithDriver(CBrowseTestDlg& dlg, const std::function<void(CUiDriver&)>& script);
