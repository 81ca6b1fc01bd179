// A list of paths, taken back in the order they were added, each kept as
// what it shares with the path before it and the rest: a package's files,
// added in its order, share most of their paths, and there may be tens of
// thousands of them. Not safe for two threads at a time.
#pragma once

#include <cstddef>
#include <string>

class CFrontCodedPaths {
public:
    void Add(const std::string& path);
    // The next path not yet taken; false when none is left.
    bool TakeNext(std::string& path);
    size_t Count() const { return m_nPaths; }
    // The bytes the paths take here.
    size_t CodedSize() const { return m_coded.size(); }
    void Clear();

private:
    // Per path: the number of first bytes that it shares with the path
    // before (two bytes, low first), the rest, and a 0.
    std::string m_coded;
    std::string m_lastAdded;
    size_t m_nPaths = 0;
    size_t m_nextAt = 0;  // in m_coded
    std::string m_lastTaken;
};
