// The file dialog behind the browse button of a control without
// PFO_PICK_FOLDER: initial name, one or several files, the read-only box,
// cancel, and typed text that an accepted dialog replaces.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "controls/BrowseTestDlg.h"
#include "controls/BrowseTestIds.h"
#include "controls/UiDriver.h"

namespace {

// At 30 characters against the 5 of "c.txt", it would leave a visible tail if a shorter choice
// were written over it without a new end.
const char kLongName[] = "a-much-longer-initial-name.txt";

// A folder of small files, made afresh for each case.
std::string MakeFolder()
{
    const char* bin = std::getenv("SCRIVEL_BINARY_DIR");
    const std::string dir = HostPathToWindows(std::string(bin ? bin : "/tmp") + "/browse-files");
    ::CreateDirectoryA(dir.c_str(), nullptr);
    // The dialog's list is expected to show exactly these four files, so a name added here changes
    // the count checked in the test.
    for (const char* name : { "a.txt", "b.txt", "c.txt", kLongName }) {
        HANDLE h = ::CreateFileA((dir + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        ::WriteFile(h, name, static_cast<DWORD>(std::strlen(name)), nullptr, nullptr);
        ::CloseHandle(h);
    }
    return dir;
}

// The entries of a selection list: paths each ended by a zero byte, then one more.
std::vector<std::string> ListEntries(LPCSTR list)
{
    std::vector<std::string> entries;
    // An empty entry ends the list: "a", zero, "b", zero, zero gives two entries. A null list
    // gives none.
    for (LPCSTR p = list; p && *p; p += std::strlen(p) + 1)
        entries.push_back(p);
    return entries;
}

// The name field is the combo box cmb13 in some styles of the dialog and the plain edit box edt1
// in others, so the second is tried when the first is absent.
HWND FileNameBox(HWND hFileDlg)
{
    HWND h = ::GetDlgItem(hFileDlg, cmb13);
    return h ? h : ::GetDlgItem(hFileDlg, edt1);
}

// One run of the dialog. Unused places in chosen are null and are skipped when the expected list
// is built.
struct CFileCase {
    const char* name;
    const char* typed;   // typed into the path field first (file name in the folder), or null
    const char* shown;   // expected in the dialog's file name box as it opens
    const char* input;   // typed into that box before OK; null: OK as opened; "": Cancel
    bool tickReadOnly;
    int result;
    const char* chosen[3];  // file names in the folder, in order
};

std::ostream& operator<<(std::ostream& os, const CFileCase& c) { return os << c.name; }

constexpr CFileCase kFileCases[] = {
    { "OpensWithCurrentPathAndAcceptsIt", nullptr, "b.txt", nullptr, false, IDOK, { "b.txt" } },
    { "ThreeFilesThreeEntries", nullptr, "b.txt", "\"a.txt\" \"b.txt\" \"c.txt\"", false, IDOK,
      { "a.txt", "b.txt", "c.txt" } },
    { "OneFileAfterALongerInitialName", nullptr, kLongName, "c.txt", false, IDOK, { "c.txt" } },
    { "TypedTextOpensAndLosesAfterAccept", "c.txt", "c.txt", "a.txt", false, IDOK, { "a.txt" } },
    { "ReadOnlyBoxTicked", nullptr, "b.txt", nullptr, true, IDOK, { "b.txt" } },
    { "CancelChangesNothing", "c.txt", "c.txt", "", false, IDCANCEL, {} },
};

class BrowseCtrlFileDialog : public ::testing::TestWithParam<CFileCase> {};

TEST_P(BrowseCtrlFileDialog, ChoiceStoredInTheSelectionList)
{
    const CFileCase& c = GetParam();
    const std::string dir = MakeFolder();
    // With typed text the control starts on b.txt and the text then replaces it in the edit box,
    // so the two paths differ. Without it the control starts on the very name the dialog should
    // show.
    const std::string initial = dir + "\\" + (c.typed ? "b.txt" : c.shown);
    CBrowseTestDlg dlg;
    dlg.m_onInit = [&](CBrowseTestDlg& dlg) {
        dlg.m_browse.m_nNotifyMsg = WM_BROWSE_NOTIFY;
        // Adds to the options already set, so that the cases can put text into the edit box.
        dlg.m_browse.SetOptions(dlg.m_browse.GetOptions() | PFO_EDITABLE);
        dlg.m_browse.SetPath(initial.c_str());
    };
    CTestBrowseCtrl& b = dlg.m_browse;
    RunWithDriver(dlg, [&](CUiDriver& d) {
        const std::string typed = c.typed ? dir + "\\" + c.typed : "";
        if (c.typed)
            d.OnUi([&] { b.m_edit.SetWindowText(typed.c_str()); });
        // Taken after the typing and before the dialog, for the check that Cancel leaves the count
        // alone.
        const int countBefore = d.Get([&] { return b.m_nListCount; });
        // Messages logged while the dialog was set up or the text typed must not count among the
        // two expected below.
        d.OnUi([&] { dlg.m_log.Clear(); });
        // Posted instead of run through OnUi: the file dialog is modal, and the steps below have
        // to work on it while it is open.
        d.PostToUi([&] { b.ClickBrowseButton(); });
        HWND files = d.WaitForBrowseDialog();
        ASSERT_NE(nullptr, files);
        HWND box = FileNameBox(files);
        ASSERT_NE(nullptr, box);
        EXPECT_STRCASEEQ(c.shown, WindowText(box).c_str()) << "the current path is the initial name";
        // The dialog opened in the folder of the current path.
        char folder[MAX_PATH] = "";
        ::SendMessageA(files, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
        EXPECT_STRCASEEQ(dir.c_str(), folder);

        // The filter: one file type, matching every file of the folder.
        EXPECT_EQ(1, ::SendDlgItemMessageA(files, cmb1, CB_GETCOUNT, 0, 0));
        char type[64] = "";
        ::SendDlgItemMessageA(files, cmb1, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(type));
        EXPECT_STREQ("All Files (*.*)", type);
        HWND list = FindDescendant(files, "SysListView32");
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(4, ::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) << "files listed";

        if (c.input && *c.input)
            ::SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.input));
        if (c.tickReadOnly)
            ::SendDlgItemMessageA(files, chx1, BM_SETCHECK, BST_CHECKED, 0);
        // Null and empty input differ here: null presses OK on the name as opened, "" presses
        // Cancel, and "c.txt" presses OK after being typed.
        CUiDriver::PressButton(files, c.input && !*c.input ? IDCANCEL : IDOK);
        ASSERT_TRUE(d.WaitGone(files));
        // The dialog's window can be gone before the control has sent its messages, so both are
        // waited for before the log is compared.
        ASSERT_TRUE(d.WaitFor([&] { return dlg.m_log.Entries().size() >= 2; }));

        // The notification comes first, with the dialog's result and the control's address, then
        // the click. Both are expected after Cancel too. The cast to CBrowseCtrl comes before the
        // one to LPARAM because a base class's address may differ from the derived object's.
        const std::vector<CLoggedMessage> expected = {
            { WM_BROWSE_NOTIFY, static_cast<WPARAM>(c.result),
              reinterpret_cast<LPARAM>(static_cast<CBrowseCtrl*>(&b)) },
            { WM_COMMAND, MAKEWPARAM(IDC_TEST_BROWSE, BN_CLICKED), 0 },
        };
        EXPECT_EQ(expected, d.Get([&] { return dlg.m_log.Entries(); }));

        std::vector<std::string> want;
        for (const char* name : c.chosen)
            if (name)
                want.push_back(dir + "\\" + name);
        // The list is split into strings inside Get, so the control's own buffer is not read
        // outside that call.
        const std::vector<std::string> entries = d.Get([&] { return ListEntries(b.GetSelectionList()); });
        if (c.result == IDOK) {
            // Has to stop the case on a mismatch, as the loop and entries[0] below rely on the
            // size.
            ASSERT_EQ(want.size(), entries.size());
            for (size_t i = 0; i < want.size(); ++i)
                EXPECT_STRCASEEQ(want[i].c_str(), entries[i].c_str()) << "entry " << i;
            EXPECT_EQ(static_cast<int>(want.size()), d.Get([&] { return b.m_nListCount; }));
            // Compared with the entry the control holds, not with want: the paths above may differ
            // in case, but the control's own copies must agree exactly.
            EXPECT_EQ(entries[0], d.Get([&] { return std::string(b.GetPath()); }));
            EXPECT_EQ(entries[0], d.Get([&] { return std::string(b.m_edit.GetWindowText()); }));
            EXPECT_EQ(entries[0], d.Get([&] { return std::string(b.m_strEditText); }));
            EXPECT_FALSE(d.Get([&] { return b.m_bEdited; }));
            EXPECT_EQ(c.tickReadOnly, d.Get([&] { return b.m_bReadOnly != FALSE; }));
        } else {
            // Cancel keeps both states apart: the list still holds b.txt, set at the start, while
            // GetPath and the edit box give the typed c.txt, still marked as edited. A new Cancel
            // case needs typed text too, or the last check here would not fit it.
            EXPECT_EQ(std::vector<std::string>{ initial }, entries);
            EXPECT_EQ(countBefore, d.Get([&] { return b.m_nListCount; }));
            EXPECT_EQ(typed, d.Get([&] { return std::string(b.GetPath()); }));
            EXPECT_EQ(typed, d.Get([&] { return std::string(b.m_edit.GetWindowText()); }));
            EXPECT_TRUE(d.Get([&] { return b.m_bEdited; }));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowseCtrlFileDialog, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
