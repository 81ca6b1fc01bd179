// The inflated bytes of the item that is being written, pass by pass:
// inflated on the spot (CZipInflatingSource), or taken from the thread that
// inflates the items ahead (CPipedItemSource).
#pragma once

#include <windows.h>

#include "zip/ZipItemData.h"

class IZipItemSource {
public:
    virtual ~IZipItemSource() = default;
    // The next bytes; pData stays valid until the next call.
    virtual ZipPass Next(const BYTE*& pData) = 0;
    // Ends the item. False when its data, read to the end, did not match
    // its stored CRC-32.
    virtual bool Close() = 0;
};

// The item open in the container reader, inflated into a buffer of the caller's.
class CZipInflatingSource : public IZipItemSource {
public:
    CZipInflatingSource(CZipItemData& data, BYTE* pBuffer, DWORD nBufferSize)
        : m_data(data), m_pBuffer(pBuffer), m_nBufferSize(nBufferSize)
    {
    }
    ZipPass Next(const BYTE*& pData) override
    {
        pData = m_pBuffer;
        return m_data.Read(m_pBuffer, m_nBufferSize);
    }
    bool Close() override { return m_data.Close(); }

private:
    CZipItemData& m_data;
    BYTE* m_pBuffer;
    DWORD m_nBufferSize;
};
