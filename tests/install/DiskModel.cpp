/*
 * Replays a trace of file calls on an in-memory picture of a directory tree and gives the trees a
 * power cut could leave at that moment. The constructor reads the starting tree from disk, and
 * Apply then takes the calls one by one: names change at once, while written bytes stay open as
 * pieces until a flush. Names are kept apart from nodes: a name holds an index into m_nodes, which
 * only grows, so a rename carries the unflushed data along and two linked names share it. A choice
 * says for each piece what became of it; Content turns node and choice into bytes, which Names
 * renders as comparable text and LayOut writes as real files. A choice fits only the state it was
 * made for, since Apply may change the number and order of the pieces.
 */
#include "install/DiskModel.h"

#include <algorithm>
#include <cstdint>

#include "install/UpgradeJournalFormat.h"
#include "zip/ZipTestSupport.h"

namespace {

// The unit in which a disk writes a file's data back.
const size_t PAGE_SIZE = 4096;

// Other bits are masked off wherever attributes enter the model, so they cannot make two trees
// differ: read-only with archive, 0x21, is kept as 1.
const DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The key under which names are looked up, as Windows ignores case in them. The upper-casing is
// done in place and keeps the length, so an offset found in a folded path also holds in the
// spelled one.
std::string Fold(std::string path)
{
    if (!path.empty())
        ::CharUpperBuffA(&path[0], static_cast<DWORD>(path.size()));
    return path;
}

bool HasPrefix(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string DirectoryEntry(const std::string& spelled)
{
    return spelled + "\\";
}

// An unknown time becomes "?", which matches no real time: content "abc" with attributes 0x21
// gives "attrs=1 time=? abc".
std::string FileEntry(DWORD dwAttributes, bool bTimeKnown, ULONGLONG nWriteTime, const std::string& content)
{
    return "attrs=" + std::to_string(dwAttributes & KEPT_ATTRIBUTES) + " time=" +
           (bTimeKnown ? std::to_string(nWriteTime) : std::string("?")) + " " + content;
}

ULONGLONG Ticks(const FILETIME& ft)
{
    // Widened before the shift, as a 32-bit value cannot be shifted by 32. High 1 and low 2 give
    // 4294967298.
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

bool SetWriteTime(const std::string& path, ULONGLONG nWriteTime)
{
    const HANDLE h = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(nWriteTime);
    ft.dwHighDateTime = static_cast<DWORD>(nWriteTime >> 32);
    const bool ok = ::SetFileTime(h, nullptr, nullptr, &ft) != FALSE;
    ::CloseHandle(h);
    return ok;
}

// CREATE_NEW makes a name that is already there a failure instead of an overwrite. Empty content
// needs no write, and a short write counts as failed.
bool WriteFileBytes(const std::string& path, const std::string& content)
{
    const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD nWritten = 0;
    const bool ok = content.empty() || (::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &nWritten,
                                                    nullptr) && nWritten == content.size());
    ::CloseHandle(h);
    return ok;
}

}  // namespace

CDiskModel::CDiskModel(const std::string& root) : m_root(root)
{
    Load("");
}

// Goes down depth first, with relative as the path below the root, "" for the root itself. A
// directory that cannot be listed adds nothing and reports nothing.
void CDiskModel::Load(const std::string& relative)
{
    WIN32_FIND_DATAA fd;
    const std::string base = relative.empty() ? m_root : m_root + "\\" + relative;
    const HANDLE h = ::FindFirstFileA((base + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string spelled = relative.empty() ? name : relative + "\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            m_dirs[Fold(spelled)] = spelled;
            Load(spelled);
        } else {
            const std::string content = ReadWholeFile(base + "\\" + name);
            // What is found on disk counts as flushed: data and flushed are equal and there are no
            // pieces, so no choice can change it.
            m_nodes.push_back({ content, content, {}, fd.dwFileAttributes & KEPT_ATTRIBUTES, false, true,
                                Ticks(fd.ftLastWriteTime) });
            m_files[Fold(spelled)] = { spelled, m_nodes.size() - 1 };
        }
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
}

bool CDiskModel::Relative(const std::string& path, std::string& spelled, std::string& folded) const
{
    std::string normal = path;
    std::replace(normal.begin(), normal.end(), '/', '\\');
    if (!HasPrefix(Fold(normal), Fold(m_root + "\\")))
        return false;
    spelled = NormalizeRelativePath(normal.c_str() + m_root.size() + 1);
    folded = Fold(spelled);
    return !spelled.empty();
}

void CDiskModel::Rename(const std::string& fromFolded, const std::string& toSpelled, const std::string& toFolded,
                        bool bReplace)
{
    const auto file = m_files.find(fromFolded);
    if (file != m_files.end()) {
        const size_t nNode = file->second.nNode;
        // Erased before the target is looked up, so that a change of case alone works: first.txt
        // and First.txt fold to one key, which must be free when the new spelling goes in.
        m_files.erase(file);
        if (bReplace || !m_files.count(toFolded))
            m_files[toFolded] = { toSpelled, nNode };
        return;
    }
    if (!m_dirs.count(fromFolded))
        return;
    // A directory: everything below it goes along.
    std::map<std::string, std::string> dirs;
    // Built into a new map because the keys themselves change. With DOCS renamed to OLD,
    // DOCS\A.TXT becomes OLD plus \A.TXT; the backslash in the prefix leaves DOCS2 where it is.
    for (const auto& d : m_dirs) {
        if (d.first == fromFolded)
            dirs[toFolded] = toSpelled;
        else if (HasPrefix(d.first, fromFolded + "\\"))
            dirs[toFolded + d.first.substr(fromFolded.size())] = toSpelled + d.second.substr(fromFolded.size());
        else
            dirs[d.first] = d.second;
    }
    m_dirs.swap(dirs);
    std::map<std::string, CName> files;
    for (const auto& f : m_files) {
        if (HasPrefix(f.first, fromFolded + "\\"))
            files[toFolded + f.first.substr(fromFolded.size())] = { toSpelled + f.second.spelled.substr(fromFolded.size()),
                                                                    f.second.nNode };
        else
            files[f.first] = f.second;
    }
    m_files.swap(files);
}

// Takes the calls in the order of the trace. A call whose path lies outside the root changes
// nothing.
void CDiskModel::Apply(const CFileOp& op)
{
    std::string spelled, folded;
    if (!Relative(op.path, spelled, folded))
        return;
    const auto file = m_files.find(folded);
    // This pointer would dangle once m_nodes grows; the only case that appends a node does so when
    // the pointer is null.
    CNode* pNode = file == m_files.end() ? nullptr : &m_nodes[file->second.nNode];
    switch (op.kind) {
    case CFileOp::OP_CREATE:
        if (!pNode) {
            const bool bJournal = folded == Fold(JOURNAL_FILE_NAME);
            m_nodes.push_back({ std::string(), std::string(), {}, op.dwAttributes & KEPT_ATTRIBUTES, bJournal, false, 0 });
            m_files[folded] = { spelled, m_nodes.size() - 1 };
        } else if (op.dwDisposition == CREATE_ALWAYS || op.dwDisposition == TRUNCATE_EXISTING) {
            // The flushed bytes go as well, so that losing later writes cannot bring the old
            // content back. Other dispositions leave an existing file as it is.
            pNode->data.clear();
            pNode->flushed.clear();
            pNode->pieces.clear();
            pNode->bTimeKnown = false;
            if (op.dwDisposition == CREATE_ALWAYS)
                pNode->dwAttributes = op.dwAttributes & KEPT_ATTRIBUTES;
        }
        break;
    case CFileOp::OP_WRITE:
        if (pNode) {
            // A write past the end makes the file longer from its end on.
            AddPieces(*pNode, std::min(pNode->data.size(), static_cast<size_t>(op.nOffset)),
                      static_cast<size_t>(op.nOffset + op.data.size()));
            // The file must be lengthened first, as replace throws on an offset past the end.
            // Writing 100 bytes at 6000 into a file of 5000 fills 5000-6000 with zeros, and the
            // piece added above runs from 5000 to 6100.
            if (pNode->data.size() < op.nOffset + op.data.size())
                pNode->data.resize(static_cast<size_t>(op.nOffset + op.data.size()), '\0');
            pNode->data.replace(static_cast<size_t>(op.nOffset), op.data.size(), op.data);
            pNode->bTimeKnown = false;
        }
        break;
    case CFileOp::OP_FLUSH:
        if (pNode) {
            // From here on every choice gives these bytes, until the next write. Only this file is
            // flushed, not others written before it.
            pNode->flushed = pNode->data;
            pNode->pieces.clear();
        }
        break;
    case CFileOp::OP_TRUNCATE:
        if (pNode) {
            const size_t nAt = static_cast<size_t>(op.nOffset);
            std::vector<CPiece> pieces;
            // Pieces are clipped to the new end, and dropped if nothing is left. Cut at 5000, a
            // piece 4096-8192 becomes 4096-5000 and one at 8192-9000 goes.
            for (CPiece piece : pNode->pieces) {
                piece.nEnd = std::min(piece.nEnd, nAt);
                if (piece.nStart < piece.nEnd)
                    pieces.push_back(piece);
            }
            pNode->pieces.swap(pieces);
            // Lengthening leaves its zeros unflushed too. This needs the old size, so it comes
            // before the resize.
            if (nAt > pNode->data.size())
                AddPieces(*pNode, pNode->data.size(), nAt);
            pNode->data.resize(nAt, '\0');
            if (pNode->flushed.size() > op.nOffset)
                pNode->flushed.resize(static_cast<size_t>(op.nOffset));
            pNode->bTimeKnown = false;
        }
        break;
    case CFileOp::OP_MOVE: {
        std::string toSpelled, toFolded;
        if (!Relative(op.target, toSpelled, toFolded)) {
            m_files.erase(folded);  // gone from the tree
            break;
        }
        Rename(folded, toSpelled, toFolded, op.bReplace);
        break;
    }
    case CFileOp::OP_LINK: {
        std::string toSpelled, toFolded;
        // Both names now hold the same node: a later write through one shows under the other, and
        // its pieces are counted once.
        if (file != m_files.end() && Relative(op.target, toSpelled, toFolded))
            m_files[toFolded] = { toSpelled, file->second.nNode };
        break;
    }
    case CFileOp::OP_DELETE:
        // Only the name goes. The node stays in m_nodes, so the indices of the others hold and a
        // second link keeps its content.
        m_files.erase(folded);
        break;
    case CFileOp::OP_MKDIR:
        m_dirs[folded] = spelled;
        break;
    case CFileOp::OP_RMDIR:
        m_dirs.erase(folded);
        break;
    case CFileOp::OP_SETATTR:
        if (pNode)
            pNode->dwAttributes = op.dwAttributes & KEPT_ATTRIBUTES;
        break;
    case CFileOp::OP_SETTIME:
        if (pNode) {
            // Known only until the next write, truncation or emptying, each of which makes the
            // time unknown again.
            pNode->bTimeKnown = true;
            pNode->nWriteTime = op.nWriteTime;
        }
        break;
    }
}

// Splits at page boundaries, as each page may reach the disk or not by itself: 4000-9000 gives
// 4000-4096, 4096-8192 and 8192-9000. An empty range adds nothing, and a page written twice gets
// two pieces.
void CDiskModel::AddPieces(CNode& node, size_t nStart, size_t nEnd)
{
    for (size_t nAt = nStart; nAt < nEnd;) {
        const size_t nPageEnd = std::min(nEnd, (nAt / PAGE_SIZE + 1) * PAGE_SIZE);
        node.pieces.push_back({ nAt, nPageEnd });
        nAt = nPageEnd;
    }
}

// Starts from the newest data and undoes each piece that was not kept, back to the flushed bytes
// or to zeros where there were none. pChoice must hold one entry for each piece of this node. Lost
// and zeros differ in size only: with 100 bytes flushed and 10000 written, losing the piece
// 4096-8192 cuts the file to 4096, even if the piece after it was kept, while zeros leave it at
// 10000.
std::string CDiskModel::Content(const CNode& node, const UnflushedPiece* pChoice)
{
    std::string content = node.data;
    size_t nSize = content.size();
    for (size_t i = 0; i < node.pieces.size(); ++i) {
        const CPiece& piece = node.pieces[i];
        if (pChoice[i] == PIECE_KEPT)
            continue;
        for (size_t nAt = piece.nStart; nAt < piece.nEnd && nAt < content.size(); ++nAt)
            content[nAt] = nAt < node.flushed.size() ? node.flushed[nAt] : '\0';
        // The file's size never reached past what it had at its last flush
        // and the start of this piece.
        if (pChoice[i] == PIECE_LOST)
            nSize = std::min(nSize, std::max(piece.nStart, node.flushed.size()));
    }
    // Shortened only at the end, so that the loop can use the offsets of the full data.
    content.resize(nSize);
    return content;
}

// Where each node's pieces begin in a choice, or SIZE_MAX for a node that no name reaches, whose
// data nobody could read back. Nodes with 2 pieces, no name and 3 pieces give 0, SIZE_MAX and 2.
std::vector<size_t> CDiskModel::FirstPieces() const
{
    std::vector<size_t> first(m_nodes.size(), SIZE_MAX);
    for (const auto& f : m_files)
        first[f.second.nNode] = 0;
    size_t nPieces = 0;
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        if (first[n] == SIZE_MAX)
            continue;
        first[n] = nPieces;
        nPieces += m_nodes[n].pieces.size();
    }
    return first;
}

// The length that a choice for the present state must have.
size_t CDiskModel::UnflushedPieces() const
{
    const std::vector<size_t> first = FirstPieces();
    size_t nPieces = 0;
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        if (first[n] != SIZE_MAX)
            nPieces += m_nodes[n].pieces.size();
    }
    return nPieces;
}

