// The framework's entry routine: the application runs on a thread that is in
// a single-threaded COM apartment from InitInstance to the end of ExitInstance,
// and the apartment is left again when the routine returns.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include "framework/CWinApp.h"

namespace {

struct CApartmentSeen {
    HRESULT hr = E_FAIL;
    APTTYPE type = APTTYPE_CURRENT;
};

CApartmentSeen CurrentApartment()
{
    CApartmentSeen seen;
    APTTYPEQUALIFIER qualifier;
    seen.hr = ::CoGetApartmentType(&seen.type, &qualifier);
    return seen;
}

bool IsSingleThreaded(const CApartmentSeen& seen)
{
    return seen.hr == S_OK && (seen.type == APTTYPE_STA || seen.type == APTTYPE_MAINSTA);
}

class CProbeApp : public CWinApp {
public:
    CApartmentSeen m_inInit;
    CApartmentSeen m_inExit;
    BOOL m_bRunLoop = FALSE;

    BOOL InitInstance() override
    {
        m_inInit = CurrentApartment();
        if (m_bRunLoop)
            ::PostQuitMessage(0);
        return m_bRunLoop;
    }
    int ExitInstance() override
    {
        m_inExit = CurrentApartment();
        return 7;
    }
};

struct CEntryCase {
    const char* name;
    BOOL bRunLoop;  // InitInstance asks for the framework's message loop
};
std::ostream& operator<<(std::ostream& os, const CEntryCase& c) { return os << c.name; }

constexpr CEntryCase kEntryCases[] = {
    { "DialogApplication", FALSE },
    { "MessageLoopApplication", TRUE },
};

class AfxWinMainApartment : public ::testing::TestWithParam<CEntryCase> {};

TEST_P(AfxWinMainApartment, SingleThreadedFromInitInstanceToExitInstance)
{
    ASSERT_EQ(CO_E_NOTINITIALIZED, CurrentApartment().hr) << "no apartment before the entry routine";
    CProbeApp app;
    app.m_bRunLoop = GetParam().bRunLoop;
    ASSERT_EQ(&app, AfxGetApp());

    EXPECT_EQ(7, AfxWinMain(::GetModuleHandleA(nullptr), const_cast<LPSTR>(""), SW_SHOWNORMAL));

    EXPECT_TRUE(IsSingleThreaded(app.m_inInit))
        << "InitInstance: hr 0x" << std::hex << app.m_inInit.hr << " type " << std::dec << app.m_inInit.type;
    EXPECT_TRUE(IsSingleThreaded(app.m_inExit))
        << "ExitInstance: hr 0x" << std::hex << app.m_inExit.hr << " type " << std::dec << app.m_inExit.type;
    EXPECT_EQ(CO_E_NOTINITIALIZED, CurrentApartment().hr) << "the apartment is left when the routine returns";
}

INSTANTIATE_TEST_SUITE_P(Entry, AfxWinMainApartment, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A thread already in a multithreaded apartment cannot become single-threaded;
// the routine still runs the application and leaves that apartment as it was.
TEST(AfxWinMainApartmentTaken, MultithreadedThreadStaysAsItWas)
{
    ASSERT_EQ(S_OK, ::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CProbeApp app;
    EXPECT_EQ(7, AfxWinMain(::GetModuleHandleA(nullptr), const_cast<LPSTR>(""), SW_SHOWNORMAL));
    EXPECT_EQ(S_OK, app.m_inInit.hr);
    EXPECT_EQ(APTTYPE_MTA, app.m_inInit.type);
    const CApartmentSeen after = CurrentApartment();
    EXPECT_EQ(S_OK, after.hr);
    EXPECT_EQ(APTTYPE_MTA, after.type) << "not released by the routine";
    ::CoUninitialize();
}

}  // namespace
