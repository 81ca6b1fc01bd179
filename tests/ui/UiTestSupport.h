// Small helpers of the dialog's tests: scratch directories and window texts.
#pragma once

#include <windows.h>

#include <direct.h>

#include <string>

inline std::string WindowText(HWND h)
{
    char buf[512] = "";
    ::GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

// A fresh directory of that name below a fresh folder of the temp folder,
// in its full form (as GetFullPathName gives it).
inline std::string MakeScratchDirectory(const char* pszName)
{
    char temp[MAX_PATH] = "";
    ::GetTempPathA(MAX_PATH, temp);
    char unique[MAX_PATH] = "";
    ::GetTempFileNameA(temp, "elv", 0, unique);
    ::DeleteFileA(unique);
    ::CreateDirectoryA(unique, nullptr);
    const std::string dir = std::string(unique) + "\\" + pszName;
    ::CreateDirectoryA(dir.c_str(), nullptr);
    char full[MAX_PATH] = "";
    ::GetFullPathNameA(dir.c_str(), MAX_PATH, full, nullptr);
    return full;
}

inline bool IsDirectoryEmpty(const std::string& dir)
{
    WIN32_FIND_DATAA data;
    HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    bool bEmpty = true;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..")
            bEmpty = false;
    } while (::FindNextFileA(h, &data));
    ::FindClose(h);
    return bEmpty;
}

// Removes the directory (a tree of files and folders) and the folder made for it.
inline void RemoveTree(const std::string& dir)
{
    WIN32_FIND_DATAA data;
    HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = dir + "\\" + name;
            ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                ::DeleteFileA(path.c_str());
        } while (::FindNextFileA(h, &data));
        ::FindClose(h);
    }
    ::RemoveDirectoryA(dir.c_str());
}

inline void RemoveScratchDirectory(const std::string& dir)
{
    RemoveTree(dir);
    ::RemoveDirectoryA(dir.substr(0, dir.rfind('\\')).c_str());
}

// The current directory, given back when the object goes (Cancel changes it).
class CKeepCurrentDirectory {
public:
    CKeepCurrentDirectory() { _getcwd(m_saved, sizeof m_saved); }
    ~CKeepCurrentDirectory() { _chdir(m_saved); }
    CKeepCurrentDirectory(const CKeepCurrentDirectory&) = delete;
    CKeepCurrentDirectory& operator=(const CKeepCurrentDirectory&) = delete;

private:
    char m_saved[MAX_PATH] = "";
};
