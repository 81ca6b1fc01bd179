// A file of the C runtime (fopen/fread/fwrite/fclose), closed on every path.
#pragma once

#include <cstddef>
#include <cstdio>

class CLocalFile {
public:
    CLocalFile() = default;
    ~CLocalFile() { Close(); }
    CLocalFile(const CLocalFile&) = delete;
    CLocalFile& operator=(const CLocalFile&) = delete;

    bool Open(const char* pszPath, const char* pszMode)
    {
        Close();
        m_pFile = std::fopen(pszPath, pszMode);
        return m_pFile != nullptr;
    }
    size_t Write(const void* pData, size_t nBytes)
    {
        return m_pFile ? std::fwrite(pData, 1, nBytes, m_pFile) : 0;
    }
    size_t Read(void* pData, size_t nBytes)
    {
        return m_pFile ? std::fread(pData, 1, nBytes, m_pFile) : 0;
    }
    bool HasError() const { return !m_pFile || std::ferror(m_pFile) != 0; }
    // False when the last buffered bytes could not be written.
    bool Close()
    {
        if (!m_pFile)
            return true;
        bool ok = std::fclose(m_pFile) == 0;
        m_pFile = nullptr;
        return ok;
    }

private:
    std::FILE* m_pFile = nullptr;
};
