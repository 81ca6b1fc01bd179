/*
 * Serves items straight from the reader or, with the inflating thread on, from that thread's pipe.
 * NextRecord keeps an item's first piece in m_first and Extract moves it on, so each Extract must
 * follow the NextRecord of its own item.
 */
#include "install/ItemWalk.h"

#include "install/InflatingThread.h"

CItemWalk::CItemWalk(ZipArchiveReader& reader, LONG nCount, const std::string& installDirectory) : m_reader(reader)
{
    if (IsInflatingThreadOn()) {
        // The path the extraction gives the item, for the file to compare it with.
        m_pInflater.reset(new CItemInflater(reader, nCount, [&installDirectory](const ZipItemInfo& info) {
            return installDirectory + "\\" + info.name;
        }));
    }
}

bool CItemWalk::NextRecord(LONG i, ZipItemInfo& info)
{
    if (!m_pInflater)
        return m_reader.GetItem(i, &info) == ZIPRES_OK;
    // The pipe must be in step: a first piece of another item counts as a failed read.
    if (!m_pInflater->Pipe().Take(m_first) || !m_first.bFirst || m_first.index != i ||
        m_first.recordResult != ZIPRES_OK)
        return false;
    info = m_first.info;
    return true;
}

ZipResult CItemWalk::Extract(LONG i, LPCSTR targetPath)
{
    if (!m_pInflater)
        return m_reader.ExtractItem(i, targetPath);
    return m_reader.ExtractInflatedItem(std::move(m_first), targetPath, m_pInflater->Pipe());
}
