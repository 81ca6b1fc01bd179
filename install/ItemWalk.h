// The items of the package in index order, for the extraction: each one's
// record, then its extraction. The items are inflated (and compared with the
// installed files that they may leave as they are) on a thread of their
// own, ahead of the one that writes them; or on that one, when the
// inflating thread is switched off.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "zip/ItemInflater.h"
#include "zip/ZipArchiveReader.h"

class CItemWalk {
public:
    // Items go below installDirectory, which outlives the walk.
    CItemWalk(ZipArchiveReader& reader, LONG nCount, const std::string& installDirectory);
    // False when the inflating thread could not start.
    bool IsReady() const { return !m_pInflater || m_pInflater->IsRunning(); }
    // The record of item i, the next one; false when it cannot be read.
    bool NextRecord(LONG i, ZipItemInfo& info);
    // Extracts item i, whose record came last, to targetPath.
    ZipResult Extract(LONG i, LPCSTR targetPath);

private:
    ZipArchiveReader& m_reader;
    std::unique_ptr<CItemInflater> m_pInflater;
    CInflatedPiece m_first;  // item i's first piece, from the inflating thread
};
