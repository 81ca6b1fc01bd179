// One item's data as the inflating thread sent it through the pipe, from
// the item's first piece (taken already) to its last.
#pragma once

#include <windows.h>

#include "zip/InflatedItemPipe.h"
#include "zip/ZipItemSource.h"

class CPipedItemSource : public IZipItemSource {
public:
    // first: the item's first piece, taken over.
    CPipedItemSource(CInflatedPiece&& first, CInflatedItemPipe& pipe);

    const ZipItemInfo& Item() const { return m_first.info; }
    ZipResult RecordResult() const { return m_first.recordResult; }
    // What the installed file at pszPath was found to hold, when it is the
    // one the inflating thread compared with the item.
    ZipVerdict VerdictFor(LPCSTR pszPath) const;

    ZipPass Next(const BYTE*& pData) override;
    bool Close() override;
    // Takes what is left of the item from the pipe; false when it does not come.
    bool SkipRest();

private:
    CInflatedPiece m_first;  // its record; its bytes move to m_current
    CInflatedPiece m_current;
    bool m_bServed = false;  // m_current's bytes have been handed out
    CInflatedItemPipe& m_pipe;
};
