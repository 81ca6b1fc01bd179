// Owners of libgcrypt objects, each released the way it was made.
#pragma once

#include <gcrypt.h>

// libgcrypt ready for use: the version check first, then no secure memory
// (nothing secret is handled). False when the library is too old.
bool InitGcrypt();

class CGcryMpi {
public:
    CGcryMpi() = default;
    explicit CGcryMpi(gcry_mpi_t mpi) : m_mpi(mpi) {}
    ~CGcryMpi() { gcry_mpi_release(m_mpi); }
    CGcryMpi(const CGcryMpi&) = delete;
    CGcryMpi& operator=(const CGcryMpi&) = delete;
    gcry_mpi_t* operator&() { return &m_mpi; }
    operator gcry_mpi_t() const { return m_mpi; }

private:
    gcry_mpi_t m_mpi = nullptr;
};

class CGcryPoint {
public:
    CGcryPoint() : m_point(gcry_mpi_point_new(0)) {}
    explicit CGcryPoint(gcry_mpi_point_t point) : m_point(point) {}
    ~CGcryPoint() { gcry_mpi_point_release(m_point); }
    CGcryPoint(const CGcryPoint&) = delete;
    CGcryPoint& operator=(const CGcryPoint&) = delete;
    operator gcry_mpi_point_t() const { return m_point; }

private:
    gcry_mpi_point_t m_point;
};

class CGcryContext {
public:
    CGcryContext() = default;
    ~CGcryContext() { gcry_ctx_release(m_ctx); }
    CGcryContext(const CGcryContext&) = delete;
    CGcryContext& operator=(const CGcryContext&) = delete;
    gcry_ctx_t* operator&() { return &m_ctx; }
    operator gcry_ctx_t() const { return m_ctx; }

private:
    gcry_ctx_t m_ctx = nullptr;
};

class CGcryHash {
public:
    CGcryHash() = default;
    ~CGcryHash() { gcry_md_close(m_hd); }
    CGcryHash(const CGcryHash&) = delete;
    CGcryHash& operator=(const CGcryHash&) = delete;
    bool Open(int nAlgo) { return gcry_md_open(&m_hd, nAlgo, 0) == 0; }
    bool IsOpen() const { return m_hd != nullptr; }
    // Back to the state right after Open.
    void Reset() { gcry_md_reset(m_hd); }
    void Write(const void* pData, size_t nBytes) { gcry_md_write(m_hd, pData, nBytes); }
    const unsigned char* Read(int nAlgo) { return gcry_md_read(m_hd, nAlgo); }

private:
    gcry_md_hd_t m_hd = nullptr;
};
