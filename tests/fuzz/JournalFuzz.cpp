// The upgrade journal, which recovery reads after a crash: its lines, each
// a record or a damaged line, and the paths in them. Every line of the input
// (the header line too, and a last line without its line feed) is read as a
// record and as a path; a record written from it must read back as written.
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "install/UpgradeJournalFormat.h"

namespace {
const JournalOp OPS[] = { JOURNAL_MOVED_ASIDE, JOURNAL_NEW_FILE, JOURNAL_NEW_DIRECTORY, JOURNAL_COMPLETE,
                          JOURNAL_LEFT_ALONE };

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

// A path that a record may name: below the install directory, each component a real name.
void CheckRecordPath(const std::string& path)
{
    FUZZ_CHECK(!path.empty() && !IsSeparator(path[0]));
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) {
            const unsigned char ch = static_cast<unsigned char>(path[i]);
            FUZZ_CHECK(ch >= 0x20 && ch != ':');
            continue;
        }
        const std::string part = path.substr(start, i - start);
        FUZZ_CHECK(!part.empty() && part != "." && part != "..");
        FUZZ_CHECK(IsExactComponent(part));
        start = i + 1;
    }
}

bool SameRecord(const JournalRecord& a, const JournalRecord& b)
{
    return a.op == b.op && a.nBackup == b.nBackup && a.path == b.path &&
           (a.op != JOURNAL_LEFT_ALONE || (a.dwAttributes == b.dwAttributes && a.nCreationTime == b.nCreationTime &&
                                           a.nAccessTime == b.nAccessTime && a.nWriteTime == b.nWriteTime));
}

void CheckRecord(const std::string& line)
{
    JournalRecord record;
    if (!ParseJournalRecord(line, record))
        return;
    // Spelled as the journal writes it: recovery makes folders at backslashes only.
    FUZZ_CHECK(record.path.find('/') == std::string::npos);
    switch (record.op) {
    case JOURNAL_COMPLETE:
        FUZZ_CHECK(record.path.empty() && record.nBackup == 0);
        break;
    case JOURNAL_MOVED_ASIDE:
        FUZZ_CHECK(record.nBackup != 0);
        CheckRecordPath(record.path);
        break;
    case JOURNAL_NEW_FILE:
        CheckRecordPath(record.path);
        break;
    case JOURNAL_NEW_DIRECTORY:
    case JOURNAL_LEFT_ALONE:
        FUZZ_CHECK(record.nBackup == 0);
        CheckRecordPath(record.path);
        break;
    default:
        FUZZ_CHECK(!"an op that no record has");
    }
    FUZZ_CHECK(record.op == JOURNAL_COMPLETE || IsPlainRelativePath(record.path));
    FUZZ_CHECK(record.op == JOURNAL_COMPLETE || !IsJournalName(record.path.c_str()));
    // What the writer writes of it, the reader reads back as it was.
    const std::string written = FormatJournalRecord(record);
    FUZZ_CHECK(!written.empty() && written.back() == '\n');
    JournalRecord again;
    FUZZ_CHECK(ParseJournalRecord(written.substr(0, written.size() - 1), again));
    FUZZ_CHECK(SameRecord(record, again));
}

// The line as a path: as the journal would write it, and as a record would name it.
void CheckPath(const std::string& line, size_t nLine)
{
    const std::string path = line.c_str();  // a C string ends at its first NUL
    const std::string normal = NormalizeRelativePath(path.c_str());
    FUZZ_CHECK(normal.find('/') == std::string::npos && normal.find("\\\\") == std::string::npos);
    FUZZ_CHECK(normal.empty() || normal.back() != '\\');
    FUZZ_CHECK(NormalizeRelativePath(normal.c_str()) == normal);
    if (IsPlainRelativePath(path)) {
        CheckRecordPath(path);
        FUZZ_CHECK(IsPlainRelativePath(normal));
    }
    // A record of each op for it, written and read back.
    JournalRecord record;
    record.op = OPS[nLine % (sizeof OPS / sizeof OPS[0])];
    record.nBackup = record.op == JOURNAL_MOVED_ASIDE ? nLine + 1 : record.op == JOURNAL_NEW_FILE ? nLine % 2 : 0;
    record.path = record.op == JOURNAL_COMPLETE ? std::string() : path;
    if (record.op == JOURNAL_LEFT_ALONE) {
        record.dwAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
        record.nCreationTime = path.size() * 0x0123456789ULL;
        record.nAccessTime = ~record.nCreationTime;
        record.nWriteTime = nLine;
    }
    const std::string written = FormatJournalRecord(record);
    JournalRecord again;
    const bool bRead = ParseJournalRecord(written.substr(0, written.size() - 1), again);
    if (bRead)
        FUZZ_CHECK(SameRecord(record, again));
    if (record.op != JOURNAL_COMPLETE && record.path.find('\n') == std::string::npos)
        FUZZ_CHECK(bRead == (IsPlainRelativePath(record.path) && !IsJournalName(record.path.c_str()) &&
                             NormalizeRelativePath(record.path.c_str()) == record.path));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    const std::string text(reinterpret_cast<const char*>(pData), nSize);
    size_t nLine = 0;
    for (size_t pos = 0; pos < text.size(); ++nLine) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        CheckRecord(line);
        CheckPath(line, nLine);
        pos = end + 1;
    }
    return 0;
}
