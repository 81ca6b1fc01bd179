// Walks the items of an open archive on a thread of its own, in index order,
// and inflates each into a pipe, while the caller's thread writes the items
// that came before: a second core takes the inflating. A file
// that the item may leave as it is (ComparedFileFor) is compared with the
// item first, on that thread too; when it holds exactly the item's bytes,
// they are not sent.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "framework/CKernelHandle.h"
#include "zip/InflatedItemPipe.h"

class ZipArchiveReader;

class CItemInflater {
public:
    // The pipe's bytes at most, and the largest piece.
    static constexpr size_t PIPE_BYTES = 1024 * 1024;
    static constexpr DWORD PIECE_BYTES = 64 * 1024;
    // An installed file's bytes that match the item so far are held up to
    // this, to be sent should it differ later; beyond it the item is
    // inflated again from its start then.
    static constexpr size_t HELD_BYTES = 1024 * 1024;

    // Starts with item 0 of reader, which nothing else reads until this is
    // destroyed. targetPathOf: the path ExtractInflatedItem is to be given
    // for the item.
    CItemInflater(ZipArchiveReader& reader, LONG nCount, std::function<std::string(const ZipItemInfo&)> targetPathOf);
    // Ends the pipe and waits for the thread.
    ~CItemInflater();
    CItemInflater(const CItemInflater&) = delete;
    CItemInflater& operator=(const CItemInflater&) = delete;

    // False when the thread could not start.
    bool IsRunning() const { return m_hThread.IsValid(); }
    CInflatedItemPipe& Pipe() { return m_pipe; }

private:
    static unsigned __stdcall ThreadMain(void* pParam);
    void Walk();
    // False when the pipe has ended.
    bool InflateItem(CInflatedPiece&& first);

    ZipArchiveReader& m_reader;
    const LONG m_nCount;
    const std::function<std::string(const ZipItemInfo&)> m_targetPathOf;
    CInflatedItemPipe m_pipe{ PIPE_BYTES };
    CKernelHandle m_hThread;
};
