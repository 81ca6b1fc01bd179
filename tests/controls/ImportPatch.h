// Points this program's imports of one system function at a stand-in for the
// lifetime of the object: the calls that our code makes through its import
// table then reach the stand-in, which may call Original() to go on. With
// hModule, that loaded module's imports instead (the C runtime's, for the
// calls that fopen and fwrite make).
#pragma once

#include <windows.h>

#include <vector>

class CImportPatch {
public:
    CImportPatch(const char* pszDll, const char* pszFunction, void* pReplacement, HMODULE hModule = nullptr);
    ~CImportPatch();
    CImportPatch(const CImportPatch&) = delete;
    CImportPatch& operator=(const CImportPatch&) = delete;

    // Number of import slots redirected; 0 when the program does not import it.
    size_t Count() const { return m_slots.size(); }
    void* Original() const { return m_pOriginal; }

private:
    void* m_pOriginal = nullptr;
    std::vector<void**> m_slots;
};
