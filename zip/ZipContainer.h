// Owns minizip's unzFile and closes it (with any open item) once.
#pragma once

#include <unzip.h>

class CZipContainer {
public:
    CZipContainer() = default;
    ~CZipContainer() { Close(); }
    CZipContainer(const CZipContainer&) = delete;
    CZipContainer& operator=(const CZipContainer&) = delete;

    unzFile Get() const { return m_uf; }
    void Reset(unzFile uf)
    {
        Close();
        m_uf = uf;
    }
    void Close()
    {
        if (m_uf != nullptr) {
            unzCloseCurrentFile(m_uf);
            unzClose(m_uf);
            // Clearing the pointer is what makes a repeated Close harmless: the destructor after
            // an explicit Close, or the first Reset of an empty container, finds null and does
            // nothing.
            m_uf = nullptr;
        }
    }

private:
    unzFile m_uf = nullptr;
};
