// "Upgrade" with an empty install directory: the path field starts empty when
// the start directory cannot be read, and "" + "\scrivel.zip" would name the
// root of the current drive. It counts as a failed download: no request is
// made and nothing is written.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "ScrivelConfig.h"
#include "framework/InternetUrl.h"
#include "ui/TestUpdateDlg.h"
#include "ui/resource.h"

namespace {

// Listens on the package URL's port and counts the connections made to it,
// closing each at once (so a download would fail fast, having written nothing).
class CPackagePortWatch {
public:
    bool Start()
    {
        WSADATA wsa;
        if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
            return false;
        m_bStarted = true;
        CUrlParts parts;
        if (!CrackUrl(SCRIVEL_PACKAGE_URL, parts))
            return false;
        m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (m_socket == INVALID_SOCKET)
            return false;
        BOOL reuse = TRUE;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = ::htons(parts.nPort);
        addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_socket, 8) != 0)
            return false;
        m_thread = std::thread([this] { Serve(); });
        return true;
    }
    ~CPackagePortWatch()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket != INVALID_SOCKET)
            ::closesocket(m_socket);
        if (m_bStarted)
            ::WSACleanup();
    }
    int Connections() const { return m_nConnections; }

private:
    void Serve()
    {
        while (!m_bStop) {
            fd_set read;
            FD_ZERO(&read);
            FD_SET(m_socket, &read);
            timeval wait = { 0, 50000 };
            if (::select(0, &read, nullptr, nullptr, &wait) == 1) {
                SOCKET s = ::accept(m_socket, nullptr, nullptr);
                if (s != INVALID_SOCKET) {
                    ++m_nConnections;
                    ::closesocket(s);
                }
            }
        }
    }

    SOCKET m_socket = INVALID_SOCKET;
    bool m_bStarted = false;
    std::atomic<bool> m_bStop{ false };
    std::atomic<int> m_nConnections{ 0 };
    std::thread m_thread;
};

std::string TextOf(HWND h)
{
    char buf[512] = "";
    ::GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

bool Exists(const char* path) { return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

TEST(UpdateEmptyPath, UpgradeIsAFailedDownloadWithoutARequest)
{
    CPackagePortWatch watch;
    ASSERT_TRUE(watch.Start()) << "the package port is free (error " << ::WSAGetLastError() << ")";
    const bool packageAtRootBefore = Exists("\\scrivel.zip");

    std::string status;
    bool stillOpen = false;
    CTestDlg dlg;
    dlg.onShown = [&](CTestDlg& d) {
        d.BrowseCtrl().SetPath("");
        ASSERT_STREQ("", d.BrowseCtrl().GetPath());
        ::SendMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d.m_hWnd, IDOK)));
        status = TextOf(::GetDlgItem(d.m_hWnd, IDC_STATUS));
        stillOpen = ::IsWindowVisible(d.m_hWnd) != FALSE;
    };
    dlg.Run();
    ::Sleep(300);  // a connection still on its way would be counted meanwhile

    EXPECT_EQ("ZIP file could not be retrieved", status);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(0, watch.Connections()) << "no request for the package";
    EXPECT_EQ(packageAtRootBefore, Exists("\\scrivel.zip")) << "nothing written at the drive's root";
}

}  // namespace
