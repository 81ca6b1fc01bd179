#include "zip/ItemInflater.h"

#include <process.h>

#include <memory>
#include <new>

#include "zip/InstalledFileComparison.h"
#include "zip/ZipArchiveReader.h"

CItemInflater::CItemInflater(ZipArchiveReader& reader, LONG nCount,
                             std::function<std::string(const ZipItemInfo&)> targetPathOf)
    : m_reader(reader), m_nCount(nCount), m_targetPathOf(std::move(targetPathOf))
{
    const uintptr_t h = ::_beginthreadex(nullptr, /*stack_size=*/256 * 1024, &ThreadMain, this, 0, nullptr);
    m_hThread.Attach(reinterpret_cast<HANDLE>(h));
}

CItemInflater::~CItemInflater()
{
    m_pipe.Cancel();
    if (m_hThread.IsValid())
        ::WaitForSingleObject(m_hThread.Get(), INFINITE);
}

unsigned __stdcall CItemInflater::ThreadMain(void* pParam)
{
    CItemInflater* pThis = static_cast<CItemInflater*>(pParam);
    try {
        pThis->Walk();
    } catch (const std::bad_alloc&) {
        // What was sent stands; the item after it never comes, and the
        // writing side fails there.
    }
    pThis->m_pipe.Close();
    return 0;
}

void CItemInflater::Walk()
{
    for (LONG i = 0; i < m_nCount; ++i) {
        CInflatedPiece first;
        first.index = i;
        first.bFirst = true;
        first.recordResult = m_reader.GetItem(i, &first.info);
        // A record that cannot be read ends the walk, as it ends the writing.
        if (first.recordResult != ZIPRES_OK || (first.info.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            first.bLast = true;
            first.bCheckHeld = true;
            const bool bRecordRead = first.recordResult == ZIPRES_OK;
            if (!m_pipe.Put(std::move(first)) || !bRecordRead)
                return;
            continue;
        }
        if (!InflateItem(std::move(first)))
            return;
    }
}

bool CItemInflater::InflateItem(CInflatedPiece&& first)
{
    const LONG index = first.index;
    const ULONGLONG nSize = first.info.uncompressedSize;
    first.compared = m_reader.ComparedFileFor(m_targetPathOf(first.info).c_str());
    CInstalledFileComparison comparison;
    bool bComparing = false;
    if (!first.compared.empty()) {
        bComparing = comparison.Open(first.compared.c_str(), nSize);
        first.verdict = bComparing ? ZIPVERDICT_HOLDS : ZIPVERDICT_DIFFERS;
    }
    std::unique_ptr<CZipItemData> data = m_reader.OpenItemData(index);
    std::unique_ptr<BYTE[]> buffer(new BYTE[PIECE_BYTES]);
    CInflatedPiece piece = std::move(first);
    // The matching bytes were too many to hold: the item is inflated again
    // from its start should the file differ after all.
    bool bDropped = false;
    // A file that differs mostly does so near its start (a header, a
    // version): the first pass of a comparison inflates little.
    DWORD nPass = bComparing ? ZIP_FIRST_COMPARE_SIZE : PIECE_BYTES;
    for (;;) {
        const ZipPass pass = data ? data->Read(buffer.get(), nPass) : ZipPass{ ZIPPASS_FAILED, 0, false };
        nPass = PIECE_BYTES;
        if (pass.status != ZIPPASS_DATA || (pass.nBytes == 0 && !pass.bEnd)) {
            // The item cannot be extracted: its bytes are of no use.
            comparison.Close();
            piece.bytes.clear();
            piece.verdict = piece.verdict == ZIPVERDICT_NONE ? ZIPVERDICT_NONE : ZIPVERDICT_DIFFERS;
            piece.bLast = true;
            piece.endStatus = pass.status == ZIPPASS_DATA ? ZIPPASS_FAILED : pass.status;
            return m_pipe.Put(std::move(piece));
        }
        bool bSend = true;
        if (bComparing) {
            if (comparison.Matches(buffer.get(), pass.nBytes) && (!pass.bEnd || comparison.AllMatched())) {
                bSend = false;
                if (!bDropped && piece.bytes.size() + pass.nBytes <= HELD_BYTES) {
                    piece.bytes.insert(piece.bytes.end(), buffer.get(), buffer.get() + pass.nBytes);
                } else {
                    std::vector<BYTE>().swap(piece.bytes);
                    bDropped = true;
                }
                if (!pass.bEnd)
                    continue;
                comparison.Close();
                if (data->Close()) {
                    // Exactly the item's bytes: none of them are needed.
                    std::vector<BYTE>().swap(piece.bytes);
                    piece.bLast = true;
                    piece.bCheckHeld = true;
                    return m_pipe.Put(std::move(piece));
                }
            }
            // It differs (or the item's check failed): the item's bytes are
            // written after all. The file is let go before they are sent:
            // its backup name is made through a handle that may delete it.
            comparison.Close();
            bComparing = false;
            piece.verdict = ZIPVERDICT_DIFFERS;
            if (bDropped) {
                // Not all of the bytes before this pass are held: from the
                // item's start again.
                data.reset();
                data = m_reader.OpenItemData(index);
                std::vector<BYTE>().swap(piece.bytes);
                continue;
            }
            if (!bSend) {
                // All of the item's bytes are held, and its CRC-32 did not
                // hold: they are sent as they are, and the item fails.
                piece.bLast = true;
                piece.bCheckHeld = false;
                return m_pipe.Put(std::move(piece));
            }
            // This pass's bytes follow those held.
        }
        if (bSend)
            piece.bytes.insert(piece.bytes.end(), buffer.get(), buffer.get() + pass.nBytes);
        if (pass.bEnd) {
            piece.bLast = true;
            piece.bCheckHeld = data->Close();
            return m_pipe.Put(std::move(piece));
        }
        if (piece.bytes.size() >= PIECE_BYTES) {
            if (!m_pipe.Put(std::move(piece)))
                return false;
            piece = CInflatedPiece();
            piece.index = index;
        }
    }
}
