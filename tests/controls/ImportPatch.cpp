/*
 * Redirects a function by overwriting its address in a loaded module's import table. The
 * constructor looks up the real address, walks the import descriptors and remembers each slot that
 * held it; the destructor writes that address back into the same slots.
 */
#include "ImportPatch.h"

namespace {

void WriteSlot(void** slot, void* value)
{
    // Import slots can lie in read-only pages, so the page is made writable for the store and then
    // gets its old protection back.
    DWORD oldProtect = 0;
    if (::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &oldProtect)) {
        *slot = value;
        ::VirtualProtect(slot, sizeof *slot, oldProtect, &oldProtect);
    }
}

}  // namespace

CImportPatch::CImportPatch(const char* pszDll, const char* pszFunction, void* pReplacement, HMODULE hModule)
{
    HMODULE hDll = ::GetModuleHandleA(pszDll);
    m_pOriginal = hDll ? reinterpret_cast<void*>(::GetProcAddress(hDll, pszFunction)) : nullptr;
    // Without the DLL loaded or the function found, no slot is recorded and the destructor has
    // nothing to restore.
    if (!m_pOriginal)
        return;
    BYTE* base = reinterpret_cast<BYTE*>(hModule ? hModule : ::GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return;
    // Every bound slot that holds the function's address, whichever DLL name
    // the import came through.
    for (auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name;
         ++desc) {
        // A null slot ends each DLL's list, as an empty Name ends the descriptors.
        for (auto** slot = reinterpret_cast<void**>(base + desc->FirstThunk); *slot; ++slot) {
            if (*slot == m_pOriginal) {
                WriteSlot(slot, pReplacement);
                m_slots.push_back(slot);
            }
        }
    }
}

CImportPatch::~CImportPatch()
{
    for (void** slot : m_slots)
        WriteSlot(slot, m_pOriginal);
}
