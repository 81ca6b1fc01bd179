// The items of an archive, inflated on one thread and written on another:
// a queue of pieces, in item order, that holds a bounded number of bytes.
// The inflating thread waits while it is full, the writing thread while it
// is empty; either side can end it.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "zip/ZipItemData.h"
#include "zip/ZipItemInfo.h"
#include "zip/ZipResult.h"

// What an installed file was found to hold, compared with its item.
enum ZipVerdict {
    ZIPVERDICT_NONE,     // not compared
    ZIPVERDICT_DIFFERS,  // it differs, or could not be read: the item's data follows
    ZIPVERDICT_HOLDS,    // exactly the item's bytes, its CRC-32 held: no data follows
};

// One piece of one item. An item's first piece carries its record; its
// last piece (maybe the first too) ends its data. Directories, and records
// that cannot be read, have no data: their first piece is their last.
struct CInflatedPiece {
    LONG index = -1;
    bool bFirst = false;
    // First piece only.
    ZipItemInfo info = {};
    ZipResult recordResult = ZIPRES_OK;
    ZipVerdict verdict = ZIPVERDICT_NONE;
    std::string compared;  // the installed file compared, with a verdict
    // Any piece: the next bytes of the item's data.
    std::vector<BYTE> bytes;
    // Last piece only: how the data ended. ZIPPASS_DATA with bCheckHeld:
    // all of it, and the item's CRC-32 held.
    bool bLast = false;
    ZipPassStatus endStatus = ZIPPASS_DATA;
    bool bCheckHeld = false;
};

class CInflatedItemPipe {
public:
    explicit CInflatedItemPipe(size_t nByteLimit);
    ~CInflatedItemPipe();
    CInflatedItemPipe(const CInflatedItemPipe&) = delete;
    CInflatedItemPipe& operator=(const CInflatedItemPipe&) = delete;

    // Queues piece, waiting while the pipe holds its limit (a piece is always
    // taken into an empty pipe). False, with nothing queued, once the
    // pipe is cancelled.
    bool Put(CInflatedPiece&& piece);
    // No more pieces come.
    void Close();
    // Takes the next piece, waiting for it. False when none comes: the pipe
    // is closed and empty, or cancelled.
    bool Take(CInflatedPiece& piece);
    // Ends the pipe for both sides: waiting calls return, pieces are dropped.
    void Cancel();

private:
    static size_t CostOf(const CInflatedPiece& piece);
    // Waits for a change, the lock held, counted in nWaiting meanwhile.
    void Wait(unsigned& nWaiting);

    const size_t m_nByteLimit;
    CRITICAL_SECTION m_lock;
    CONDITION_VARIABLE m_changed;
    std::deque<CInflatedPiece> m_pieces;
    size_t m_nBytes = 0;
    bool m_bClosed = false;
    bool m_bCancelled = false;
    unsigned m_nTakersWaiting = 0;
    unsigned m_nPuttersWaiting = 0;
};
