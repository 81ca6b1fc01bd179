/*
 * Makes kernel32's ANSI file calls fail for paths under one directory. The constructor stores the
 * directory and points each import at a replacement, which asks IsBelow about its path and then
 * either counts a refusal and fails, or passes the call on through the saved original pointer.
 * Directory, counter and pointers are globals because the replacements must keep the Windows
 * signatures and so receive no object. For that reason only one CDeniedDirectory may live at a
 * time: a second would overwrite the first one's state.
 */
#include "ui/DeniedDirectory.h"

#include <windows.h>

#include "controls/ImportPatch.h"

namespace {

std::string g_dir;
volatile LONG g_nRefusals = 0;
void* g_pCreateFile = nullptr;
void* g_pMoveFileEx = nullptr;
void* g_pMoveFile = nullptr;
void* g_pDeleteFile = nullptr;
void* g_pCreateDirectory = nullptr;
void* g_pRemoveDirectory = nullptr;
void* g_pSetAttributes = nullptr;

bool IsBelow(LPCSTR psz)
{
    // A null name matches nothing and goes on to the real call, which reports its own error.
    if (!psz || g_dir.empty())
        return false;
    const std::string path(psz);
    // The length is tested first because CompareStringA is told to read g_dir.size() bytes of path
    // as well.
    return path.size() >= g_dir.size() && ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(),
                                                           static_cast<int>(g_dir.size()), g_dir.c_str(),
                                                           static_cast<int>(g_dir.size())) == CSTR_EQUAL;
}

// Gives false so that the BOOL replacements can return it directly as FALSE, with the error code
// already set for the caller's GetLastError.
bool Refuse()
{
    ::InterlockedIncrement(&g_nRefusals);
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

// Callers take Fn from the replacement itself by decltype, so the signature and calling convention
// used for the original cannot drift from it.
template <class Fn>
Fn Original(void* p)
{
    return reinterpret_cast<Fn>(p);
}

HANDLE WINAPI DeniedCreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                               DWORD flags, HANDLE templ)
{
    const DWORD kReading = GENERIC_READ | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_READ_EA | READ_CONTROL |
                           SYNCHRONIZE;
    // Read access alone does not make an open harmless: CREATE_ALWAYS with GENERIC_READ would
    // still empty the file, and delete-on-close would remove it. GENERIC_READ with OPEN_EXISTING
    // goes through.
    if (IsBelow(name) && ((access & ~kReading) != 0 || disposition != OPEN_EXISTING ||
                          (flags & FILE_FLAG_DELETE_ON_CLOSE))) {
        Refuse();
        // CreateFileA signals failure with this value, not with null, so the result of Refuse
        // cannot be returned here.
        return INVALID_HANDLE_VALUE;
    }
    return Original<decltype(&DeniedCreateFile)>(g_pCreateFile)(name, access, share, sa, disposition, flags, templ);
}

BOOL WINAPI DeniedMoveFileEx(LPCSTR from, LPCSTR to, DWORD flags)
{
    // Either end is enough, since moving a file out changes the directory as much as moving one
    // in.
    if (IsBelow(from) || IsBelow(to))
        return Refuse();
    return Original<decltype(&DeniedMoveFileEx)>(g_pMoveFileEx)(from, to, flags);
}

BOOL WINAPI DeniedMoveFile(LPCSTR from, LPCSTR to)
{
    if (IsBelow(from) || IsBelow(to))
        return Refuse();
    return Original<decltype(&DeniedMoveFile)>(g_pMoveFile)(from, to);
}

BOOL WINAPI DeniedDeleteFile(LPCSTR name)
{
    return IsBelow(name) ? Refuse() : Original<decltype(&DeniedDeleteFile)>(g_pDeleteFile)(name);
}

BOOL WINAPI DeniedCreateDirectory(LPCSTR name, LPSECURITY_ATTRIBUTES sa)
{
    return IsBelow(name) ? Refuse() : Original<decltype(&DeniedCreateDirectory)>(g_pCreateDirectory)(name, sa);
}

BOOL WINAPI DeniedRemoveDirectory(LPCSTR name)
{
    return IsBelow(name) ? Refuse() : Original<decltype(&DeniedRemoveDirectory)>(g_pRemoveDirectory)(name);
}

BOOL WINAPI DeniedSetAttributes(LPCSTR name, DWORD attributes)
{
    return IsBelow(name) ? Refuse() : Original<decltype(&DeniedSetAttributes)>(g_pSetAttributes)(name, attributes);
}

}  // namespace

CDeniedDirectory::CDeniedDirectory(const std::string& dir)
{
    // Set before the patching, as a replacement can be called as soon as its import points at it.
    g_dir = dir;
    g_nRefusals = 0;
    struct {
        const char* pszName;
        void* pFn;
        void** ppOriginal;
    } const hooks[] = {
        { "CreateFileA", reinterpret_cast<void*>(&DeniedCreateFile), &g_pCreateFile },
        { "MoveFileExA", reinterpret_cast<void*>(&DeniedMoveFileEx), &g_pMoveFileEx },
        { "MoveFileA", reinterpret_cast<void*>(&DeniedMoveFile), &g_pMoveFile },
        { "DeleteFileA", reinterpret_cast<void*>(&DeniedDeleteFile), &g_pDeleteFile },
        { "CreateDirectoryA", reinterpret_cast<void*>(&DeniedCreateDirectory), &g_pCreateDirectory },
        { "RemoveDirectoryA", reinterpret_cast<void*>(&DeniedRemoveDirectory), &g_pRemoveDirectory },
        { "SetFileAttributesA", reinterpret_cast<void*>(&DeniedSetAttributes), &g_pSetAttributes },
    };
    for (const auto& hook : hooks) {
        m_patches.push_back(std::make_unique<CImportPatch>("kernel32.dll", hook.pszName, hook.pFn));
        *hook.ppOriginal = m_patches.back()->Original();
    }
}

CDeniedDirectory::~CDeniedDirectory()
{
    // Cleared by hand so that the patch objects go before g_dir is emptied; as members they would
    // otherwise be destroyed after this body.
    m_patches.clear();
    g_dir.clear();
}

int CDeniedDirectory::Refusals() const
{
    return static_cast<int>(g_nRefusals);
}
