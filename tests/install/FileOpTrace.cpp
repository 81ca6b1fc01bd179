/*
 * Replaces kernel32 imports with functions that make the real call and then append what took
 * effect to the current CTrace. CTraceScope installs the replacements and keeps the real entry
 * points in g_originals, through which each replacement calls on. Opening a file ties its handle
 * to a path; writes, flushes, truncations, time changes and renames made through the handle look
 * that path up, a rename changes it and a close drops it. Recording functions hold the trace's
 * lock over both the call and its record, which keeps the list in the order of effect. Faults
 * selected in the CTrace return an error without reaching the system.
 */
#include "install/FileOpTrace.h"

#include "controls/ImportPatch.h"
#include "install/UpgradeJournalFormat.h"

namespace {

// Set only while a CTraceScope lives. The replacements use it without a null test, so it has to be
// valid whenever a patch is in place, and the CTrace must outlive the scope.
CTrace* g_pTrace = nullptr;

// Indexes into g_originals. HOOK_COUNT sizes that array, so it has to stay last.
enum Hook {
    HOOK_CREATE_FILE, HOOK_WRITE_FILE, HOOK_FLUSH, HOOK_MOVE, HOOK_MOVE_EX, HOOK_DELETE, HOOK_CLOSE,
    HOOK_SET_END, HOOK_GET_PROC, HOOK_MKDIR, HOOK_RMDIR, HOOK_SET_ATTRIBUTES, HOOK_SET_TIME, HOOK_SET_INFO,
    HOOK_CREATE_FILE_W, HOOK_DELETE_W, HOOK_COUNT
};
void* g_originals[HOOK_COUNT] = {};

template <class Fn>
Fn Original(Hook n)
{
    // Fn is the type of the replacement itself, taken with decltype by the callers, so a
    // replacement must be declared with exactly the signature and calling convention of the
    // function it stands in for.
    return reinterpret_cast<Fn>(g_originals[n]);
}

bool IsJournalPath(const std::string& path)
{
    const std::string name = JOURNAL_FILE_NAME;
    // Compares the end of the path only: a 10-character name in a 25-character path is compared
    // from position 15. The size test comes first to keep the subtraction from wrapping below
    // zero.
    return path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
}

// Runs the call under the trace's lock and records op when it took effect;
// the last error is the call's own.
template <class Call>
auto Traced(CFileOp op, Call call) -> decltype(call())
{
    // Held until the record is made; otherwise another thread's call could take effect in between
    // and be listed first.
    CSingleLock lock(g_pTrace->lock);
    const auto result = call();
    // Read at once, because growing the list may allocate memory and change the thread's last
    // error, which the program under test may go on to examine.
    const DWORD dwError = ::GetLastError();
    if (result)
        g_pTrace->ops.push_back(op);
    ::SetLastError(dwError);
    return result;
}

std::string PathOf(HANDLE h)
{
    // The caller holds the lock. find is used rather than [], which would add an empty entry for
    // each unknown handle. An empty result means that the handle is not being followed, and most
    // callers then record nothing.
    const auto it = g_pTrace->paths.find(h);
    return it == g_pTrace->paths.end() ? std::string() : it->second;
}

ULONGLONG Position(HANDLE h)
{
    // A move by zero from the current position reads the file pointer without changing it. This
    // can alter the last error, so callers use it before the real call, not after.
    LARGE_INTEGER pos = {};
    ::SetFilePointerEx(h, LARGE_INTEGER(), &pos, FILE_CURRENT);
    return static_cast<ULONGLONG>(pos.QuadPart);
}

// Under the trace's lock, after the call: a handle that may write or name
// the file is remembered, and a create for writing is recorded. The call's
// error stays.
void RecordCreate(HANDLE h, const std::string& path, DWORD access, DWORD disposition, DWORD flags)
{
    const DWORD dwError = ::GetLastError();
    // Handles opened just for reading are not followed, so a flush or close through them leaves no
    // record.
    if (h != INVALID_HANDLE_VALUE && (access & (GENERIC_WRITE | FILE_APPEND_DATA | DELETE | FILE_WRITE_ATTRIBUTES))) {
        g_pTrace->paths[h] = path;
        // A handle with only DELETE or attribute access needs its path for a later rename or time
        // change, but it cannot change the data: it gets false here, hence no create record and no
        // write time at its close.
        g_pTrace->writesData[h] = (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0;
        if (access & (GENERIC_WRITE | FILE_APPEND_DATA)) {
            CFileOp op{ CFileOp::OP_CREATE, path };
            op.dwDisposition = disposition;
            // The low 16 bits keep attributes such as FILE_ATTRIBUTE_NORMAL (0x80) and drop the
            // FILE_FLAG_ bits above them: 0x80000080, a normal file with FILE_FLAG_WRITE_THROUGH,
            // is recorded as 0x80.
            op.dwAttributes = flags & 0xFFFF;
            g_pTrace->ops.push_back(op);
        }
    }
    ::SetLastError(dwError);
}

HANDLE WINAPI TracedCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                                DWORD flags, HANDLE hTemplate)
{
    CSingleLock lock(g_pTrace->lock);
    const HANDLE h = Original<decltype(&TracedCreateFileA)>(HOOK_CREATE_FILE)(path, access, share, sa, disposition,
                                                                             flags, hTemplate);
    RecordCreate(h, path, access, disposition, flags);
    return h;
}

// Converts to the ANSI code page, so that wide names compare with those of the A functions. With
// nChars at -1 the text must be terminated; otherwise exactly nChars characters are read.
std::string Narrow(LPCWSTR pszWide, int nChars = -1)
{
    const int n = ::WideCharToMultiByte(CP_ACP, 0, pszWide, nChars, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, pszWide, nChars, &text[0], n, nullptr, nullptr);
    // With -1 the measured length includes the terminator: "ab" gives n = 3, and the last of the
    // three is removed. An explicit length adds none.
    if (nChars < 0)
        text.pop_back();  // the terminator
    return text;
}

// The C runtime's fopen, for the files that the updater writes through it.
HANDLE WINAPI TracedCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                                DWORD flags, HANDLE hTemplate)
{
    CSingleLock lock(g_pTrace->lock);
    const HANDLE h = Original<decltype(&TracedCreateFileW)>(HOOK_CREATE_FILE_W)(path, access, share, sa, disposition,
                                                                               flags, hTemplate);
    const DWORD dwError = ::GetLastError();
    // The conversion may change the last error, so the create's own error is put back before
    // RecordCreate, which saves it again for itself.
    const std::string narrow = h != INVALID_HANDLE_VALUE ? Narrow(path) : std::string();
    ::SetLastError(dwError);
    RecordCreate(h, narrow, access, disposition, flags);
    return h;
}

