// What a power cut may leave of a directory, from a trace of the calls made
// in it: every call that names, makes or removes a file or directory, or
// sets its attributes or write time, took effect, in order, up to the cut;
// a file's data written since its last flush may be there, gone, or read
// back as zeros, each piece of it on its own (a disk writes pages back in
// any order, and may tear one).
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "install/FileOpTrace.h"

// What unflushed data reads back as after the cut.
enum UnflushedData {
    UNFLUSHED_KEPT,
    UNFLUSHED_LOST,    // the file as it was at its last flush (empty when never flushed)
    UNFLUSHED_ZEROS,   // that, and zeros up to the size it had reached
    JOURNAL_ONLY_KEPT,  // the journal's kept, the others' zeros
    JOURNAL_ONLY_ZEROS,  // the journal's zeros, the others' kept
};

// What one piece of unflushed data (one write, in 4 KiB pages of the file)
// reads back as: its bytes; the file ending before it (as at its last flush
// when it ends there); or zeros where the file had no bytes at its last flush.
enum UnflushedPiece : char { PIECE_KEPT, PIECE_LOST, PIECE_ZEROS };
// One for each piece of the model, in the order the model numbers them.
using CUnflushedChoice = std::vector<UnflushedPiece>;

// A directory tree as names (spelled, below the root), contents, the
// attributes that matter (read-only, hidden, system, directory) and the
// files' write times. A file written since its write time was last known
// (set, or taken when the handle that wrote it closed) has none: laid out,
// it gets the time of the laying out.
using CNamedTree = std::map<std::string, std::string>;

class CDiskModel {
public:
    // The tree below root, as it is now.
    explicit CDiskModel(const std::string& root);

    // One traced call; calls outside the root are passed over.
    void Apply(const CFileOp& op);
    // Lays the tree out in the empty directory dir, as the cut leaves it.
    bool LayOut(const std::string& dir, UnflushedData data) const;
    bool LayOut(const std::string& dir, const CUnflushedChoice& choice) const;
    // The tree as LayOut would make it, for comparing.
    CNamedTree Names(UnflushedData data) const;
    CNamedTree Names(const CUnflushedChoice& choice) const;

    // The pieces of data that files with names hold and that were written
    // since their files' last flush: numbered file by file, in each file in
    // the order they were written.
    size_t UnflushedPieces() const;
    // The same for every piece: data as one choice for all files.
    CUnflushedChoice Choice(UnflushedData data) const;
    // Each piece that is not kept, with its file and bytes, for a failure message.
    std::string Describe(const CUnflushedChoice& choice) const;

    // The same for a real directory.
    static CNamedTree Read(const std::string& root);

private:
    // Bytes [nStart, nEnd) of a file.
    struct CPiece {
        size_t nStart;
        size_t nEnd;
    };
    struct CNode {
        std::string data;
        std::string flushed;
        std::vector<CPiece> pieces;  // written since the last flush
        DWORD dwAttributes;
        bool bJournal;
        bool bTimeKnown;
        ULONGLONG nWriteTime;
    };
    struct CName {
        std::string spelled;
        size_t nNode;
    };

    // The path below the root in the form Windows compares; false outside it.
    bool Relative(const std::string& path, std::string& spelled, std::string& folded) const;
    // The file's bytes, with choice[0] for its first unflushed piece.
    static std::string Content(const CNode& node, const UnflushedPiece* pChoice);
    // The number of each node's first piece; SIZE_MAX for nodes without a name.
    std::vector<size_t> FirstPieces() const;
    // Bytes [nStart, nEnd) of the node as written since its last flush, in pieces of at most a page.
    static void AddPieces(CNode& node, size_t nStart, size_t nEnd);
    void Load(const std::string& relative);
    void Rename(const std::string& fromFolded, const std::string& toSpelled, const std::string& toFolded, bool bReplace);

    std::string m_root;
    std::vector<CNode> m_nodes;
    std::map<std::string, CName> m_files;        // by folded path
    std::map<std::string, std::string> m_dirs;   // folded path -> spelled
};
