// Every kernel32 call of an extraction run that writes, flushes, truncates,
// names or removes a file or directory, or sets its attributes or its write
// time, recorded from every thread through the import tables of the program
// and of the C runtime (the files written with fopen), in the order the
// calls took effect. A rename through a handle (SetFileInformationByHandle,
// or the native call) is a move. The write time that a file has when a
// handle that wrote it is closed is recorded too, as if set then. The calls
// are made one at a time while the trace runs (they take its lock), so the
// order is the order the file system saw.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/CCriticalSection.h"

class CImportPatch;

struct CFileOp {
    enum Kind {
        OP_CREATE,    // a file opened for writing: made, or truncated, or opened as it is
        OP_WRITE,     // data at offset
        OP_FLUSH,
        OP_TRUNCATE,  // to offset
        OP_MOVE,      // a file or directory to target (bReplace: over a file there)
        OP_DELETE,
        OP_LINK,      // a second name, target
        OP_MKDIR,
        OP_RMDIR,
        OP_SETATTR,   // to dwAttributes
        OP_SETTIME,   // the write time to nWriteTime (FILETIME, UTC)
    } kind;
    CFileOp(Kind k, std::string p, std::string t = std::string(), std::string d = std::string())
        : kind(k), path(std::move(p)), target(std::move(t)), data(std::move(d))
    {
    }
    std::string path;    // the file (for WRITE, FLUSH, TRUNCATE: the handle's file)
    std::string target;  // MOVE: where to; LINK: the new name
    std::string data;    // WRITE
    ULONGLONG nOffset = 0;  // WRITE, TRUNCATE
    DWORD dwDisposition = 0;  // CREATE
    DWORD dwAttributes = 0;   // CREATE, SETATTR
    ULONGLONG nWriteTime = 0;  // SETTIME
    bool bReplace = false;    // MOVE
};

struct CTrace {
    CCriticalSection lock;
    std::map<HANDLE, std::string> paths;
    std::map<HANDLE, bool> writesData;  // by handle in paths: opened for writing data
    std::vector<CFileOp> ops;
    // Faults: the journal's flush once it holds the completion mark, and
    // every SetEndOfFile, fail as on a failing disk.
    bool bFailMarkFlush = false;
    bool bFailTruncate = false;
    // Faults of the names given through handles: every hard link refused (a
    // volume without them), only the first, or the first replacing rename.
    enum LinkFault { LINKS_WORK, NO_LINKS, FIRST_LINK_REFUSED, REPLACING_RENAME_REFUSED } linkFault = LINKS_WORK;
    int nLinks = 0;
    int nReplacingRenames = 0;
    std::string journal;  // all that was written to the journal
};

// The trace is taken while an object lives (one at a time).
class CTraceScope {
public:
    explicit CTraceScope(CTrace& trace);
    ~CTraceScope();
    CTraceScope(const CTraceScope&) = delete;
    CTraceScope& operator=(const CTraceScope&) = delete;

private:
    std::vector<CImportPatch*> m_patches;
};