CUnflushedChoice CDiskModel::Choice(UnflushedData data) const
{
    CUnflushedChoice choice(UnflushedPieces(), PIECE_KEPT);
    const std::vector<size_t> first = FirstPieces();
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        if (first[n] == SIZE_MAX)
            continue;
        const bool bJournal = m_nodes[n].bJournal;
        // The two journal values come out as zeros here and are then replaced below, according to
        // whether the node was created as the journal.
        UnflushedPiece piece = data == UNFLUSHED_KEPT ? PIECE_KEPT : data == UNFLUSHED_LOST ? PIECE_LOST : PIECE_ZEROS;
        if (data == JOURNAL_ONLY_KEPT)
            piece = bJournal ? PIECE_KEPT : PIECE_ZEROS;
        else if (data == JOURNAL_ONLY_ZEROS)
            piece = bJournal ? PIECE_ZEROS : PIECE_KEPT;
        std::fill_n(choice.begin() + static_cast<ptrdiff_t>(first[n]), m_nodes[n].pieces.size(), piece);
    }
    return choice;
}

std::string CDiskModel::Describe(const CUnflushedChoice& choice) const
{
    const std::vector<size_t> first = FirstPieces();
    std::string text;
    for (const auto& f : m_files) {
        const CNode& node = m_nodes[f.second.nNode];
        if (first[f.second.nNode] == SIZE_MAX)
            continue;
        for (size_t i = 0; i < node.pieces.size(); ++i) {
            const UnflushedPiece piece = choice[first[f.second.nNode] + i];
            if (piece == PIECE_KEPT)
                continue;
            // At most 60 bytes are shown, with control characters as dots, so that each piece
            // stays on one line.
            std::string bytes = node.data.substr(node.pieces[i].nStart,
                                                 std::min<size_t>(node.pieces[i].nEnd - node.pieces[i].nStart, 60));
            std::replace_if(bytes.begin(), bytes.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }, '.');
            text += "\n  " + f.second.spelled + " bytes " + std::to_string(node.pieces[i].nStart) + "-" +
                    std::to_string(node.pieces[i].nEnd) + (piece == PIECE_LOST ? " lost: " : " zeros: ") + bytes;
        }
    }
    return text.empty() ? std::string("\n  all kept") : text;
}

