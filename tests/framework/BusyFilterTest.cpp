// The busy loop's message filter: what it lets through reaches its window
// while the work runs, what it drops never arrives, a quit request outlives
// the work; and a handler can wait there for the end of the work while the
// work still calls the GUI thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/BusyWork.h"
#include "framework/CKernelHandle.h"
#include "framework/CWnd.h"

namespace {

const UINT WM_TEST = WM_APP + 1;

// A hidden window of the GUI thread that records the messages of interest it
// gets, and runs a hook for each.
class CRecorderWnd : public CWnd {
public:
    std::vector<UINT> m_received;
    std::function<void(UINT)> m_onMessage;

    CRecorderWnd()
    {
        RECT rc = { 0, 0, 100, 20 };
        CreateEx(0, "STATIC", "", WS_POPUP, rc, nullptr, 0);
    }
    ~CRecorderWnd() override { DestroyWindow(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TEST || message == WM_KEYDOWN || message == WM_LBUTTONDOWN) {
            m_received.push_back(message);
            if (m_onMessage)
                m_onMessage(message);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Whether the message is still waiting in the queue, and takes it out.
bool TakeWaiting(HWND hWnd, UINT message)
{
    MSG msg;
    return ::PeekMessageA(&msg, hWnd, message, message, PM_REMOVE) != FALSE;
}

// Returns once the GUI thread has gone round its loop at least once more:
// whatever it took from the queue before has been dispatched by then.
void RoundTrip()
{
    AfxCallOnGuiThread([] {});
    AfxCallOnGuiThread([] {});
}

struct FilterCase {
    const char* name;
    UINT message;
    CBusyMessage answer;
};

std::ostream& operator<<(std::ostream& os, const FilterCase& c) { return os << c.name; }

constexpr FilterCase kFilterCases[] = {
    { "posted message let through", WM_TEST, CBusyMessage::Dispatch },
    { "posted message dropped", WM_TEST, CBusyMessage::Drop },
    { "key let through", WM_KEYDOWN, CBusyMessage::Dispatch },
    { "key dropped", WM_KEYDOWN, CBusyMessage::Drop },
    { "click let through", WM_LBUTTONDOWN, CBusyMessage::Dispatch },
    { "click dropped", WM_LBUTTONDOWN, CBusyMessage::Drop },
};

class BusyFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(BusyFilterTest, TheFiltersAnswerHoldsWhileTheWorkRuns)
{
    const FilterCase& c = GetParam();
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.GetSafeHwnd());
    std::vector<UINT> seenByFilter;
    std::vector<UINT> receivedDuringWork;
    const CBusyMessageFilter filter = [&](const MSG& msg) {
        if (msg.hwnd == wnd.GetSafeHwnd())
            seenByFilter.push_back(msg.message);
        return c.answer;
    };
    AfxRunBusy(
        [&] {
            ::PostMessageA(wnd.GetSafeHwnd(), c.message, 0, 0);
            // Until the filter has judged it; one that never reaches the
            // filter fails the checks below.
            for (int i = 0; i < 500; ++i) {
                bool bSeen = false;
                AfxCallOnGuiThread([&] { bSeen = !seenByFilter.empty(); });
                if (bSeen)
                    break;
                ::Sleep(10);
            }
            RoundTrip();
            AfxCallOnGuiThread([&] { receivedDuringWork = wnd.m_received; });
            return true;
        },
        filter);
    EXPECT_EQ(std::vector<UINT>{ c.message }, seenByFilter);
    const std::vector<UINT> expected =
        c.answer == CBusyMessage::Dispatch ? std::vector<UINT>{ c.message } : std::vector<UINT>{};
    EXPECT_EQ(expected, receivedDuringWork);
    EXPECT_FALSE(TakeWaiting(wnd.GetSafeHwnd(), c.message)) << "nothing left for after the work";
}

INSTANTIATE_TEST_SUITE_P(Messages, BusyFilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Without a filter, posted messages wait for the end of the work.
TEST(BusyFilterTest, WithoutAFilterPostedMessagesWaitForTheEndOfTheWork)
{
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.GetSafeHwnd());
    std::vector<UINT> receivedDuringWork;
    AfxRunBusy([&] {
        ::PostMessageA(wnd.GetSafeHwnd(), WM_TEST, 0, 0);
        RoundTrip();
        AfxCallOnGuiThread([&] { receivedDuringWork = wnd.m_received; });
        return true;
    });
    EXPECT_EQ(std::vector<UINT>{}, receivedDuringWork);
    EXPECT_TRUE(TakeWaiting(wnd.GetSafeHwnd(), WM_TEST));
}

// A quit request is the message loop's, not the filter's: it is posted again
// once the work has ended.
TEST(BusyFilterTest, AQuitRequestOutlivesFilteredWork)
{
    const DWORD dwGuiThread = ::GetCurrentThreadId();
    std::vector<UINT> seenByFilter;
    AfxRunBusy(
        [&] {
            ::PostThreadMessageA(dwGuiThread, WM_QUIT, 3, 0);
            RoundTrip();
            return true;
        },
        [&](const MSG& msg) {
            seenByFilter.push_back(msg.message);
            return CBusyMessage::Drop;
        });
    EXPECT_EQ(std::vector<UINT>{}, seenByFilter);
    MSG msg;
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(3u, msg.wParam);
}

// A handler that waits for the end of the work from inside the busy loop
// keeps serving the work's calls and texts, and returns once the work has
// ended; AfxRunBusy then returns the work's result.
TEST(BusyFilterTest, AHandlerWaitsForTheEndOfTheWorkWhileServingIt)
{
    CRecorderWnd wnd;
    ASSERT_TRUE(wnd.GetSafeHwnd());
    CKernelHandle hHandlerWaits(::CreateEventA(nullptr, /*bManualReset=*/TRUE, FALSE, nullptr));
    ASSERT_TRUE(hHandlerWaits.IsValid());
    volatile LONG workEnded = 0;
    bool bEndedWhenHandlerReturned = false;
    std::string textWhenHandlerReturned;
    wnd.m_onMessage = [&](UINT message) {
        if (message != WM_TEST)
            return;
        ::SetEvent(hHandlerWaits.Get());
        AfxWaitBusyWork();
        bEndedWhenHandlerReturned = workEnded != 0;
        textWhenHandlerReturned = wnd.GetWindowText().GetString();
    };
    int calls = 0;
    const bool bResult = AfxRunBusy(
        [&] {
            ::PostMessageA(wnd.GetSafeHwnd(), WM_TEST, 0, 0);
            ::WaitForSingleObject(hHandlerWaits.Get(), INFINITE);
            for (int i = 0; i < 50; ++i) {
                wnd.SetWindowText(("step " + std::to_string(i)).c_str());
                AfxCallOnGuiThread([&] { ++calls; });
            }
            ::InterlockedExchange(&workEnded, 1);
            return true;
        },
        [](const MSG&) { return CBusyMessage::Dispatch; });
    EXPECT_TRUE(bResult);
    EXPECT_EQ(50, calls);
    EXPECT_TRUE(bEndedWhenHandlerReturned);
    EXPECT_EQ("step 49", textWhenHandlerReturned);
}

}  // namespace
