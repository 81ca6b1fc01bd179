// A resume that the server cannot serve (416, or a range that is not the
// rest) while the side file cannot be deleted (read-only): the call starts
// again from byte 0 once, never asks for a range again, and ends within its
// tries. A watch stops a call that goes on asking, so that a loop shows as a
// failure, not as a hang.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/update/DownloadTestSupport.h"
#include "update/DownloadFile.h"
#include "update/DownloadStop.h"
#include "update/PartialDownload.h"
#include "update/UpdateLog.h"

using namespace scrivel_test;

namespace {

const unsigned SIZE = 1048576;
const unsigned EARLIER_BYTES = 500000;
// Far more requests than the tries allow.
const size_t RUNAWAY_REQUESTS = 12;

struct RestartCase {
    const char* name;
    unsigned nServed;      // the body the server has
    const char* faults;    // besides the URL's own (http_server.py)
    bool bSucceeds;
    const char* statuses;  // of the requests, in order, "|" between
    const char* ranges;    // Range asked for by each request ("-": none)
    const char* logged;    // why the call started again, in the log
    const char* ended;     // the call's last word in the log
};

std::ostream& operator<<(std::ostream& os, const RestartCase& c) { return os << c.name; }

constexpr RestartCase RESTART_CASES[] = {
    // The body is shorter now than the bytes kept.
    { "RangePastTheEnd", 400000, "ranges=honour", true, "416|200", "bytes=500000-|-",
      "starting again from byte 0: HTTP 416", "scrivel.zip: done in " },
    // Every ranged request gets a 206 from byte 0.
    { "RangeNotTheRest", SIZE, "badrange=99", true, "206|200", "bytes=500000-|-",
      "starting again from byte 0: the range given (bytes 0-1048575/1048576)", "scrivel.zip: done in " },
    // The restart is a try: with three cut tries after it, four requests in all.
    { "RangePastTheEndThenCut", 400000, "cut=9:1000", false, "416|200|200|200", "bytes=500000-|-|-|-",
      "starting again from byte 0: HTTP 416", "download failed after 4 tries" },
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

class DownloadRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(DownloadRestart, WithAReadOnlySideFileEndsWithinItsTries)
{
    const RestartCase& c = GetParam();
    const std::string dir = CaseOutputDir();
    const std::string path = dir + "\\scrivel.zip";
    const std::string sidePath = path + ".partial";
    ::SetFileAttributesA(sidePath.c_str(), FILE_ATTRIBUTE_NORMAL);  // left by an earlier run
    const std::string url = ServerUrl("/size/" + std::to_string(c.nServed) + "?" + c.faults);
    WriteFileBytes(path, ServerPattern(EARLIER_BYTES));
    CPartialDownload partial;
    partial.strUrl = url;
    partial.nLength = SIZE;
    partial.strValidator = "\"scrivel-0\"";
    ASSERT_TRUE(WritePartialDownload(path.c_str(), partial));
    ASSERT_TRUE(::SetFileAttributesA(sidePath.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_FALSE(::DeleteFileA(sidePath.c_str())) << "a read-only file cannot be deleted";

    CDownloadStop stop;
    SetUpdateLogPath(dir + "\\update.log");
    bool bDone;
    {
        ExchangeWatch watch(stop, RUNAWAY_REQUESTS);
        bDone = Download(url, path, nullptr, &stop);
    }
    SetUpdateLogPath(std::string());
    ::SetFileAttributesA(sidePath.c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_FALSE(stop.IsRequested()) << "still asking after " << RUNAWAY_REQUESTS << " requests";
    EXPECT_EQ(c.bSucceeds, bDone);
    std::vector<std::string> statuses, ranges;
    for (const Exchange& e : ReadExchanges()) {
        statuses.push_back(std::to_string(e.status));
        ranges.push_back(e.range);
    }
    EXPECT_EQ(Split(c.statuses), statuses);
    EXPECT_EQ(Split(c.ranges), ranges);

    std::string log;
    ASSERT_TRUE(ReadFileBytes(dir + "\\update.log", log));
    const size_t why = log.find(c.logged);
    EXPECT_NE(std::string::npos, why) << log;
    EXPECT_NE(std::string::npos, log.find(c.ended, why)) << log;
    if (c.bSucceeds) {
        std::string stored;
        ASSERT_TRUE(ReadFileBytes(path, stored));
        EXPECT_EQ(c.nServed, stored.size());
        EXPECT_TRUE(stored == ServerPattern(c.nServed)) << "stored bytes differ from the body";
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, DownloadRestart, ::testing::ValuesIn(RESTART_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
