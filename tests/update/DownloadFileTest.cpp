// DownloadFile against the loopback server: bodies, progress texts on a real
// status line, and every failure path with what it leaves on disk.
#include <winsock2.h>
#include <windows.h>

#include <wininet.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "framework/CInternetException.h"
#include "tests/update/DownloadTestSupport.h"
#include "update/DownloadFile.h"
#include "update/DownloadSettings.h"

using namespace scrivel_test;

namespace {

struct BodyCase {
    const char* name;
    unsigned size;
    const char* lastText;
};

std::ostream& operator<<(std::ostream& os, const BodyCase& c) { return os << c.name; }

constexpr BodyCase BODY_CASES[] = {
    { "Empty", 0, "unzipping scrivel.zip (0KB) into chosen directory..." },
    { "OneKiBLess1", 1023, "unzipping scrivel.zip (0KB) into chosen directory..." },
    { "OneMiB", 1048576, "unzipping scrivel.zip (1024KB) into chosen directory..." },
    { "LastKiBValue", 1049599, "unzipping scrivel.zip (1024KB) into chosen directory..." },
    { "FirstMiBValue", 1049600, "unzipping scrivel.zip (1MB) into chosen directory..." },
    { "FiveMiBLess1", 5 * 1048576 - 1, "unzipping scrivel.zip (4MB) into chosen directory..." },
};

class DownloadBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(DownloadBody, StoresTheWholeBodyAndEndsWithItsSize)
{
    const BodyCase& c = GetParam();
    StatusLineWindow window;
    std::string path = CaseOutputDir() + "\\scrivel.zip";