BOOL WINAPI TracedDeleteFileW(LPCWSTR path)
{
    return Traced({ CFileOp::OP_DELETE, Narrow(path) },
                  [&] { return Original<decltype(&TracedDeleteFileW)>(HOOK_DELETE_W)(path); });
}

// A rename through the handle (FileRenameInfo); the name is a Win32 path.
BOOL WINAPI TracedSetFileInformationByHandle(HANDLE h, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID pInfo, DWORD nSize)
{
    CSingleLock lock(g_pTrace->lock);
    const BOOL ok = Original<decltype(&TracedSetFileInformationByHandle)>(HOOK_SET_INFO)(h, infoClass, pInfo, nSize);
    const DWORD dwError = ::GetLastError();
    if (ok && infoClass == FileRenameInfo) {
        const auto* pRename = static_cast<const FILE_RENAME_INFO*>(pInfo);
        const std::string from = PathOf(h);
        // FileNameLength counts bytes, so 20 bytes are 10 characters.
        const std::string to = Narrow(pRename->FileName, static_cast<int>(pRename->FileNameLength / sizeof(WCHAR)));
        CFileOp op{ CFileOp::OP_MOVE, from.empty() ? "?" : from, to };
        op.bReplace = pRename->ReplaceIfExists != FALSE;
        g_pTrace->ops.push_back(op);
        // Later calls through this handle concern the file under its new name.
        g_pTrace->paths[h] = to;
    }
    ::SetLastError(dwError);
    return ok;
}

BOOL WINAPI TracedWriteFile(HANDLE h, LPCVOID buffer, DWORD n, LPDWORD pWritten, LPOVERLAPPED overlapped)
{
    CSingleLock lock(g_pTrace->lock);
    const std::string path = PathOf(h);
    CFileOp op{ CFileOp::OP_WRITE, path, "", std::string(static_cast<const char*>(buffer), n) };
    // Taken before the write, which moves the pointer: 9 bytes written to a new file belong at
    // offset 0, while afterwards the pointer stands at 9.
    op.nOffset = path.empty() ? 0 : Position(h);
    const BOOL ok = Original<decltype(&TracedWriteFile)>(HOOK_WRITE_FILE)(h, buffer, n, pWritten, overlapped);
    const DWORD dwError = ::GetLastError();
    if (ok && !path.empty()) {
        g_pTrace->ops.push_back(op);
        // Only successful writes are gathered, in order, for TracedFlushFileBuffers to search.
        if (IsJournalPath(path))
            g_pTrace->journal.append(static_cast<const char*>(buffer), n);
    }
    ::SetLastError(dwError);
    return ok;
}

