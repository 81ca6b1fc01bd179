// Taking a fuzz input apart: text lines and control bytes in front of the
// bytes under test, in the layouts that make_seed_corpus.py writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class CFuzzInput {
public:
    CFuzzInput(const std::uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    // The bytes up to the next line feed (not included); false when there is none.
    bool TakeLine(std::string& line)
    {
        for (size_t i = m_nAt; i < m_nSize; ++i) {
            if (m_pData[i] == '\n') {
                line.assign(reinterpret_cast<const char*>(m_pData + m_nAt), i - m_nAt);
                m_nAt = i + 1;
                return true;
            }
        }
        return false;
    }
    // n bytes; false when fewer are left.
    bool TakeBytes(std::uint8_t* pOut, size_t n)
    {
        if (n > m_nSize - m_nAt)
            return false;
        for (size_t i = 0; i < n; ++i)
            pOut[i] = m_pData[m_nAt + i];
        m_nAt += n;
        return true;
    }
    // A little-endian number of nBytes bytes.
    bool TakeNumber(size_t nBytes, std::uint64_t& n)
    {
        std::uint8_t bytes[8];
        if (nBytes > sizeof bytes || !TakeBytes(bytes, nBytes))
            return false;
        n = 0;
        for (size_t i = nBytes; i > 0; --i)
            n = (n << 8) | bytes[i - 1];
        return true;
    }
    const std::uint8_t* Rest() const { return m_pData + m_nAt; }
    size_t RestSize() const { return m_nSize - m_nAt; }

private:
    const std::uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt = 0;
};

// A broken promise of the code under test: reported, and the run stops as on a crash.
#define FUZZ_CHECK(condition)                                                                              \
    do {                                                                                                   \
        if (!(condition)) {                                                                                \
            std::fprintf(stderr, "fuzz: %s:%d: broken: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                                  \
        }                                                                                                  \
    } while (0)