    ASSERT_TRUE(Download(ServerUrl("/size/" + std::to_string(c.size)), path, &window.status));

    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    EXPECT_EQ(c.size, stored.size());
    EXPECT_TRUE(stored == ServerPattern(c.size)) << "stored bytes differ from the body";
    ASSERT_FALSE(window.status.texts.empty());
    EXPECT_EQ("unzipping scrivel.zip (0KB) into chosen directory...", window.status.texts.front());
    EXPECT_EQ(c.lastText, window.status.texts.back());
    EXPECT_STREQ(c.lastText, window.status.GetWindowText());
}

INSTANTIATE_TEST_SUITE_P(Sizes, DownloadBody, ::testing::ValuesIn(BODY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// 10.5 KiB come in eleven full pieces and a half one: the text is shown
// before each of the twelve reads, but the last two reads both show 10KB, and
// a text is set only when it differs from the one shown before.
TEST(DownloadFile, ShowsEveryKiBValueOnceInOrderBelowOneMiB)
{
    StatusLineWindow window;
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    ASSERT_TRUE(Download(ServerUrl("/size/10752"), path, &window.status));
    ASSERT_EQ(11u, window.status.texts.size());
    for (int k = 0; k <= 10; ++k)
        EXPECT_EQ("unzipping scrivel.zip (" + std::to_string(k) + "KB) into chosen directory...",
                  window.status.texts[static_cast<size_t>(k)]);
}

TEST(DownloadFile, TruncatesAnEarlierFile)
{
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    WriteFileBytes(path, std::string(50000, 'x'));
    ASSERT_TRUE(Download(ServerUrl("/size/100"), path, nullptr));
    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    EXPECT_TRUE(stored == ServerPattern(100));
}

TEST(DownloadFile, ErrorAnswerIsNotStored)
{
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    WriteFileBytes(path, "earlier package");
    EXPECT_FALSE(Download(ServerUrl("/notfound"), path, nullptr));
    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    EXPECT_EQ("earlier package", stored);
}

TEST(DownloadFile, WithoutProgressWindowSetsNoText)
{
    StatusLineWindow window;  // present, but not handed over
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    ASSERT_TRUE(Download(ServerUrl("/size/70000"), path, nullptr));
    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    EXPECT_EQ(70000u, stored.size());
    EXPECT_TRUE(window.status.texts.empty());
}

TEST(DownloadFile, SendsTheExecutableNameAsAgent)
{
    std::string path = CaseOutputDir() + "\\headers.txt";
    ASSERT_TRUE(Download(ServerUrl("/headers"), path, nullptr));
    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    EXPECT_NE(std::string::npos, stored.find("User-Agent: download_tests\n")) << stored;
}

TEST(DownloadFile, AsksForAnyContentType)
{
    std::string path = CaseOutputDir() + "\\headers.txt";
    ASSERT_TRUE(Download(ServerUrl("/headers"), path, nullptr));
    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    EXPECT_NE(std::string::npos, stored.find("Accept: */*\n")) << stored;
}

TEST(CInternetException, GivesWinInetsText)
{
    CInternetException e(ERROR_INTERNET_CANNOT_CONNECT);
    char text[256] = "unchanged";
    EXPECT_TRUE(e.GetErrorMessage(text, sizeof text));
    EXPECT_STRNE("", text);
    EXPECT_STRNE("unchanged", text);
    char small[4];
    EXPECT_TRUE(e.GetErrorMessage(small, sizeof small));
    EXPECT_LT(std::strlen(small), sizeof small);
}

// A partial file holds exactly the first bytes of the body: a resumed
// download appends the rest to them. (An empty file would hold none.)
void ExpectFirstBytesOfBody(const std::string& stored, size_t nAtLeast, size_t nAtMost)
{
    EXPECT_GE(stored.size(), nAtLeast);
    EXPECT_LE(stored.size(), nAtMost);
    EXPECT_TRUE(stored == ServerPattern(stored.size())) << "not the first " << stored.size() << " bytes of the body";
}

TEST(DownloadFile, CutConnectionLeavesAClosedPartialFile)
{
    StatusLineWindow window;
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    EXPECT_FALSE(Download(ServerUrl("/cut/300000"), path, &window.status));

    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    // A reset may drop what the client had not read yet, but not all of it.
    ExpectFirstBytesOfBody(stored, 1, 300000);
    // Closed: nothing holds it open, so it can go at once.
    EXPECT_TRUE(::DeleteFileA(path.c_str())) << "error " << ::GetLastError();
}

TEST(DownloadFile, StalledBodyEndsWithinTheTimeout)
{
    SetDownloadTimeouts(2000);
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    DWORD start = ::GetTickCount();
    EXPECT_FALSE(Download(ServerUrl("/stall/100000"), path, nullptr));
    DWORD elapsed = ::GetTickCount() - start;
    // Bounded by the time-outs of its tries, with room for a slow machine; without them the call never returns.
    EXPECT_LT(elapsed, 45000u);
    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    // A read that was waiting for a full block when the time-out came loses
    // what it held; what came before it is kept.
    ExpectFirstBytesOfBody(stored, 1, 100000);
    EXPECT_TRUE(::DeleteFileA(path.c_str())) << "error " << ::GetLastError();
}

// Over all its tries, a download gives up once no byte of the body has come
// for the stall budget: each try waits no longer than what is left of it.
TEST(DownloadFile, StalledServerGivesUpWithinTheStallBudget)
{
    SetDownloadTimeouts(2000);
    SetDownloadStallBudget(5000);
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    DWORD start = ::GetTickCount();
    EXPECT_FALSE(Download(ServerUrl("/size/100000?stall=9:0"), path, nullptr));
    DWORD elapsed = ::GetTickCount() - start;
    EXPECT_LT(elapsed, 5000u + 2500u) << "the budget, with room for a slow machine";
    EXPECT_GE(ReadExchanges().size(), 2u) << "tried again within the budget";
}

TEST(DownloadFile, BodyPastTheCapFails)
{
    SetMaxDownloadSize(100000);
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    EXPECT_FALSE(Download(ServerUrl("/size/100001"), path, nullptr));
    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    // Every whole piece up to the cap is kept; the piece that passes it is not.
    ExpectFirstBytesOfBody(stored, 100000 - 1024, 100000);
    EXPECT_TRUE(::DeleteFileA(path.c_str())) << "error " << ::GetLastError();
}

TEST(DownloadFile, BodyOfExactlyTheCapIsStored)
{
    SetMaxDownloadSize(100000);
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    EXPECT_TRUE(Download(ServerUrl("/size/100000"), path, nullptr));
}

TEST(DownloadFile, EndlessBodyStopsAtTheCap)
{
    SetMaxDownloadSize(3 * 1048576);
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    EXPECT_FALSE(Download(ServerUrl("/endless"), path, nullptr));
    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    EXPECT_LE(stored.size(), 3u * 1048576u);
}

// A loopback port that nothing listens on.
unsigned short ClosedPort()
{
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::closesocket(s);
    return ntohs(addr.sin_port);
}

TEST(DownloadFile, UnreachableServerLeavesAnEarlierFileUntouched)
{
    StatusLineWindow window;
    std::string path = CaseOutputDir() + "\\scrivel.zip";
    WriteFileBytes(path, "earlier package");
    std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/scrivel.zip";

    EXPECT_FALSE(Download(url, path, &window.status));

    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    EXPECT_EQ("earlier package", stored);
    EXPECT_TRUE(window.status.texts.empty());
}

TEST(DownloadFile, MissingDirectoryFails)
{
    std::string dir = CaseOutputDir() + "\\missing";
    EXPECT_FALSE(Download(ServerUrl("/size/100"), dir + "\\scrivel.zip", nullptr));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(dir.c_str()));
}

}  // namespace
