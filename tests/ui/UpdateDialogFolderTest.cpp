// The folder dialog that the update dialog's own browse button opens: the
// flags, prompt and owner it is asked for (read where the program calls the
// shell) and the title and prompt the opened window shows.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <string>
#include <thread>

#include "controls/ImportPatch.h"
#include "ui/TestUpdateDlg.h"
#include "ui/resource.h"

namespace {

// Swaps the program's import of SHBrowseForFolderA for a recorder that notes the arguments in
// g_call and passes the call on, so the real window opens. That call holds the UI thread in a
// nested modal loop until the window closes, so a second thread has to find the window, read it
// and post Cancel. The join inside onShown completes that thread's writes before the checks read
// them.
struct CBrowseCall {
    int nCalls = 0;
    UINT ulFlags = 0;
    HWND hwndOwner = nullptr;
    std::string prompt;
    bool hasRoot = false;
};
CBrowseCall g_call;
void* g_pfnBrowse = nullptr;

PIDLIST_ABSOLUTE WINAPI RecordingBrowseForFolder(LPBROWSEINFOA pbi)
{
    ++g_call.nCalls;
    g_call.ulFlags = pbi->ulFlags;
    g_call.hwndOwner = pbi->hwndOwner;
    // Copied as text, since the caller's buffer need not outlive the call; a null title is
    // recorded as empty.
    g_call.prompt = pbi->lpszTitle ? pbi->lpszTitle : "";
    g_call.hasRoot = pbi->pidlRoot != nullptr;
    // Goes through the saved pointer: a call by name could take the patched import and land here
    // again.
    return reinterpret_cast<decltype(&::SHBrowseForFolderA)>(g_pfnBrowse)(pbi);
}

std::string TextOf(HWND h)
{
    char buf[512] = "";
    ::GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

struct CFindFolderDialog {
    HWND exclude;
    HWND found;
};

BOOL CALLBACK FindFolderDialog(HWND h, LPARAM lParam)
{
    auto* find = reinterpret_cast<CFindFolderDialog*>(lParam);
    char cls[32] = "";
    ::GetClassNameA(h, cls, sizeof cls);
    // #32770 is the system's dialog class, which the update dialog can share, so that window is
    // ruled out by its handle.
    if (h != find->exclude && ::IsWindowVisible(h) && std::string(cls) == "#32770") {
        find->found = h;
        return FALSE;
    }
    return TRUE;
}

struct CFindStatic {
    const char* text;
    bool found;
};

BOOL CALLBACK FindStaticText(HWND h, LPARAM lParam)
{
    auto* find = reinterpret_cast<CFindStatic*>(lParam);
    char cls[32] = "";
    ::GetClassNameA(h, cls, sizeof cls);
    if (::lstrcmpiA(cls, "Static") == 0 && TextOf(h) == find->text && ::IsWindowVisible(h)) {
        find->found = true;
        return FALSE;
    }
    return TRUE;
}

// Space on the path field's browse button opens the dialog as a user would;
// a second thread reads the opened folder dialog and cancels it.
TEST(UpdateDialogFolder, BrowseButtonAsksTheShellForTheUpdateDialogsFolderDialog)
{
    CImportPatch patch("shell32.dll", "SHBrowseForFolderA", reinterpret_cast<void*>(&RecordingBrowseForFolder));
    ASSERT_GT(patch.Count(), 0u) << "the program calls SHBrowseForFolderA through its imports";
    g_pfnBrowse = patch.Original();
    g_call = CBrowseCall();

    std::string shownTitle;
    bool promptShown = false;
    CString pathBefore, pathAfter;
    // Kept as a plain handle value, because the owner check runs after the window is gone.
    HWND hDlg = nullptr;
    CTestDlg dlg;
    dlg.onShown = [&](CTestDlg& d) {
        hDlg = d.m_hWnd;
        // Taken here because the reader thread would get its own id, and it must enumerate the UI
        // thread's windows.
        const DWORD uiThread = ::GetCurrentThreadId();
        pathBefore = d.BrowseCtrl().GetPath();
        std::thread reader([&] {
            const DWORD start = ::GetTickCount();
            CFindFolderDialog find = { hDlg, nullptr };
            // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10
            // it gives 32 ms. After 20 seconds the search gives up; shownTitle then stays empty
            // and its check fails.
            while (!find.found && ::GetTickCount() - start < 20000) {
                ::Sleep(20);
                ::EnumThreadWindows(uiThread, &FindFolderDialog, reinterpret_cast<LPARAM>(&find));
            }
            if (!find.found)
                return;
            ::Sleep(200);  // the title is set when the dialog reports itself initialised
            // This sends WM_GETTEXT across threads, which the UI thread can answer because the
            // folder dialog's loop is pumping.
            shownTitle = TextOf(find.found);
            CFindStatic prompt = { "Plseas select a folder from the list:", false };
            ::EnumChildWindows(find.found, &FindStaticText, reinterpret_cast<LPARAM>(&prompt));
            promptShown = prompt.found;
            ::PostMessageA(find.found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(find.found, IDCANCEL)));
        });
        HWND browse = ::GetDlgItem(hDlg, IDC_INSTALL_DIR);
        ::SendMessageA(browse, WM_KEYDOWN, VK_SPACE, 0x00390001);
        ::SendMessageA(browse, WM_KEYUP, VK_SPACE, 0xC0390001);  // the dialog runs here
        reader.join();
        pathAfter = d.BrowseCtrl().GetPath();
    };
    dlg.Run();

    ASSERT_EQ(1, g_call.nCalls);
    EXPECT_EQ(static_cast<UINT>(BIF_EDITBOX), g_call.ulFlags) << "BIF_EDITBOX alone";
    EXPECT_EQ("Plseas select a folder from the list:", g_call.prompt);
    EXPECT_EQ(hDlg, g_call.hwndOwner) << "owned by the update dialog";
    EXPECT_FALSE(g_call.hasRoot) << "the tree starts at the desktop";
    EXPECT_EQ("Please select a folder", shownTitle);
    EXPECT_TRUE(promptShown) << "the prompt is shown above the tree";
    EXPECT_STREQ(pathBefore, pathAfter) << "a cancelled dialog changes nothing";
}

}  // namespace
