// Owns one WinInet handle and closes it with InternetCloseHandle.
#pragma once

#include <windows.h>
#include <wininet.h>

// Holds at most one handle, with null meaning none. Copying is deleted because two owners would
// close the same handle twice; a move empties its source through Detach.
class CInternetHandle {
public:
    CInternetHandle() = default;
    explicit CInternetHandle(HINTERNET hInternet) : m_hInternet(hInternet) {}
    ~CInternetHandle() { Close(); }

    CInternetHandle(const CInternetHandle&) = delete;
    CInternetHandle& operator=(const CInternetHandle&) = delete;
    CInternetHandle(CInternetHandle&& other) noexcept : m_hInternet(other.Detach()) {}
    CInternetHandle& operator=(CInternetHandle&& other) noexcept
    {
        // Without this test a self-move would close the handle and leave the object empty.
        if (this != &other) {
            Close();
            m_hInternet = other.Detach();
        }
        return *this;
    }

    HINTERNET Get() const { return m_hInternet; }
    bool IsValid() const { return m_hInternet != nullptr; }
    // Gives the handle up without closing it, so closing becomes the caller's concern.
    HINTERNET Detach()
    {
        HINTERNET h = m_hInternet;
        m_hInternet = nullptr;
        return h;
    }
    void Close()
    {
        if (m_hInternet) {
            ::InternetCloseHandle(m_hInternet);
            m_hInternet = nullptr;
        }
    }

private:
    HINTERNET m_hInternet = nullptr;
};