CNamedTree CDiskModel::Names(UnflushedData data) const
{
    return Names(Choice(data));
}

// Keyed by the spelled path, not the folded one, so that a name whose case changed counts as a
// difference.
CNamedTree CDiskModel::Names(const CUnflushedChoice& choice) const
{
    const std::vector<size_t> first = FirstPieces();
    CNamedTree tree;
    for (const auto& d : m_dirs)
        tree[d.second] = DirectoryEntry(d.second);
    for (const auto& f : m_files) {
        const CNode& node = m_nodes[f.second.nNode];
        tree[f.second.spelled] = FileEntry(node.dwAttributes, node.bTimeKnown, node.nWriteTime,
                                           Content(node, choice.data() + first[f.second.nNode]));
    }
    return tree;
}

bool CDiskModel::LayOut(const std::string& dir, UnflushedData data) const
{
    return LayOut(dir, Choice(data));
}

// The directory must exist and hold none of these names yet. The first failure ends the work and
// leaves what was made so far.
bool CDiskModel::LayOut(const std::string& dir, const CUnflushedChoice& choice) const
{
    const std::vector<size_t> firstPieces = FirstPieces();
    // Parents before what they hold: a shorter folded path sorts first.
    std::vector<std::string> dirs;
    for (const auto& d : m_dirs)
        dirs.push_back(d.second);
    std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    for (const std::string& d : dirs) {
        if (!::CreateDirectoryA((dir + "\\" + d).c_str(), nullptr))
            return false;
    }
    std::map<size_t, std::string> firstNames;  // node -> the name it was written under
    for (const auto& f : m_files) {
        const std::string path = dir + "\\" + f.second.spelled;
        const auto first = firstNames.find(f.second.nNode);
        if (first != firstNames.end()) {
            // A second name is linked, not written again, so that the two share one file on disk
            // as they share one node here.
            if (!::CreateHardLinkA(path.c_str(), first->second.c_str(), nullptr))
                return false;
            continue;
        }
        if (!WriteFileBytes(path, Content(m_nodes[f.second.nNode], choice.data() + firstPieces[f.second.nNode])))
            return false;
        firstNames[f.second.nNode] = path;
    }
    // The times before the attributes (read-only), once per file.
    for (const auto& first : firstNames) {
        const CNode& node = m_nodes[first.first];
        // A file of unknown time keeps the one that writing it just now gave it.
        if (node.bTimeKnown && !SetWriteTime(first.second, node.nWriteTime))
            return false;
    }
    for (const auto& f : m_files) {
        const DWORD dw = m_nodes[f.second.nNode].dwAttributes;
        if (dw && !::SetFileAttributesA((dir + "\\" + f.second.spelled).c_str(), dw))
            return false;
    }
    return true;
}

// A model fresh from disk has no pieces, so the choice is empty, and all its times are known: two
// trees read this way differ when a write time does.
CNamedTree CDiskModel::Read(const std::string& root)
{
    return CDiskModel(root).Names(UNFLUSHED_KEPT);
}
