// The package assembled from the kept one and the ranges that changed, over a
// loopback server that honours ranges (or not, or gives them wrongly): the
// final bytes are the new package's, the server sends only what the case
// needs, and the log says how the package came.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "trust/VerifiedDownload.h"
#include "update/DownloadProgress.h"
#include "update/DownloadStop.h"
#include "update/PackageFile.h"
#include "update/UpdateLog.h"
#include "update/DownloadTestSupport.h"

using namespace scrivel_test;

namespace {

enum class Way {
    Delta,           // assembled, checked once
    Whole,           // a whole download instead
    DeltaThenWhole,  // assembled, refused by the signature, then downloaded whole once
};

struct DeltaCase {
    const char* name;
    const char* fixture;  // FIXTURE-old.zip kept, FIXTURE.zip on the server
    const char* faults;   // the server's faults for the package
    Way way;
    int nMaxSentPercent;  // of the new package's size, over all requests for it
    const char* logLine;  // a line the log must hold
    bool bStopAndResume;  // stopped while waiting to retry after a cut; a second run resumes
    bool bKeptIsPartial;  // a side file says the kept package is a partial download
};

std::ostream& operator<<(std::ostream& os, const DeltaCase& c) { return os << c.name; }

constexpr DeltaCase kCases[] = {
    { "none_changed", "unchanged", "validator=etag", Way::Delta, 7, "bytes reused from the kept package", false, false },
    { "tenth_changed", "changed10", "validator=etag", Way::Delta, 18, "bytes reused from the kept package",
      false, false },
    { "all_changed", "changed100", "validator=etag", Way::Whole, 105,
      "whole download chosen: no item of the kept package is in the new one", false, false },
    { "renamed_items", "renamed", "validator=etag", Way::Delta, 18, "bytes reused from the kept package", false, false },
    { "reordered_items", "reordered", "validator=etag", Way::Delta, 18, "bytes reused from the kept package",
      false, false },
    { "data_descriptors", "descriptor", "validator=etag", Way::Delta, 18, "bytes reused from the kept package",
      false, false },
    { "zip64", "zip64", "validator=etag", Way::Delta, 18, "bytes reused from the kept package", false, false },
    { "last_modified_only", "changed10", "validator=modified", Way::Delta, 18,
      "bytes reused from the kept package", false, false },
    { "one_range_per_answer", "changed10", "multipart=no", Way::Delta, 18,
      "the server gives one range per answer", false, false },
    // The first answer carries the whole body, which the whole download takes.
    { "ranges_ignored", "changed10", "ranges=ignore", Way::Whole, 101,
      "whole download chosen: HTTP 200 to a range request", false, false },
    { "wrong_content_range", "changed10", "badrange=1", Way::Whole, 105,
      "whole download chosen: the range given (", false, false },
    { "kept_byte_flipped", "flipped", "validator=etag", Way::DeltaThenWhole, 118,
      "the signature refuses the package assembled from the kept one", false, false },
    { "cut_then_retried", "changed10", "partcut=1:30000", Way::Delta, 18, "the next try goes on from byte", false, false },
    { "stopped_then_resumed", "changed10", "partcut=1:30000", Way::Delta, 22, "resuming the assembly at byte",
      true, false },
    { "kept_package_cut_short", "cutshort", "validator=etag", Way::Whole, 105,
      "whole download chosen: the kept package's central directory cannot be read", false, false },
    { "kept_package_partial", "changed10", "validator=etag", Way::Whole, 101,
      "whole download chosen: the kept package is a partial download", false, true },
};

std::string FixturePath(const std::string& name) { return ProgramDir() + "\\delta-fixtures\\" + name; }

std::string PublicKey()
{
    std::string text;
    ReadFileBytes(FixturePath("key.pub"), text);
    const size_t eol = text.find('\n');
    std::string key = eol == std::string::npos ? std::string() : text.substr(eol + 1);
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
        key.pop_back();
    return key;
}

bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class DeltaDownloadTest : public ::testing::TestWithParam<DeltaCase> {
protected:
    void SetUp() override
    {
        m_dir = CaseOutputDir();
        SetUpdateLogPath(m_dir + "\\update.log");
    }
    void TearDown() override { SetUpdateLogPath(std::string()); }

    bool Run(const std::string& url, const std::string& path, CDownloadStop& stop, CWnd* pStatus)
    {
        CPackageFile file;
        std::string accepted;
        const std::string sigUrl = ServerUrl(std::string("/") + GetParam().fixture + ".zip.minisig");
        bool bResult = false;
        try {
            bResult = DownloadVerifiedPackage(url.c_str(), sigUrl.c_str(), m_key.c_str(), path.c_str(), pStatus,
                                              &stop, file, accepted);
        } catch (CInternetException* e) {
            ADD_FAILURE() << "CInternetException " << e->m_dwError;
            e->Delete();
        }
        return bResult;
    }

    std::string m_dir;
    std::string m_key = PublicKey();
};

TEST_P(DeltaDownloadTest, AssemblesTheNewPackageAndSendsOnlyWhatItNeeds)
{
    const DeltaCase& c = GetParam();
    ASSERT_FALSE(m_key.empty());
    std::string kept, fresh;
    ASSERT_TRUE(ReadFileBytes(FixturePath(std::string(c.fixture) + "-old.zip"), kept));
    ASSERT_TRUE(ReadFileBytes(FixturePath(std::string(c.fixture) + ".zip"), fresh));
    const std::string path = m_dir + "\\scrivel.zip";
    WriteFileBytes(path, kept);
    if (c.bKeptIsPartial)
        WriteFileBytes(path + ".partial", "url=http://127.0.0.1:1/other.zip\r\nlength=99999999\r\nvalidator=\"x\"\r\n");
    const std::string packagePath = std::string("/") + c.fixture + ".zip?" + c.faults;
    const std::string url = ServerUrl(packagePath);

    StatusLineWindow window;
    if (c.bStopAndResume) {
        CDownloadStop stop;
        {
            // The first ranges are cut after some bytes: the stop comes once
            // the new package has grown past them, in the wait before the
            // next try.
            std::atomic<bool> bDone{ false };
            std::thread watch([&] {
                WIN32_FILE_ATTRIBUTE_DATA data;
                while (!bDone) {
                    if (::GetFileAttributesExA((path + ".new").c_str(), GetFileExInfoStandard, &data) &&
                        data.nFileSizeLow >= 16384) {
                        stop.Request();
                        return;
                    }
                    ::Sleep(20);
                }
            });
            EXPECT_FALSE(Run(url, path, stop, &window.status));
            bDone = true;
            watch.join();
        }
        EXPECT_TRUE(stop.IsRequested());
        EXPECT_TRUE(FileExists(path + ".new"));
        std::string now;
        ReadFileBytes(path, now);
        EXPECT_TRUE(now == kept) << "the kept package stays until the new one is whole";
    }
    CDownloadStop stop;
    EXPECT_TRUE(Run(url, path, stop, &window.status));

    std::string result;
    ASSERT_TRUE(ReadFileBytes(path, result));
    EXPECT_TRUE(result == fresh) << "the package in place is not the new release (" << result.size() << " bytes, "
                                 << fresh.size() << " expected)";
    EXPECT_FALSE(FileExists(path + ".new"));
    EXPECT_FALSE(FileExists(path + ".new.partial"));
    EXPECT_FALSE(FileExists(path + ".partial"));

    size_t nSent = 0, nRequests = 0, nWhole = 0;
    for (const Exchange& e : ReadExchanges()) {
        if (e.path != packagePath)
            continue;
        nSent += e.bodyBytes;
        ++nRequests;
        nWhole += e.status == 200 ? 1 : 0;
    }
    EXPECT_LE(nSent, fresh.size() * c.nMaxSentPercent / 100) << nRequests << " requests";
    switch (c.way) {
    case Way::Delta:
        EXPECT_EQ(0u, nWhole);
        break;
    case Way::Whole:
        EXPECT_GE(nSent, fresh.size());
        break;
    case Way::DeltaThenWhole:
        EXPECT_EQ(1u, nWhole) << "one whole download follows, never more";
        break;
    }

    std::string log;
    ReadFileBytes(m_dir + "\\update.log", log);
    EXPECT_NE(std::string::npos, log.find(c.logLine)) << log;
    if (c.way == Way::Delta) {
        EXPECT_EQ(std::string::npos, log.find("whole download chosen")) << log;
        EXPECT_NE(std::string::npos, log.find("the assembled package replaces the kept one")) << log;
    }
    // A delta that gives way to a whole download has not failed.
    if (c.way == Way::Whole) {
        EXPECT_EQ(std::string::npos, log.find(".new: FAILED")) << log;
    }

    // The status line counts up to the package's size, never back (but for a whole download after the delta).
    ASSERT_FALSE(window.status.texts.empty());
    EXPECT_EQ(std::string(FormatDownloadProgress(static_cast<DWORD>(fresh.size()))), window.status.texts.back());
}

INSTANTIATE_TEST_SUITE_P(Cases, DeltaDownloadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DeltaCase>& info) { return info.param.name; });

