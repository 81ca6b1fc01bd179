// Shared pieces of the download tests: the loopback server's URLs, fixture and
// output paths, and a status-line window that records every text set on it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "framework/CInternetException.h"
#include "framework/CStatic.h"
#include "framework/CString.h"
#include "framework/CWnd.h"
#include "update/DownloadFile.h"
#include "update/DownloadStop.h"

namespace scrivel_test {

// The port of the http_server.py that with_http_server.py started for this process.
inline std::string ServerUrl(const std::string& path)
{
    const char* port = std::getenv("SCRIVEL_HTTP_PORT");
    return std::string("http://127.0.0.1:") + (port ? port : "1") + path;
}

// The folder of this test program: the build's tests\update.
inline std::string ProgramDir()
{
    char path[MAX_PATH] = "";
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n < MAX_PATH ? n : 0);
    size_t slash = dir.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
}

inline std::string SignatureFixture(const std::string& name)
{
    return ProgramDir() + "\\signature-fixtures\\" + name;
}

// An empty folder of this test case's own (cases run in parallel).
inline std::string CaseOutputDir()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& ch : name)
        if (ch == '/')
            ch = '_';
    std::string root = ProgramDir() + "\\download-out";
    ::CreateDirectoryA(root.c_str(), nullptr);
    std::string dir = root + "\\" + name;
    ::CreateDirectoryA(dir.c_str(), nullptr);
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ::DeleteFileA((dir + "\\" + fd.cFileName).c_str());
        } while (::FindNextFileA(h, &fd));
        ::FindClose(h);
    }
    return dir;
}

inline bool ReadFileBytes(const std::string& path, std::string& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

inline void WriteFileBytes(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The bytes that http_server.py sends for /size/N; of the next release
// (faults "newrelease=K"), the same pattern from byte 1 on.
inline std::string ServerPattern(size_t size, size_t nRelease = 0)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(((i + nRelease) * 7 + 3) & 0xFF);
    return data;
}

// Runs DownloadFile and turns an escaping exception (which would have become
// the framework's error box) into a test failure.
inline bool Download(const std::string& url, const std::string& path, CWnd* progress,
                     CDownloadStop* pStop = nullptr)
{
    try {
        return DownloadFile(url.c_str(), path.c_str(), progress, pStop);
    } catch (CInternetException* e) {
        char text[256];
        e->GetErrorMessage(text, sizeof text);
        ADD_FAILURE() << "CInternetException " << e->m_dwError << ": " << text;
        e->Delete();
        return false;
    }
}

// One request as the loopback server logged it (http_server.py --exchange-log),
// for answers served with faults.
struct Exchange {
    std::string path;
    int status = 0;
    size_t bodyBytes = 0;  // of the body, sent before the answer ended, was cut or stalled
    std::string range;     // the request's headers; "-" when not sent
    std::string ifRange;
    std::string cacheControl;
};

inline std::vector<Exchange> ReadExchanges()
{
    std::vector<Exchange> out;
    const char* path = std::getenv("SCRIVEL_HTTP_EXCHANGES");
    std::string text;
    if (!path || !ReadFileBytes(path, text))
        return out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            break;  // a line being written
        std::vector<std::string> fields;
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() != 6)
            continue;
        Exchange e;
        e.path = fields[0];
        e.status = std::atoi(fields[1].c_str());
        e.bodyBytes = static_cast<size_t>(std::strtoul(fields[2].c_str(), nullptr, 10));
        e.range = fields[3];
        e.ifRange = fields[4];
        e.cacheControl = fields[5];
        out.push_back(e);
    }
    return out;
}

// Raises stop from a thread of its own once the server has logged
// nExchanges requests: a download that would go on asking is cut short, and
// a wait between tries can be ended at a known point.
class ExchangeWatch {
public:
    ExchangeWatch(CDownloadStop& stop, size_t nExchanges)
        : m_thread([this, &stop, nExchanges] {
              while (!m_bDone) {
                  if (ReadExchanges().size() >= nExchanges) {
                      stop.Request();
                      return;
                  }
                  ::Sleep(20);
              }
          })
    {
    }
    ~ExchangeWatch()
    {
        m_bDone = true;
        m_thread.join();
    }
    ExchangeWatch(const ExchangeWatch&) = delete;
    ExchangeWatch& operator=(const ExchangeWatch&) = delete;

private:
    std::atomic<bool> m_bDone{ false };
    std::thread m_thread;
};

// A status line as the dialog has it: a STATIC child of a top-level window.
class CRecordingStatic : public CStatic {
public:
    std::vector<std::string> texts;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETTEXT)
            texts.push_back(lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
        return CStatic::WindowProc(message, wParam, lParam);
    }
};

struct StatusLineWindow {
    CWnd top;
    CRecordingStatic status;
    StatusLineWindow()
    {
        RECT rcTop = { 0, 0, 400, 120 };
        EXPECT_TRUE(top.CreateEx(0, "STATIC", "download", WS_OVERLAPPEDWINDOW | WS_VISIBLE, rcTop, nullptr, 0));
        RECT rcStatus = { 10, 10, 390, 30 };
        EXPECT_TRUE(status.CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, rcStatus, &top, 1000));
        status.texts.clear();
    }
};

}  // namespace scrivel_test
