// A stop raised from another thread while DownloadFile waits on a stalled
// server or between tries: the call returns at once, keeps what arrived for
// a later resume, and the next call asks only for the rest.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/update/DownloadTestSupport.h"
#include "update/DownloadFile.h"
#include "update/DownloadStop.h"
#include "update/FetchSmallFile.h"
#include "update/UpdateLog.h"

using namespace scrivel_test;

namespace {

const unsigned SIZE = 1048576;

struct StopCase {
    const char* name;
    const char* faults;     // the first request stalls or is refused (http_server.py)
    size_t nSent;           // body bytes the first answer sends before it stalls
    bool bSideFile;         // a validated body started: kept for a resume
};

std::ostream& operator<<(std::ostream& os, const StopCase& c) { return os << c.name; }

constexpr StopCase STOP_CASES[] = {
    // InternetReadFile blocked on a body that stopped coming.
    { "StalledBody", "stall=1:300000", 300000, true },
    // HttpSendRequest blocked on an answer whose body never starts.
    { "StalledBeforeTheBody", "stall=1:0", 0, true },
    // The wait before the next try, which the server asked to be long.
    { "WaitBeforeRetry", "status=1:503:20", 0, false },
};

class DownloadStopCase : public ::testing::TestWithParam<StopCase> {};

TEST_P(DownloadStopCase, ReturnsWithinASecondAndTheNextCallResumes)
{
    const StopCase& c = GetParam();
    const std::string dir = CaseOutputDir();
    const std::string path = dir + "\\scrivel.zip";
    const std::string url = ServerUrl("/size/" + std::to_string(SIZE) + "?" + c.faults);
    SetUpdateLogPath(dir + "\\update.log");

    CDownloadStop stop;
    DWORD dwRequested = 0;
    std::thread stopper([&] {
        // The first answer is under way: give it 300 ms to stall, then stop.
        for (int i = 0; i < 600 && ReadExchanges().empty(); ++i)
            ::Sleep(50);
        ::Sleep(300);
        dwRequested = ::GetTickCount();
        stop.Request();
    });
    const bool ok = Download(url, path, nullptr, &stop);
    const DWORD dwReturned = ::GetTickCount();
    stopper.join();

    EXPECT_FALSE(ok);
    EXPECT_TRUE(stop.IsRequested()) << "a stop, not a failure";
    EXPECT_LT(dwReturned - dwRequested, 1000u) << "from Request() to the return";
    ASSERT_EQ(1u, ReadExchanges().size()) << "no further try after the stop";
    std::string log;
    ASSERT_TRUE(ReadFileBytes(dir + "\\update.log", log));
    EXPECT_NE(std::string::npos, log.find("stopped by the user")) << log;

    // What had arrived and was read before the stop, and nothing else: the
    // first bytes of the body. (A read that was waiting for more when the
    // stop came may hold back a last few it had already received.)
    std::string stored;
    if (c.nSent > 0 || c.bSideFile) {
        ASSERT_TRUE(ReadFileBytes(path, stored));
        EXPECT_LE(stored.size(), c.nSent);
        EXPECT_EQ(c.nSent > 0, !stored.empty());
        EXPECT_TRUE(stored == ServerPattern(stored.size())) << "not the first bytes of the body";
    }
    EXPECT_EQ(c.bSideFile, ::GetFileAttributesA((path + ".partial").c_str()) != INVALID_FILE_ATTRIBUTES);

    // Later, without a stop: the rest only, when there was a start to go on from.
    const size_t nKept = stored.size();
    ASSERT_TRUE(Download(url, path, nullptr));
    const std::vector<Exchange> exchanges = ReadExchanges();
    ASSERT_EQ(2u, exchanges.size());
    EXPECT_EQ(nKept > 0 ? "bytes=" + std::to_string(nKept) + "-" : std::string("-"), exchanges[1].range);
    EXPECT_EQ(SIZE - nKept, exchanges[1].bodyBytes);
    ASSERT_TRUE(ReadFileBytes(path, stored));
    EXPECT_TRUE(stored == ServerPattern(SIZE));
}

INSTANTIATE_TEST_SUITE_P(Waits, DownloadStopCase, ::testing::ValuesIn(STOP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The signature's fetch ends on the same stop.
TEST(DownloadStop, EndsAStalledSignatureFetch)
{
    CDownloadStop stop;
    DWORD dwRequested = 0;
    std::thread stopper([&] {
        for (int i = 0; i < 600 && ReadExchanges().empty(); ++i)
            ::Sleep(50);
        ::Sleep(300);
        dwRequested = ::GetTickCount();
        stop.Request();
    });
    std::string body;
    const bool ok = FetchSmallFile(ServerUrl("/size/300?stall=1:100").c_str(), 1000, body, &stop);
    const DWORD dwReturned = ::GetTickCount();
    stopper.join();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(body.empty());
    EXPECT_LT(dwReturned - dwRequested, 1000u) << "from Request() to the return";
}

TEST(DownloadStop, RequestedBeforeTheCallSendsNothing)
{
    const std::string path = CaseOutputDir() + "\\scrivel.zip";
    CDownloadStop stop;
    stop.Request();
    EXPECT_FALSE(Download(ServerUrl("/size/1000?ranges=honour"), path, nullptr, &stop));
    EXPECT_TRUE(ReadExchanges().empty());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(path.c_str()));
}

}  // namespace
