// Sets a flag for the lifetime of a scope and restores its earlier value.
#pragma once

#include <windows.h>

class CScopedFlag {
public:
    explicit CScopedFlag(BOOL& flag) : m_flag(flag), m_bSaved(flag) { m_flag = TRUE; }
    ~CScopedFlag() { m_flag = m_bSaved; }
    CScopedFlag(const CScopedFlag&) = delete;
    CScopedFlag& operator=(const CScopedFlag&) = delete;

private:
    BOOL& m_flag;
    BOOL m_bSaved;
};
