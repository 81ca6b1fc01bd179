// Busy work and window texts: texts that the work gives to windows of the
// waiting GUI thread are all set there, in the order given, before anything
// the work asks the GUI thread to run and before the work's result returns.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/BusyWork.h"
#include "framework/CWnd.h"

namespace {

// A static text that records every text it is given and the thread that gave it.
class CTextRecorder : public CWnd {
public:
    std::vector<std::string> m_texts;
    std::vector<DWORD> m_threads;

    bool Create(bool bVisible)
    {
        RECT rc = { 0, 0, 300, 20 };
        return m_top.CreateEx(0, "STATIC", "busy work test", WS_POPUP | WS_VISIBLE, rc, nullptr, 0) &&
               CreateEx(0, "STATIC", "", WS_CHILD | (bVisible ? WS_VISIBLE : 0), rc, &m_top, 1000);
    }
    ~CTextRecorder() override
    {
        DestroyWindow();
        m_top.DestroyWindow();
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETTEXT) {
            m_texts.emplace_back(reinterpret_cast<LPCSTR>(lParam));
            m_threads.push_back(::GetCurrentThreadId());
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    CWnd m_top;
};

std::vector<std::string> Numbered(int n)
{
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i)
        texts.push_back("piece " + std::to_string(i));
    return texts;
}

// Far more texts than may wait at once: the work is held back, none is lost.
TEST(BusyWorkTextTest, EveryTextIsSetOnTheGuiThreadInOrderBeforeTheResult)
{
    for (bool bVisible : { true, false }) {
        SCOPED_TRACE(bVisible ? "visible window" : "hidden window");
        CTextRecorder status;
        ASSERT_TRUE(status.Create(bVisible));
        const std::vector<std::string> texts = Numbered(2000);
        const bool bResult = AfxRunBusy([&] {
            for (const std::string& text : texts)
                status.SetWindowText(text.c_str());
            return true;
        });
        EXPECT_TRUE(bResult);
        EXPECT_EQ(texts, status.m_texts);
        for (DWORD dwThread : status.m_threads)
            ASSERT_EQ(::GetCurrentThreadId(), dwThread);
        EXPECT_STREQ("piece 1999", status.GetWindowText());
        // Texts set in a row do not change whether the window shows.
        EXPECT_EQ(bVisible, (status.GetStyle() & WS_VISIBLE) != 0);
    }
}

// What the GUI thread runs for the work sees every text given before it.
TEST(BusyWorkTextTest, ACallOnTheGuiThreadFollowsTheTextsGivenBeforeIt)
{
    CTextRecorder status;
    ASSERT_TRUE(status.Create(true));
    std::vector<std::string> seen;
    AfxRunBusy([&] {
        for (int i = 0; i < 300; ++i) {
            status.SetWindowText(("item " + std::to_string(i)).c_str());
            if (i % 50 == 49)
                AfxCallOnGuiThread([&] { seen.emplace_back(status.GetWindowText().GetString()); });
        }
        return true;
    });
    EXPECT_EQ((std::vector<std::string>{ "item 49", "item 99", "item 149", "item 199", "item 249", "item 299" }),
              seen);
}

// Texts given before the work fails are still all set when its error arrives.
TEST(BusyWorkTextTest, TextsBeforeAnExceptionAreSetBeforeItIsThrownAgain)
{
    CTextRecorder status;
    ASSERT_TRUE(status.Create(true));
    EXPECT_THROW(AfxRunBusy([&]() -> bool {
                     for (int i = 0; i < 100; ++i)
                         status.SetWindowText(("step " + std::to_string(i)).c_str());
                     throw 42;
                 }),
                 int);
    ASSERT_EQ(100u, status.m_texts.size());
    EXPECT_STREQ("step 99", status.GetWindowText());
}

// A window of the work's own thread, and every window outside busy work, gets
// its text at once.
TEST(BusyWorkTextTest, OtherWindowsGetTheirTextAtOnce)
{
    CTextRecorder status;
    ASSERT_TRUE(status.Create(true));
    status.SetWindowText("direct");
    EXPECT_STREQ("direct", status.GetWindowText());

    std::string seenOnWork;
    AfxRunBusy([&] {
        CTextRecorder own;
        if (!own.Create(false))
            return false;
        own.SetWindowText("own window");
        seenOnWork = own.GetWindowText().GetString();
        return true;
    });
    EXPECT_EQ("own window", seenOnWork);
}

}  // namespace
