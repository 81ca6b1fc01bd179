// The package assembled from the kept one and the ranges that changed, over a
// loopback server that honours ranges (or not, or gives them wrongly): the
// final bytes are the new package's, the server sends only what the case
// needs, and the log says how the package came.
#include <gtest/gtest.h>

#include <algorithm>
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
    // A server or proxy that frames its ranges oddly but rightly: the delta is made.
    { "preamble_and_padding", "changed10", "hostile=preamble", Way::Delta, 18, "bytes reused from the kept package",
      false, false },
    // Ranges answered wrongly the same way every time: one whole download, once the delta has failed twice.
    { "part_longer_than_its_range", "changed10", "hostile=partlong", Way::Whole, 130,
      "whole download chosen: the delta fails the same way again", false, false },
    // The server logs every part it would send; the reader leaves at the first long line.
    { "part_header_line_too_long", "changed10", "hostile=longheader", Way::Whole, 240,
      "whole download chosen: the delta fails the same way again", false, false },
    { "tail_short_of_its_range", "changed10", "hostile=shorttail", Way::Whole, 130,
      "whole download chosen: the delta fails the same way again", false, false },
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

class DeltaDownloadTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = CaseOutputDir();
        SetUpdateLogPath(m_dir + "\\update.log");
    }
    void TearDown() override { SetUpdateLogPath(std::string()); }

    // The package at url, its signature at signaturePath on the server.
    bool Run(const std::string& url, const std::string& signaturePath, const std::string& path, CDownloadStop& stop,
             CWnd* pStatus)
    {
        CPackageFile file;
        std::string accepted;
        const std::string sigUrl = ServerUrl(signaturePath);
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

class DeltaDownloadTest : public DeltaDownloadTestBase, public ::testing::WithParamInterface<DeltaCase> {
protected:
    bool Run(const std::string& url, const std::string& path, CDownloadStop& stop, CWnd* pStatus)
    {
        return DeltaDownloadTestBase::Run(url, std::string("/") + GetParam().fixture + ".zip.minisig", path, stop,
                                          pStatus);
    }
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
        EXPECT_EQ(1u, nWhole) << "one whole download, never more";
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

// Answers that never end: the delta reads no more than a few KiB past what
// it asked for, closes the request, and ends in release 2 all the same.
struct EndlessCase {
    const char* name;
    const char* faults;
    Way way;
};

std::ostream& operator<<(std::ostream& os, const EndlessCase& c) { return os << c.name; }

constexpr EndlessCase kEndlessCases[] = {
    { "bytes_after_the_last_part", "hostile=junkafter", Way::Delta },
    { "empty_lines_before_the_first_part", "hostile=emptylines", Way::Whole },
};

class DeltaEndlessAnswerTest : public DeltaDownloadTestBase, public ::testing::WithParamInterface<EndlessCase> {};

TEST_P(DeltaEndlessAnswerTest, ReadsABoundedAmountAndInstallsTheNewPackage)
{
    const EndlessCase& c = GetParam();
    std::string kept, fresh;
    ASSERT_TRUE(ReadFileBytes(FixturePath("changed10-old.zip"), kept));
    ASSERT_TRUE(ReadFileBytes(FixturePath("changed10.zip"), fresh));
    const std::string path = m_dir + "\\scrivel.zip";
    WriteFileBytes(path, kept);
    const std::string packagePath = std::string("/changed10.zip?") + c.faults;
    CDownloadStop stop;
    EXPECT_TRUE(Run(ServerUrl(packagePath), "/changed10.zip.minisig", path, stop, nullptr));
    std::string result;
    ASSERT_TRUE(ReadFileBytes(path, result));
    EXPECT_TRUE(result == fresh) << result.size() << " bytes, " << fresh.size() << " expected";

    // The server logs an endless answer once its connection has closed.
    std::vector<Exchange> exchanges;
    std::string log;
    ReadFileBytes(m_dir + "\\update.log", log);
    const std::string asked = "GET " + ServerUrl(packagePath);
    size_t nAsked = 0;
    for (size_t at = 0; (at = log.find(asked, at)) != std::string::npos; ++at)
        ++nAsked;
    for (int i = 0; i < 600; ++i) {
        exchanges = ReadExchanges();
        if (exchanges.size() >= nAsked)
            break;
        ::Sleep(100);
    }
    size_t nLargest = 0, nRanged = 0;
    for (const Exchange& e : exchanges) {
        if (e.path != packagePath || e.range == "-")
            continue;
        ++nRanged;
        nLargest = std::max(nLargest, e.bodyBytes);
    }
    EXPECT_GT(nRanged, 0u);
    // What loopback sockets buffer, and far less than the 256 MiB the server would send.
    EXPECT_LT(nLargest, 32u * 1024 * 1024) << nRanged << " range requests";
    if (c.way == Way::Delta) {
        EXPECT_EQ(std::string::npos, log.find("whole download chosen")) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeltaEndlessAnswerTest, ::testing::ValuesIn(kEndlessCases),
                         [](const ::testing::TestParamInfo<EndlessCase>& info) { return info.param.name; });

// Nothing replaces or empties the kept package before a new one is whole and
// accepted by its signature.
struct KeptPackageCase {
    const char* name;
    const char* faults;     // of the package
    const char* signature;  // the signature's path on the server
};

std::ostream& operator<<(std::ostream& os, const KeptPackageCase& c) { return os << c.name; }

constexpr KeptPackageCase kKeptPackageCases[] = {
    // A whole body with no length, cut short: its end cannot be told from a cut.
    { "unsized_200_cut_short", "hostile=nolength200", "/changed10.zip.minisig" },
    // An assembled package whose signature cannot be had.
    { "assembled_signature_missing", "validator=etag", "/notfound" },
    // And one whose signature is another release's.
    { "assembled_signature_of_another_package", "validator=etag", "/unchanged.zip.minisig" },
};

class DeltaKeptPackageTest : public DeltaDownloadTestBase, public ::testing::WithParamInterface<KeptPackageCase> {};

TEST_P(DeltaKeptPackageTest, StaysUntilANewOneIsAccepted)
{
    const KeptPackageCase& c = GetParam();
    std::string kept;
    ASSERT_TRUE(ReadFileBytes(FixturePath("changed10-old.zip"), kept));
    const std::string path = m_dir + "\\scrivel.zip";
    WriteFileBytes(path, kept);
    CDownloadStop stop;
    EXPECT_FALSE(Run(ServerUrl(std::string("/changed10.zip?") + c.faults), c.signature, path, stop, nullptr));
    std::string now;
    ASSERT_TRUE(ReadFileBytes(path, now));
    EXPECT_TRUE(now == kept) << "the kept package is now " << now.size() << " bytes, not the " << kept.size()
                             << " it was";
    EXPECT_FALSE(FileExists(path + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeltaKeptPackageTest, ::testing::ValuesIn(kKeptPackageCases),
                         [](const ::testing::TestParamInfo<KeptPackageCase>& info) { return info.param.name; });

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