BOOL WINAPI TracedFlushFileBuffers(HANDLE h)
{
    CSingleLock lock(g_pTrace->lock);
    const std::string path = PathOf(h);
    // The search covers everything gathered so far, so a mark split over two writes is found too,
    // and once it is there each later flush of the journal fails as well. The real flush is not
    // made.
    if (g_pTrace->bFailMarkFlush && IsJournalPath(path) && g_pTrace->journal.find(" C 0 \n") != std::string::npos) {
        ::SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }
    const BOOL ok = Original<decltype(&TracedFlushFileBuffers)>(HOOK_FLUSH)(h);
    const DWORD dwError = ::GetLastError();
    if (ok && !path.empty())
        g_pTrace->ops.push_back({ CFileOp::OP_FLUSH, path });
    ::SetLastError(dwError);
    return ok;
}

BOOL WINAPI TracedSetEndOfFile(HANDLE h)
{
    CSingleLock lock(g_pTrace->lock);
    if (g_pTrace->bFailTruncate) {
        ::SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }
    CFileOp op{ CFileOp::OP_TRUNCATE, PathOf(h) };
    // SetEndOfFile cuts or extends the file at its pointer, so the pointer is the new length.
    op.nOffset = Position(h);
    const BOOL ok = Original<decltype(&TracedSetEndOfFile)>(HOOK_SET_END)(h);
    const DWORD dwError = ::GetLastError();
    if (ok && !op.path.empty())
        g_pTrace->ops.push_back(op);
    ::SetLastError(dwError);
    return ok;
}

BOOL WINAPI TracedMoveFileA(LPCSTR from, LPCSTR to)
{
    return Traced({ CFileOp::OP_MOVE, from, to }, [&] { return Original<decltype(&TracedMoveFileA)>(HOOK_MOVE)(from, to); });
}

BOOL WINAPI TracedMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
    // MoveFileExA accepts a null target, for a delete at the next restart, but a std::string
    // cannot be built from null.
    CFileOp op{ CFileOp::OP_MOVE, from, to ? to : "" };
    op.bReplace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    return Traced(op, [&] { return Original<decltype(&TracedMoveFileExA)>(HOOK_MOVE_EX)(from, to, flags); });
}

BOOL WINAPI TracedDeleteFileA(LPCSTR path)
{
    return Traced({ CFileOp::OP_DELETE, path }, [&] { return Original<decltype(&TracedDeleteFileA)>(HOOK_DELETE)(path); });
}

BOOL WINAPI TracedCreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES sa)
{
    return Traced({ CFileOp::OP_MKDIR, path }, [&] { return Original<decltype(&TracedCreateDirectoryA)>(HOOK_MKDIR)(path, sa); });
}

BOOL WINAPI TracedRemoveDirectoryA(LPCSTR path)
{
    return Traced({ CFileOp::OP_RMDIR, path }, [&] { return Original<decltype(&TracedRemoveDirectoryA)>(HOOK_RMDIR)(path); });
}

BOOL WINAPI TracedSetFileAttributesA(LPCSTR path, DWORD dwAttributes)
{
    CFileOp op{ CFileOp::OP_SETATTR, path };
    op.dwAttributes = dwAttributes;
    return Traced(op, [&] { return Original<decltype(&TracedSetFileAttributesA)>(HOOK_SET_ATTRIBUTES)(path, dwAttributes); });
}

