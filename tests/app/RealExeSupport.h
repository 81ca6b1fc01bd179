// What the tests that run the real ScrivelInstaller.exe share: Linux paths in
// Wine's names (drive Z: is the Linux root), the build folder, and plain
// reads, writes and listings of the files a run leaves.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string LinuxToWindows(const std::string& path)
{
    std::string out = "Z:" + path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// The build folder's Linux path.
inline std::string BinaryDir()
{
    const char* build = std::getenv("SCRIVEL_BINARY_DIR");
    return build ? build : "";
}

// A path below the build folder ("/ScrivelInstaller.exe"), in Wine's name.
inline std::string BuildPath(const char* pszRelative) { return LinuxToWindows(BinaryDir() + pszRelative); }

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The names in dir, sorted.
inline std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileA(h, &data));
    ::FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}
