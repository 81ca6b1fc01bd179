/*
 * Turns the command line of an elevated instance into a command and back. Parsing splits the line
 * into words that remember whether they were quoted, then reads them in a fixed order: verb,
 * directory, manual option (upgrade only), log pipe. Formatting writes the same order, so the two
 * must be changed together. Anything unexpected refuses the whole line with a reason.
 */
#include "ui/ElevatedCommandLine.h"

#include <windows.h>

#include <vector>

#include "ui/ElevatedLogRelay.h"

namespace {

const char kUpgrade[] = "--elevated-upgrade";
const char kRecovery[] = "--elevated-recovery";
const char kOpenManual[] = "--open-manual";
const char kLogPipe[] = "--log-pipe";

// The quoting decides a word's role: options count only unquoted and the directory only quoted, so
// a directory cannot be taken for an option.
struct CToken {
    std::string text;
    bool bQuoted;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Blank-separated words; a quoted word runs to the next '"' and must end
// there. No escapes: a '"' anywhere else makes the line malformed.
bool Tokenize(const char* psz, std::vector<CToken>& tokens, std::string& why)
{
    const std::string line(psz ? psz : "");
    size_t pos = 0;
    for (;;) {
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        if (pos == line.size())
            return true;
        if (line[pos] == '"') {
            const size_t end = line.find('"', pos + 1);
            if (end == std::string::npos) {
                why = "a quote that is not closed";
                return false;
            }
            // A blank or the end must follow the closing quote, so "C:\a"b is refused instead of
            // being read as two words.
            if (end + 1 < line.size() && !IsBlank(line[end + 1])) {
                why = "a quote inside an argument";
                return false;
            }
            tokens.push_back({ line.substr(pos + 1, end - pos - 1), true });
            pos = end + 1;
        } else {
            size_t end = pos;
            while (end < line.size() && !IsBlank(line[end]) && line[end] != '"')
                ++end;
            if (end < line.size() && line[end] == '"') {
                why = "a quote inside an argument";
                return false;
            }
            tokens.push_back({ line.substr(pos, end - pos), false });
            pos = end;
        }
    }
}

bool IsDriveAbsolute(const std::string& dir)
{
    // A name under three characters gives '\0', which fails the letter test, so dir[1] and dir[2]
    // are not read.
    const char c = dir.size() >= 3 ? dir[0] : '\0';
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && dir[1] == ':' && dir[2] == '\\';
}

// \\server\share...; not the \\?\ and \\.\ forms, which reach devices and
// skip the checks that make a name mean one file.
bool IsUncAbsolute(const std::string& dir)
{
    return dir.size() > 2 && dir[0] == '\\' && dir[1] == '\\' && dir[2] != '?' && dir[2] != '.' && dir[2] != '\\';
}

bool CheckDirectory(const std::string& dir, std::string& why)
{
    if (dir.empty()) {
        why = "an empty directory";
        return false;
    }
    if (dir.size() >= MAX_PATH) {
        why = "a directory longer than a path may be";
        return false;
    }
    // Unsigned, so that bytes from 0x80 up do not turn negative and count as control characters.
    for (unsigned char c : dir) {
        if (c < 0x20) {
            why = "a control character in the directory";
            return false;
        }
    }
    if (!IsDriveAbsolute(dir) && !IsUncAbsolute(dir)) {
        why = "a directory that is not absolute";
        return false;
    }
    // GetFullPathNameA resolves dot parts and forward slashes: C:\a\..\b comes back as C:\b,
    // differs from what was given and is refused.
    if (CanonicalDirectory(dir) != dir) {
        why = "a directory not in its full form";
        return false;
    }
    const DWORD dwAttributes = ::GetFileAttributesA(dir.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "a directory that does not exist";
        return false;
    }
    return true;
}

}  // namespace

std::string CanonicalDirectory(const std::string& dir)
{
    // A '"' could not be carried in the quoted argument, which knows no escapes.
    if (dir.empty() || dir.find('"') != std::string::npos)
        return std::string();
    char full[MAX_PATH];
    const DWORD n = ::GetFullPathNameA(dir.c_str(), MAX_PATH, full, nullptr);
    // For a buffer too small the call returns the size needed, not a length, so full holds no
    // usable path then.
    if (n == 0 || n >= MAX_PATH)
        return std::string();
    return std::string(full, n);
}

bool ParseElevatedCommandLine(const char* pszCommandLine, CElevatedCommand& command, std::string& why)
{
    command = CElevatedCommand();
    std::vector<CToken> tokens;
    if (!Tokenize(pszCommandLine, tokens, why))
        return false;
    // A null, empty or blank line is valid and leaves command as just reset.
    if (tokens.empty())
        return true;
    const CToken& verb = tokens[0];
    CElevatedTask task = CElevatedTask::None;
    if (!verb.bQuoted && verb.text == kUpgrade)
        task = CElevatedTask::Upgrade;
    else if (!verb.bQuoted && verb.text == kRecovery)
        task = CElevatedTask::Recovery;
    if (task == CElevatedTask::None) {
        why = "an unknown argument";
        return false;
    }
    if (tokens.size() < 2) {
        why = "no directory";
        return false;
    }
    if (!tokens[1].bQuoted) {
        why = "a directory without quotes";
        return false;
    }
    bool bOpenManual = false;
    size_t nNext = 2;
    if (task == CElevatedTask::Upgrade && nNext < tokens.size() && !tokens[nNext].bQuoted &&
        tokens[nNext].text == kOpenManual) {
        bOpenManual = true;
        ++nNext;
    }
    std::string logPipe;
    if (nNext < tokens.size() && !tokens[nNext].bQuoted && tokens[nNext].text == kLogPipe) {
        // The missing id is tested first, so that tokens[nNext + 1] exists when it is read.
        if (nNext + 1 == tokens.size() || tokens[nNext + 1].bQuoted || !IsElevatedLogPipeId(tokens[nNext + 1].text)) {
            why = "a log pipe that is not one";
            return false;
        }
        logPipe = tokens[nNext + 1].text;
        nNext += 2;
    }
    // Options out of order end here too: --open-manual after the log pipe is left over, as it is
    // after a recovery's directory.
    if (nNext < tokens.size()) {
        why = "an argument too many";
        return false;
    }
    if (!CheckDirectory(tokens[1].text, why))
        return false;
    // Filled only after the last check, so a refused line leaves command reset.
    command.task = task;
    command.installDir = tokens[1].text;
    command.bOpenManual = bOpenManual;
    command.logPipe = logPipe;
    return true;
}

std::string FormatElevatedCommandLine(const CElevatedCommand& command)
{
    // Every task but Recovery is written as an upgrade, None included, so the caller sets the task
    // first.
    std::string line = command.task == CElevatedTask::Recovery ? kRecovery : kUpgrade;
    line += " \"" + command.installDir + "\"";
    if (command.task == CElevatedTask::Upgrade && command.bOpenManual)
        line += std::string(" ") + kOpenManual;
    if (!command.logPipe.empty())
        line += std::string(" ") + kLogPipe + " " + command.logPipe;
    return line;
}