ULONGLONG Ticks(const FILETIME& ft)
{
    // The cast comes before the shift, as a 32-bit value cannot be shifted by 32. High 1 and low 2
    // give 4294967298.
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

BOOL WINAPI TracedSetFileTime(HANDLE h, const FILETIME* pCreation, const FILETIME* pAccess, const FILETIME* pWrite)
{
    CSingleLock lock(g_pTrace->lock);
    const BOOL ok = Original<decltype(&TracedSetFileTime)>(HOOK_SET_TIME)(h, pCreation, pAccess, pWrite);
    const DWORD dwError = ::GetLastError();
    const std::string path = PathOf(h);
    // A null pWrite leaves the write time as it was, so there is nothing to record.
    if (ok && pWrite && !path.empty()) {
        CFileOp op{ CFileOp::OP_SETTIME, path };
        op.nWriteTime = Ticks(*pWrite);
        g_pTrace->ops.push_back(op);
    }
    ::SetLastError(dwError);
    return ok;
}

// The native call that names a file through its handle: a hard link (class
// 11) or a rename (class 10). The name is "\\??\\" and the Win32 path.
using NtSetInformationFileFn = LONG(WINAPI*)(HANDLE, void*, void*, ULONG, int);
// Filled by TracedGetProcAddress before it hands out TracedNtSetInformationFile, so it is set by
// the time that function can be called.
NtSetInformationFileFn g_pNtSetInformationFile = nullptr;

LONG WINAPI TracedNtSetInformationFile(HANDLE h, void* pIo, void* pInfo, ULONG nSize, int nClass)
{
    if (nClass != 10 && nClass != 11)
        return g_pNtSetInformationFile(h, pIo, pInfo, nSize, nClass);
    // BOOLEAN, HANDLE, ULONG name length in bytes, then the name.
    const BYTE* p = static_cast<const BYTE*>(pInfo);
    const ULONG nBytes = *reinterpret_cast<const ULONG*>(p + 2 * sizeof(void*));
    const std::wstring wide(reinterpret_cast<const WCHAR*>(p + 3 * sizeof(void*)), nBytes / sizeof(WCHAR));
    std::string name(wide.size(), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &name[0],
                          static_cast<int>(name.size()), nullptr, nullptr);
    name = name.substr(4);
    CSingleLock lock(g_pTrace->lock);
    // An NTSTATUS error has its top bit set and is negative as a LONG, which is why success is
    // tested below as status >= 0.
    const LONG STATUS_ACCESS_DENIED = static_cast<LONG>(0xC0000022);
    const LONG STATUS_NOT_SUPPORTED = static_cast<LONG>(0xC00000BB);
    const bool bReplace = *p != 0;
    if (nClass == 11) {
        // Counts attempts, refused ones included. With FIRST_LINK_REFUSED the first gets n = 1 and
        // is refused, and the second gets n = 2 and goes through.
        const int n = ++g_pTrace->nLinks;
        if (g_pTrace->linkFault == CTrace::NO_LINKS)
            return STATUS_NOT_SUPPORTED;
        if (g_pTrace->linkFault == CTrace::FIRST_LINK_REFUSED && n == 1)
            return STATUS_ACCESS_DENIED;
    } else if (bReplace && g_pTrace->linkFault == CTrace::REPLACING_RENAME_REFUSED &&
               ++g_pTrace->nReplacingRenames == 1) {
        return STATUS_ACCESS_DENIED;
    }
    const LONG status = g_pNtSetInformationFile(h, pIo, pInfo, nSize, nClass);
    if (status >= 0) {
        const std::string from = PathOf(h);
        CFileOp op{ nClass == 11 ? CFileOp::OP_LINK : CFileOp::OP_MOVE, from.empty() ? "?" : from, name };
        op.bReplace = bReplace;
        g_pTrace->ops.push_back(op);
        // A hard link only adds a name, so the handle keeps the path it had.
        if (nClass == 10)
            g_pTrace->paths[h] = name;  // the handle's file has its new name
    }
    return status;
}

FARPROC WINAPI TracedGetProcAddress(HMODULE hModule, LPCSTR pszName)
{
    const FARPROC p = Original<decltype(&TracedGetProcAddress)>(HOOK_GET_PROC)(hModule, pszName);
    // A name whose high word is zero is an ordinal, not a string, and must not be read as one. The
    // native function is fetched at run time rather than imported, so it is replaced here in the
    // answer instead of in an import table.
    if (p && HIWORD(reinterpret_cast<ULONG_PTR>(pszName)) != 0 && std::string(pszName) == "NtSetInformationFile") {
        g_pNtSetInformationFile = reinterpret_cast<NtSetInformationFileFn>(reinterpret_cast<void*>(p));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&TracedNtSetInformationFile));
    }
    return p;
}

BOOL WINAPI TracedCloseHandle(HANDLE h)
{
    CSingleLock lock(g_pTrace->lock);
    const auto it = g_pTrace->writesData.find(h);
    if (it != g_pTrace->writesData.end() && it->second) {
        // The time that its writes gave the file, unless it was set since.
        const std::string path = PathOf(h);
        WIN32_FILE_ATTRIBUTE_DATA data;
        // Asked by name while the handle is still open, which relies on renames having updated the
        // path. If no file has that name any more, no time is recorded.
        if (!path.empty() && ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
            CFileOp op{ CFileOp::OP_SETTIME, path };
            op.nWriteTime = Ticks(data.ftLastWriteTime);
            g_pTrace->ops.push_back(op);
        }
    }
    if (it != g_pTrace->writesData.end())
        g_pTrace->writesData.erase(it);
    // Both entries go before the real close and under the lock, because Windows may give the same
    // handle value to the next object opened, which must not inherit this path.
    g_pTrace->paths.erase(h);
    return Original<decltype(&TracedCloseHandle)>(HOOK_CLOSE)(h);
}

}  // namespace

