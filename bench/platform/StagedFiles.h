// Puts staged files in place for bare_floor: each one flushed to the disk,
// then renamed over its name through its handle, and closed, either at once on the caller's thread
// or on worker threads while the caller extracts the next items (a rename
// still follows its own file's flush; the order among files is free).
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Every folder above the path's last name from nFrom on, for an item that
// comes before its folder's entry, or whose folder has none.
inline void MakeParents(const std::string& path, size_t nFrom)
{
    for (size_t at = path.find('\\', nFrom); at != std::string::npos; at = path.find('\\', at + 1))
        ::CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
}

struct CStagedFileCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using CStagedFile = std::unique_ptr<void, CStagedFileCloser>;

struct CStaged {
    CStagedFile file;
    std::string staging;
    std::string target;
    size_t nParentsFrom;  // where the target's folders below the install directory begin
};

class CStagedFiles {
public:
    // nThreads 0: each file is put in place within Put.
    explicit CStagedFiles(unsigned nThreads)
    {
        for (unsigned i = 0; i < nThreads; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    CStagedFiles(const CStagedFiles&) = delete;
    CStagedFiles& operator=(const CStagedFiles&) = delete;
    ~CStagedFiles() { Finish(); }

    bool Put(CStaged staged)
    {
        if (m_threads.empty())
            return PutInPlace(staged);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [this] { return m_queue.size() < MAX_QUEUED; });
        m_queue.push_back(std::move(staged));
        m_ready.notify_one();
        return !m_bFailed;
    }

    // True when every file put so far is in place.
    bool Finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bClosed = true;
        }
        m_ready.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
        return !m_bFailed;
    }

    // As many open files as the updater's flusher lets wait.
    static const size_t MAX_QUEUED = 256;

private:

    // Renamed through its open handle: one call, no second open by name.
    static bool RenameOver(HANDLE hFile, const std::string& target)
    {
        const std::string native = "\\??\\" + target;  // target is a full path
        const int nChars =
            ::MultiByteToWideChar(CP_ACP, 0, native.c_str(), static_cast<int>(native.size()), nullptr, 0);
        std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + static_cast<size_t>(nChars) * sizeof(WCHAR));
        auto* pInfo = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        pInfo->ReplaceIfExists = TRUE;
        pInfo->RootDirectory = nullptr;
        pInfo->FileNameLength = static_cast<DWORD>(nChars) * sizeof(WCHAR);
        ::MultiByteToWideChar(CP_ACP, 0, native.c_str(), static_cast<int>(native.size()), pInfo->FileName, nChars);
        return ::SetFileInformationByHandle(hFile, FileRenameInfo, pInfo, static_cast<DWORD>(buffer.size())) != FALSE;
    }

    static bool PutInPlace(CStaged& staged)
    {
        if (!::FlushFileBuffers(staged.file.get()))
            return false;
        if (RenameOver(staged.file.get(), staged.target))
            return true;
        if (::GetLastError() != ERROR_PATH_NOT_FOUND)
            return false;
        MakeParents(staged.target, staged.nParentsFrom);
        return RenameOver(staged.file.get(), staged.target);
    }

    void Work()
    {
        for (;;) {
            CStaged staged;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_queue.empty() || m_bClosed; });
                if (m_queue.empty())
                    return;
                staged = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_room.notify_one();
            if (!PutInPlace(staged)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_bFailed = true;
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<CStaged> m_queue;
    bool m_bClosed = false;
    bool m_bFailed = false;
    std::vector<std::thread> m_threads;
};
