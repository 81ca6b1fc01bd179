// The signature's fetch under a server that fails for a while: the same
// tries, waits and stall budget as the package, and a stop ends a wait.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/update/DownloadTestSupport.h"
#include "trust/PackageHold.h"
#include "trust/VerifyPackage.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "update/UpdateLog.h"

using namespace scrivel_test;

namespace {

// The key line (second line) of a minisign .pub file.
std::string PublicKey(const std::string& pubFile)
{
    std::string text;
    EXPECT_TRUE(ReadFileBytes(SignatureFixture(pubFile), text)) << pubFile;
    const size_t start = text.find('\n') + 1;
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

std::string Statuses()
{
    std::string out;
    for (const Exchange& e : ReadExchanges())
        out += (out.empty() ? "" : "|") + std::to_string(e.status);
    return out;
}

// Checks the package fixture against /valid-ED.minisig served with faults;
// the update log goes to log.
bool CheckWithFaults(const std::string& faults, std::string& log, CDownloadStop* pStop = nullptr)
{
    const std::string dir = CaseOutputDir();
    CPackageHold hold;
    EXPECT_TRUE(hold.Open(SignatureFixture("package.bin").c_str()));
    SetUpdateLogPath(dir + "\\update.log");
    std::string accepted;
    const bool bValid = VerifySignedFile(ServerUrl("/valid-ED.minisig?" + faults).c_str(),
                                         PublicKey("a.pub").c_str(), (dir + "\\scrivel.zip").c_str(), hold.Get(),
                                         accepted, pStop);
    SetUpdateLogPath(std::string());
    EXPECT_TRUE(ReadFileBytes(dir + "\\update.log", log));
    return bValid;
}

struct FetchCase {
    const char* name;
    const char* faults;    // of the signature's answers (http_server.py)
    DWORD dwStallBudgetMs; // 0: the built-in one
    bool bValid;
    const char* statuses;  // of the requests, in order, "|" between
    const char* logged;    // in the log, after the first request
};

std::ostream& operator<<(std::ostream& os, const FetchCase& c) { return os << c.name; }

constexpr FetchCase FETCH_CASES[] = {
    // The server's Retry-After, not the first wait of 1 s.
    { "UnavailableOnce", "status=1:503:3", 0, true, "503|200", "retry 1 of 3 in 3000 ms: HTTP 503" },
    { "TooManyRequestsOnce", "status=1:429", 0, true, "429|200", "retry 1 of 3 in 1000 ms: HTTP 429" },
    { "UnavailableAlways", "status=9:503", 0, false, "503|503|503|503", "fetch failed after 4 tries: HTTP 503" },
    // After 1 s of waiting, the wait of 2 s does not fit in a budget of 2.5 s.
    { "UnavailablePastTheStallBudget", "status=9:503", 2500, false, "503|503",
      "ms have been spent waiting in vain" },
    { "RetryAfterTooLong", "status=9:503:31", 0, false, "503", "the server asks to wait 31 s, longer than 30 s" },
    { "NotFound", "status=9:404", 0, false, "404", "fetch failed: HTTP 404" },
};

class SignatureFetch : public ::testing::TestWithParam<FetchCase> {};

TEST_P(SignatureFetch, IsTriedAgainLikeThePackage)
{
    const FetchCase& c = GetParam();
    if (c.dwStallBudgetMs)
        SetDownloadStallBudget(c.dwStallBudgetMs);
    std::string log;
    const bool bValid = CheckWithFaults(c.faults, log);
    SetDownloadStallBudget(DOWNLOAD_DEFAULT_STALL_BUDGET_MS);
    EXPECT_EQ(c.bValid, bValid) << log;
    EXPECT_EQ(c.statuses, Statuses());
    const size_t first = log.find("GET ");
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_NE(std::string::npos, log.find(c.logged, first)) << log;
    EXPECT_EQ(c.bValid, log.find("signature accepted") != std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Servers, SignatureFetch, ::testing::ValuesIn(FETCH_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop raised while the fetch waits 30 s for its next try ends the wait.
TEST(SignatureFetch, StopEndsTheWaitForTheNextTry)
{
    CDownloadStop stop;
    std::atomic<bool> bDone{ false };
    const std::string logPath = CaseOutputDir() + "\\update.log";
    // Raised once the log tells that the wait has begun.
    std::thread watch([&] {
        std::string text;
        while (!bDone) {
            if (ReadFileBytes(logPath, text) && text.find("retry 1 of 3 in 30000 ms") != std::string::npos) {
                stop.Request();
                return;
            }
            ::Sleep(20);
        }
    });
    std::string log;
    const bool bValid = CheckWithFaults("status=9:503:30", log, &stop);
    bDone = true;
    watch.join();
    EXPECT_FALSE(bValid);
    EXPECT_EQ("503", Statuses());
    EXPECT_NE(std::string::npos, log.find("fetch stopped by the user while waiting to retry")) << log;
}

}  // namespace