CTraceScope::CTraceScope(CTrace& trace)
{
    // Comes before the first patch, since a replacement may be called as soon as its patch is in
    // place.
    g_pTrace = &trace;
    struct CHook {
        Hook n;
        const char* pszName;
        void* pFn;
    };
    const CHook hooks[] = {
        { HOOK_CREATE_FILE, "CreateFileA", reinterpret_cast<void*>(&TracedCreateFileA) },
        { HOOK_WRITE_FILE, "WriteFile", reinterpret_cast<void*>(&TracedWriteFile) },
        { HOOK_FLUSH, "FlushFileBuffers", reinterpret_cast<void*>(&TracedFlushFileBuffers) },
        { HOOK_MOVE, "MoveFileA", reinterpret_cast<void*>(&TracedMoveFileA) },
        { HOOK_MOVE_EX, "MoveFileExA", reinterpret_cast<void*>(&TracedMoveFileExA) },
        { HOOK_DELETE, "DeleteFileA", reinterpret_cast<void*>(&TracedDeleteFileA) },
        { HOOK_CLOSE, "CloseHandle", reinterpret_cast<void*>(&TracedCloseHandle) },
        { HOOK_SET_END, "SetEndOfFile", reinterpret_cast<void*>(&TracedSetEndOfFile) },
        { HOOK_GET_PROC, "GetProcAddress", reinterpret_cast<void*>(&TracedGetProcAddress) },
        { HOOK_MKDIR, "CreateDirectoryA", reinterpret_cast<void*>(&TracedCreateDirectoryA) },
        { HOOK_RMDIR, "RemoveDirectoryA", reinterpret_cast<void*>(&TracedRemoveDirectoryA) },
        { HOOK_SET_ATTRIBUTES, "SetFileAttributesA", reinterpret_cast<void*>(&TracedSetFileAttributesA) },
        { HOOK_SET_TIME, "SetFileTime", reinterpret_cast<void*>(&TracedSetFileTime) },
        { HOOK_SET_INFO, "SetFileInformationByHandle", reinterpret_cast<void*>(&TracedSetFileInformationByHandle) },
    };
    for (const auto& hook : hooks) {
        m_patches.push_back(new CImportPatch("kernel32.dll", hook.pszName, hook.pFn));
        g_originals[hook.n] = m_patches.back()->Original();
    }
    // The files written through the C runtime (fopen, fwrite, fclose, remove).
    const CHook runtimeHooks[] = {
        { HOOK_CREATE_FILE_W, "CreateFileW", reinterpret_cast<void*>(&TracedCreateFileW) },
        { HOOK_CREATE_FILE, "CreateFileA", reinterpret_cast<void*>(&TracedCreateFileA) },
        { HOOK_WRITE_FILE, "WriteFile", reinterpret_cast<void*>(&TracedWriteFile) },
        { HOOK_FLUSH, "FlushFileBuffers", reinterpret_cast<void*>(&TracedFlushFileBuffers) },
        { HOOK_CLOSE, "CloseHandle", reinterpret_cast<void*>(&TracedCloseHandle) },
        { HOOK_DELETE_W, "DeleteFileW", reinterpret_cast<void*>(&TracedDeleteFileW) },
        { HOOK_DELETE, "DeleteFileA", reinterpret_cast<void*>(&TracedDeleteFileA) },
    };
    // GetModuleHandleA finds the runtime only if it is already loaded. If it is not, these patches
    // are left out, and the CreateFileW and DeleteFileW slots are not needed, as only the
    // runtime's imports lead to those replacements.
    if (const HMODULE hRuntime = ::GetModuleHandleA("msvcrt.dll")) {
        for (const auto& hook : runtimeHooks) {
            m_patches.push_back(new CImportPatch("kernel32.dll", hook.pszName, hook.pFn, hRuntime));
            g_originals[hook.n] = m_patches.back()->Original();  // the same function as above
        }
    }
}

CTraceScope::~CTraceScope()
{
    // The patches belong to the scope. They go before g_pTrace is cleared, because a replacement
    // still in place would dereference null.
    for (CImportPatch* p : m_patches)
        delete p;
    g_pTrace = nullptr;
}
