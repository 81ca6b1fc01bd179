// One request's body as the download reads it: the request's thread reads
// ahead of the reader, and the reader may ask for any number of bytes, leave
// before the end, or meet the end or a failure after the bytes before it.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "framework/CInternetException.h"
#include "framework/CInternetSession.h"
#include "update/DownloadRequest.h"
#include "update/DownloadSettings.h"
#include "update/DownloadStop.h"
#include "DownloadTestSupport.h"

using namespace scrivel_test;

namespace {
const size_t BODY_SIZE = 3 * 1024 * 1024 + 123;
const DWORD TIMEOUT_MS = 30000;

std::shared_ptr<CInternetSession> NewSession()
{
    auto pSession = std::make_shared<CInternetSession>();
    ConfigureDownloadSession(*pSession);
    return pSession;
}

// The rest of the body, nRead bytes at a time, as long as it comes.
std::string ReadRest(CDownloadRequest& request, UINT nRead)
{
    std::string body;
    std::string piece(nRead, '\0');
    for (;;) {
        UINT n = 0;
        if (!request.Read(&piece[0], nRead, n) || n == 0)
            return body;
        EXPECT_LE(n, nRead);
        body.append(piece, 0, n);
    }
}

struct ReadSizeCase {
    const char* name;
    UINT nRead;
};
std::ostream& operator<<(std::ostream& os, const ReadSizeCase& c) { return os << c.name; }

constexpr ReadSizeCase READ_SIZE_CASES[] = {
    { "single_bytes_of_a_short_body", 1 },
    { "odd_pieces", 1000 },
    { "one_piece_of_the_thread", 64 * 1024 },
    { "a_byte_more_than_a_piece", 64 * 1024 + 1 },
    { "more_than_it_reads_ahead", 1536 * 1024 },
};

class DownloadRequestReads : public ::testing::TestWithParam<ReadSizeCase> {};
}  // namespace

TEST_P(DownloadRequestReads, GetTheWholeBodyInOrderThenItsEnd)
{
    const ReadSizeCase& c = GetParam();
    // Single bytes cost a call each: a short body does for them.
    const size_t nSize = c.nRead == 1 ? 70000 : BODY_SIZE;
    CDownloadStop stop;
    CDownloadRequest request(NewSession(), stop);
    ASSERT_TRUE(request.Send(CString(ServerUrl("/size/" + std::to_string(nSize)).c_str()), 0, std::string(),
                             TIMEOUT_MS));
    ASSERT_EQ(200u, request.GetAnswer().dwStatus);
    const std::string body = ReadRest(request, c.nRead);
    EXPECT_EQ(nSize, body.size());
    EXPECT_TRUE(body == ServerPattern(nSize)) << "other bytes than the server's";
    UINT n = 1;
    char ch = 0;
    EXPECT_TRUE(request.Read(&ch, 1, n));
    EXPECT_EQ(0u, n) << "the end, again";
}

INSTANTIATE_TEST_SUITE_P(Sizes, DownloadRequestReads, ::testing::ValuesIn(READ_SIZE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader that leaves while the body stalls does not wait for the stalled
// read to time out, and the session serves the next request.
TEST(DownloadRequest, LeavingInAStalledBodyReturnsAtOnce)
{
    auto pSession = NewSession();
    CDownloadStop stop;
    CDownloadRequest request(pSession, stop);
    ASSERT_TRUE(request.Send(CString(ServerUrl("/size/100000?stall=1:5000").c_str()), 0, std::string(),
                             TIMEOUT_MS));
    std::string body;
    char piece[4096];
    while (body.size() < 5000) {
        UINT n = 0;
        ASSERT_TRUE(request.Read(piece, sizeof piece, n));
        ASSERT_NE(0u, n);
        body.append(piece, n);
    }
    EXPECT_TRUE(body == ServerPattern(5000));
    ::Sleep(200);  // the request's thread is now waiting for bytes that never come
    const DWORD start = ::GetTickCount();
    request.Close();
    EXPECT_LT(::GetTickCount() - start, TIMEOUT_MS / 2) << "waited for the stalled read";

    CDownloadRequest next(pSession, stop);
    ASSERT_TRUE(next.Send(CString(ServerUrl("/size/5000").c_str()), 0, std::string(), TIMEOUT_MS));
    EXPECT_TRUE(ReadRest(next, 4096) == ServerPattern(5000));
}

// Bytes that came before a cut reach the reader before the failure does.
TEST(DownloadRequest, ACutComesAfterTheBytesBeforeIt)
{
    CDownloadStop stop;
    CDownloadRequest request(NewSession(), stop);
    ASSERT_TRUE(request.Send(CString(ServerUrl("/cut/300000").c_str()), 0, std::string(), TIMEOUT_MS));
    std::string body;
    char piece[10000];
    bool bFailed = false;
    for (int nAfterFailure = 0; nAfterFailure < 2;) {
        UINT n = 0;
        try {
            ASSERT_TRUE(request.Read(piece, sizeof piece, n));
        } catch (CInternetException* e) {
            e->Delete();
            bFailed = true;
            ++nAfterFailure;  // and once more: a failed body stays failed
            continue;
        }
        ASSERT_FALSE(bFailed) << "bytes after the failure";
        ASSERT_NE(0u, n) << "an end in place of the failure";
        body.append(piece, n);
    }
    EXPECT_LE(body.size(), 300000u);
    EXPECT_TRUE(body == ServerPattern(body.size()));
}