// A first install keeps no package: the whole download, as before.
TEST(DeltaDownloadFirstInstallTest, NoKeptPackageGivesTheWholeDownload)
{
    const std::string dir = CaseOutputDir();
    SetUpdateLogPath(dir + "\\update.log");
    std::string fresh;
    ASSERT_TRUE(ReadFileBytes(FixturePath("changed10.zip"), fresh));
    const std::string path = dir + "\\scrivel.zip";
    CPackageFile file;
    std::string accepted;
    CDownloadStop stop;
    EXPECT_TRUE(DownloadVerifiedPackage(ServerUrl("/changed10.zip?validator=etag").c_str(),
                                        ServerUrl("/changed10.zip.minisig").c_str(), PublicKey().c_str(),
                                        path.c_str(), nullptr, &stop, file, accepted));
    file.Close();
    SetUpdateLogPath(std::string());
    std::string result, log;
    ASSERT_TRUE(ReadFileBytes(path, result));
    EXPECT_TRUE(result == fresh);
    ReadFileBytes(dir + "\\update.log", log);
    EXPECT_NE(std::string::npos, log.find("whole download chosen: no package is kept in the install directory"))
        << log;
    const std::vector<Exchange> exchanges = ReadExchanges();
    ASSERT_FALSE(exchanges.empty());
    EXPECT_EQ("-", exchanges.front().range);
}

}  // namespace
