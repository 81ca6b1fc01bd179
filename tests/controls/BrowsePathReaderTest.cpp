// The install directory read for long work on another thread: every answer is
// the one GetPath gives at that moment, whatever changed the path meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/BrowsePathReader.h"
#include "controls/HostWnd.h"
#include "controls/TestBrowseCtrl.h"
#include "framework/BusyWork.h"

namespace {

const RECT kRect = { 10, 10, 260, 32 };

TEST(BrowsePathReader, EachAnswerIsTheCurrentPathAfterAnyChange)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateTop());
    CTestBrowseCtrl ctrl;
    ASSERT_TRUE(ctrl.Create(kRect, &host, 77, PFO_PICK_FOLDER | PFO_EDITABLE, 0));
    ctrl.SetPath("C:\\first");
    const HWND hEdit = ctrl.m_edit.m_hWnd;

    std::vector<std::string> seen;
    std::vector<std::string> expected;
    CBrowsePathReader reader(ctrl);
    AfxRunBusy([&] {
        const auto look = [&] {
            seen.emplace_back(reader.GetPath().GetString());
            AfxCallOnGuiThread([&] { expected.emplace_back(ctrl.GetPath().GetString()); });
        };
        look();
        look();  // unchanged
        AfxCallOnGuiThread([&] { ctrl.SetPath("C:\\second"); });
        look();
        // Text sent to the edit box, as another program may, while the work runs.
        ::SendMessageA(hEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("D:\\typed"));
        look();
        // Typed back to the list's entry, in other case: the list entry again.
        ::SendMessageA(hEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("c:\\SECOND"));
        look();
        AfxCallOnGuiThread([&] { ctrl.SetPath(""); });
        look();
        return true;
    });
    EXPECT_EQ((std::vector<std::string>{ "C:\\first", "C:\\first", "C:\\second", "D:\\typed", "C:\\second", "" }),
              seen);
    EXPECT_EQ(expected, seen);
}

}  // namespace
