// DownloadFile against servers that cut, refuse ranges, change the body,
// answer with errors: which requests go out (Range, If-Range, Cache-Control),
// how many body bytes the server sends in all, and what is left on disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/update/DownloadTestSupport.h"
#include "update/DownloadFile.h"
#include "update/PartialDownload.h"
#include "update/UpdateLog.h"

using namespace scrivel_test;

namespace {

const unsigned SIZE = 1048576;
const unsigned NINETY_PERCENT = 943718;
#define NINETY "943718"

struct ResumeCase {
    const char* name;
    const char* faults;    // the server's behaviour for this URL (http_server.py)
    bool bSucceeds;
    const char* statuses;  // of the requests, in order, "|" between
    const char* ranges;    // Range asked for by each request ("-": none)
    const char* ifRanges;  // If-Range of each request
    unsigned nSentInAll;   // body bytes the server sent over all requests
    unsigned nRelease = 0; // whose bytes the file holds in the end (newrelease=K)
};

std::ostream& operator<<(std::ostream& os, const ResumeCase& c) { return os << c.name; }

constexpr ResumeCase RESUME_CASES[] = {
    // One resume: the body crosses the wire once, not 1.9 times.
    { "CutThenRangeHonoured", "cut=1:" NINETY, true, "200|206", "-|bytes=" NINETY "-", "-|\"scrivel-0\"", SIZE },
    { "CutThenRangeByLastModified", "cut=1:" NINETY "&validator=modified", true, "200|206",
      "-|bytes=" NINETY "-", "-|Tue, 14 Nov 2023 22:13:20 GMT", SIZE },
    { "CutThenRangeIgnored", "cut=1:" NINETY "&ranges=ignore", true, "200|200", "-|bytes=" NINETY "-",
      "-|\"scrivel-0\"", NINETY_PERCENT + SIZE },
    { "CutThenValidatorChanged", "cut=1:" NINETY "&newvalidator=1", true, "200|200", "-|bytes=" NINETY "-",
      "-|\"scrivel-0\"", NINETY_PERCENT + SIZE },
    // Without a validator the rest cannot be asked for safely.
    { "CutWithoutValidator", "cut=1:" NINETY "&validator=none", true, "200|200", "-|-", "-|-",
      NINETY_PERCENT + SIZE },
    // A 206 that is not the rest asked for: its body is not used; the whole body is asked for at once.
    { "CutThenRangeNotMatching", "cut=1:" NINETY "&badrange=1", true, "200|206|200", "-|bytes=" NINETY "-|-",
      "-|\"scrivel-0\"|-", NINETY_PERCENT + SIZE + SIZE },
    // Every try resumes where the last stopped; after the third retry it gives up.
    { "CutEveryTime", "cut=9:200000", false, "200|206|206|206",
      "-|bytes=200000-|bytes=400000-|bytes=600000-", "-|\"scrivel-0\"|\"scrivel-0\"|\"scrivel-0\"", 800000 },
    // A server that honours Range whatever If-Range says: a 206 whose
    // validator is not the one stored is not joined to the bytes kept; the
    // whole body is asked for at once, and the call never resumes again.
    { "RangeOfTheNextRelease", "cut=1:" NINETY "&newrelease=1&ifrange=ignore", true, "200|206|200",
      "-|bytes=" NINETY "-|-", "-|\"scrivel-0\"|-", SIZE + SIZE, 1 },
    { "RangeOfTheNextReleaseByDate", "cut=1:" NINETY "&validator=modified&newrelease=1&ifrange=ignore", true,
      "200|206|200", "-|bytes=" NINETY "-|-", "-|Tue, 14 Nov 2023 22:13:20 GMT|-", SIZE + SIZE, 1 },
    { "RangeWithAnotherETag", "cut=1:" NINETY "&newvalidator=1&ifrange=ignore", true, "200|206|200",
      "-|bytes=" NINETY "-|-", "-|\"scrivel-0\"|-", SIZE + SIZE },
    { "CutAndAnotherETagEveryTime", "cut=9:" NINETY "&newvalidator=1&ifrange=ignore", false, "200|206|200|200",
      "-|bytes=" NINETY "-|-|-", "-|\"scrivel-0\"|-|-", 3 * NINETY_PERCENT + (SIZE - NINETY_PERCENT) },
    // A weak ETag does not name exact bytes: it is never sent in If-Range.
    // Without Last-Modified beside it there is nothing to resume by.
    { "WeakETagOnly", "cut=1:" NINETY "&validator=weak&newrelease=1&ifrange=ignore", true, "200|200", "-|-",
      "-|-", NINETY_PERCENT + SIZE, 1 },
    { "WeakETagAndDate", "cut=1:" NINETY "&validator=weakmodified", true, "200|206", "-|bytes=" NINETY "-",
      "-|Tue, 14 Nov 2023 22:13:20 GMT", SIZE },
    { "WeakETagAndDateOfTheNextRelease", "cut=1:" NINETY "&validator=weakmodified&newrelease=1&ifrange=ignore",
      true, "200|206|200", "-|bytes=" NINETY "-|-", "-|Tue, 14 Nov 2023 22:13:20 GMT|-", SIZE + SIZE, 1 },
    { "UnavailableThenServed", "status=1:503:1", true, "503|200", "-|-", "-|-", 30 + SIZE },
    { "TooManyRequestsThenServed", "status=1:429:1", true, "429|200", "-|-", "-|-", 30 + SIZE },
    { "TimeoutAnswerThenServed", "status=1:408", true, "408|200", "-|-", "-|-", 30 + SIZE },
    { "ServerErrorEveryTime", "status=9:500", false, "500|500|500|500", "-|-|-|-", "-|-|-|-", 4 * 30 },
    { "RetryAfterTooLong", "status=9:503:31", false, "503", "-", "-", 30 },
    { "NotFound", "status=9:404", false, "404", "-", "-", 30 },
    { "Forbidden", "status=9:403", false, "403", "-", "-", 30 },
    { "Gone", "status=9:410", false, "410", "-", "-", 30 },
    { "OtherClientError", "status=9:400", false, "400", "-", "-", 30 },
};

std::vector<std::string> Split(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t bar; (bar = s.find('|', start)) != std::string::npos; start = bar + 1)
        out.push_back(s.substr(start, bar - start));
    out.push_back(s.substr(start));
    return out;
}

