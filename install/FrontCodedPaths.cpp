#include "install/FrontCodedPaths.h"

#include <algorithm>
#include <cstring>

void CFrontCodedPaths::Add(const std::string& path)
{
    const size_t nMost = std::min<size_t>({ path.size(), m_lastAdded.size(), 0xFFFF });
    size_t nShared = 0;
    while (nShared < nMost && path[nShared] == m_lastAdded[nShared])
        ++nShared;
    m_coded += static_cast<char>(nShared & 0xFF);
    m_coded += static_cast<char>(nShared >> 8);
    m_coded.append(path, nShared, std::string::npos);
    m_coded += '\0';
    m_lastAdded = path;
    ++m_nPaths;
}

bool CFrontCodedPaths::TakeNext(std::string& path)
{
    if (m_nextAt >= m_coded.size())
        return false;
    const size_t nShared = static_cast<unsigned char>(m_coded[m_nextAt]) |
                           static_cast<size_t>(static_cast<unsigned char>(m_coded[m_nextAt + 1])) << 8;
    const char* pszRest = m_coded.c_str() + m_nextAt + 2;
    m_lastTaken.resize(nShared);
    m_lastTaken += pszRest;
    m_nextAt += 2 + std::strlen(pszRest) + 1;
    path = m_lastTaken;
    return true;
}

void CFrontCodedPaths::Clear()
{
    m_coded.clear();
    m_coded.shrink_to_fit();
    m_lastAdded.clear();
    m_nPaths = 0;
    m_nextAt = 0;
    m_lastTaken.clear();
}