class DownloadResume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(DownloadResume, AsksForWhatIsMissingAndStoresTheBody)
{
    const ResumeCase& c = GetParam();
    const std::string path = CaseOutputDir() + "\\scrivel.zip";
    const std::string url = ServerUrl("/size/" + std::to_string(SIZE) + "?" + c.faults);

    EXPECT_EQ(c.bSucceeds, Download(url, path, nullptr));

    const std::vector<Exchange> exchanges = ReadExchanges();
    std::vector<std::string> statuses, ranges, ifRanges;
    size_t nSent = 0;
    for (const Exchange& e : exchanges) {
        statuses.push_back(std::to_string(e.status));
        ranges.push_back(e.range);
        ifRanges.push_back(e.ifRange);
        nSent += e.bodyBytes;
        EXPECT_EQ("no-cache", e.cacheControl) << "request " << statuses.size();
    }
    EXPECT_EQ(Split(c.statuses), statuses);
    EXPECT_EQ(Split(c.ranges), ranges);
    EXPECT_EQ(Split(c.ifRanges), ifRanges);
    EXPECT_EQ(c.nSentInAll, nSent);

    std::string stored;
    const bool bStored = ReadFileBytes(path, stored);
    const bool bSideFile = ::GetFileAttributesA((path + ".partial").c_str()) != INVALID_FILE_ATTRIBUTES;
    if (c.bSucceeds) {
        ASSERT_TRUE(bStored);
        EXPECT_EQ(SIZE, stored.size());
        EXPECT_TRUE(stored == ServerPattern(SIZE, c.nRelease)) << "stored bytes differ from the body";
        EXPECT_FALSE(bSideFile) << "the side file is removed after a complete download";
    } else if (bStored) {
        // An error answer stores nothing; a cut body keeps its first bytes for a resume.
        EXPECT_TRUE(stored == ServerPattern(stored.size(), c.nRelease)) << "not the first bytes of the body";
        EXPECT_EQ(!stored.empty(), bSideFile);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, DownloadResume, ::testing::ValuesIn(RESUME_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The byte count on the status line is of the whole file: a resumed try goes
// on from the bytes already there, it does not count from 0 again.
TEST(DownloadResume, ProgressCountsTheResumedBytes)
{
    StatusLineWindow window;
    const std::string path = CaseOutputDir() + "\\scrivel.zip";
    ASSERT_TRUE(Download(ServerUrl("/size/" + std::to_string(SIZE) + "?cut=1:" NINETY), path, &window.status));
    ASSERT_FALSE(window.status.texts.empty());
    int nLastKiB = -1;
    for (const std::string& text : window.status.texts) {
        int nKiB = -1;
        ASSERT_EQ(1, std::sscanf(text.c_str(), "unzipping scrivel.zip (%dKB)", &nKiB)) << text;
        EXPECT_GT(nKiB, nLastKiB) << "the count went back to " << text;
        nLastKiB = nKiB;
    }
    EXPECT_EQ(1024, nLastKiB);
}

// The update log tells for every request the URL, what was asked for, the
// answer's status, length, validator and range, each retry with its reason
// and wait, and the result.
struct LogCase {
    const char* name;
    const char* faults;
    bool bSucceeds;
    const char* lines[6];  // each appears in the log, in this order
};

std::ostream& operator<<(std::ostream& os, const LogCase& c) { return os << c.name; }

constexpr LogCase LOG_CASES[] = {
    { "CutThenResumed", "cut=1:" NINETY, true,
      { "HTTP 200, Content-Length 1048576, validator \"scrivel-0\", Content-Range none",
        "retry 1 of 3 in 1000 ms: reading the body failed after " NINETY " bytes of the file",
        ", asking for bytes " NINETY "- if still \"scrivel-0\"",
        "HTTP 206, Content-Length 104858, validator \"scrivel-0\", Content-Range bytes " NINETY "-1048575/1048576",
        "resuming at byte " NINETY " of 1048576", "scrivel.zip: done in " } },
    { "Unavailable", "status=1:503:1", true,
      { "HTTP 503, Content-Length 30, validator none, Content-Range none, Retry-After 1",
        "retry 1 of 3 in 1000 ms: HTTP 503", "HTTP 200", "scrivel.zip: done in ", "", "" } },
    // A Retry-After other than the first wait of its own: the wait is the server's.
    { "UnavailableForThreeSeconds", "status=1:503:3", true,
      { "HTTP 503, Content-Length 30, validator none, Content-Range none, Retry-After 3",
        "retry 1 of 3 in 3000 ms: HTTP 503", "HTTP 200", "scrivel.zip: done in ", "", "" } },
    // A 206 of the next release: the log says why the bytes kept are not used.
    { "RangeOfTheNextRelease", "cut=1:" NINETY "&newrelease=1&ifrange=ignore", true,
      { ", asking for bytes " NINETY "- if still \"scrivel-0\"",
        "HTTP 206, Content-Length 104858, validator \"scrivel-1\"",
        "starting again from byte 0: the answer's validator \"scrivel-1\" is not the one stored, \"scrivel-0\"",
        "HTTP 200", "scrivel.zip: done in ", "" } },
    { "NotFound", "status=9:404", false,
      { "HTTP 404, Content-Length 30", "download failed: HTTP 404", "scrivel.zip: FAILED in ", "", "", "" } },
};

class DownloadLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(DownloadLog, NamesEachRequestAndItsAnswer)
{
    const LogCase& c = GetParam();
    const std::string dir = CaseOutputDir();
    const std::string url = ServerUrl("/size/" + std::to_string(SIZE) + "?" + c.faults);
    SetUpdateLogPath(dir + "\\update.log");
    EXPECT_EQ(c.bSucceeds, Download(url, dir + "\\scrivel.zip", nullptr));
    SetUpdateLogPath(std::string());

    std::string log;
    ASSERT_TRUE(ReadFileBytes(dir + "\\update.log", log));
    size_t pos = log.find("GET " + url);
    ASSERT_NE(std::string::npos, pos) << log;
    for (const char* line : c.lines) {
        if (!*line)
            break;
        pos = log.find(line, pos);
        ASSERT_NE(std::string::npos, pos) << "no \"" << line << "\" in its place in:\n" << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, DownloadLog, ::testing::ValuesIn(LOG_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A partial file left by an earlier call (a stop, a crash, retries used up)
// with its side file: the next call for the same URL asks for the rest, as
// long as the server still has that body.
struct EarlierCase {
    const char* name;
    unsigned nServed;       // the body the server has now
    const char* otherUrl;   // appended to the URL in the side file ("": the same URL)
    unsigned nLength;       // the length in the side file
    const char* validator;  // in the side file
    const char* statuses;
    const char* ranges;
};

std::ostream& operator<<(std::ostream& os, const EarlierCase& c) { return os << c.name; }

const unsigned EARLIER_BYTES = 500000;

constexpr EarlierCase EARLIER_CASES[] = {
    { "SameBody", SIZE, "", SIZE, "\"scrivel-0\"", "206", "bytes=500000-" },
    { "OtherUrl", SIZE, "&other", SIZE, "\"scrivel-0\"", "200", "-" },
    // If-Range with the old validator: the server sends the new body whole.
    { "BodyChanged", SIZE, "", SIZE, "\"scrivel-9\"", "200", "bytes=500000-" },
    // The body is shorter now than the bytes kept: 416, and the whole body at once.
    { "BodyShorterNow", 400000, "", SIZE, "\"scrivel-0\"", "416|200", "bytes=500000-|-" },
    // A weak ETag, stored before weak ones were refused: no If-Range with it.
    { "WeakETagKept", SIZE, "", SIZE, "W/\"scrivel-0\"", "200", "-" },
};

class DownloadEarlierPart : public ::testing::TestWithParam<EarlierCase> {};

TEST_P(DownloadEarlierPart, IsResumedOnlyWhileTheServerHasItsBody)
{
    const EarlierCase& c = GetParam();
    const std::string path = CaseOutputDir() + "\\scrivel.zip";
    const std::string url = ServerUrl("/size/" + std::to_string(c.nServed) + "?ranges=honour");
    WriteFileBytes(path, ServerPattern(EARLIER_BYTES));
    CPartialDownload partial;
    partial.strUrl = url + c.otherUrl;
    partial.nLength = c.nLength;
    partial.strValidator = c.validator;
    ASSERT_TRUE(WritePartialDownload(path.c_str(), partial));

    ASSERT_TRUE(Download(url, path, nullptr));

    std::vector<std::string> statuses, ranges;
    for (const Exchange& e : ReadExchanges()) {
        statuses.push_back(std::to_string(e.status));
        ranges.push_back(e.range);
    }
    EXPECT_EQ(Split(c.statuses), statuses);
    EXPECT_EQ(Split(c.ranges), ranges);
    std::string stored;
    ASSERT_TRUE(ReadFileBytes(path, stored));
    EXPECT_EQ(c.nServed, stored.size());
    EXPECT_TRUE(stored == ServerPattern(c.nServed)) << "stored bytes differ from the body";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((path + ".partial").c_str()));
}

INSTANTIATE_TEST_SUITE_P(Kept, DownloadEarlierPart, ::testing::ValuesIn(EARLIER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
