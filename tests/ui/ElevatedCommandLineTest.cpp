// The elevated instance's command line, read strictly: only an existing
// absolute directory in its full form, quoted, and the manual's flag. "{dir}"
// in a case stands for an existing directory whose name holds spaces and '%'.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ui/ElevatedCommandLine.h"
#include "ui/UiTestSupport.h"

namespace {

// Refused rows all carry None and false, so a refused line is also required to report no task and
// no manual.
struct LineCase {
    const char* name;
    const char* line;
    bool bAccepted;
    CElevatedTask task;
    bool bOpenManual;
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) { return os << c.name << ": " << c.line; }

// An empty or blank line is accepted and asks for nothing; any other line must match in full.
// Several refused paths would lead to a real directory but are not in full form: "{dir}\.." exists
// yet has a shorter spelling, "C:dir" depends on the drive's current directory, and "\Windows" on
// the current drive. The verb is compared with its case and must stand unquoted, and --open-manual
// goes with an upgrade only, once.
constexpr LineCase kLines[] = {
    { "Nothing", "", true, CElevatedTask::None, false },
    { "Blanks", "  \t ", true, CElevatedTask::None, false },
    { "Upgrade", "--elevated-upgrade \"{dir}\"", true, CElevatedTask::Upgrade, false },
    { "UpgradeWithManual", "--elevated-upgrade \"{dir}\" --open-manual", true, CElevatedTask::Upgrade, true },
    { "Recovery", "--elevated-recovery \"{dir}\"", true, CElevatedTask::Recovery, false },
    { "NoDirectory", "--elevated-upgrade", false, CElevatedTask::None, false },
    { "EmptyDirectory", "--elevated-upgrade \"\"", false, CElevatedTask::None, false },
    { "MissingDirectory", "--elevated-upgrade \"{dir}\\missing\"", false, CElevatedTask::None, false },
    { "AFileNotADirectory", "--elevated-upgrade \"{dir}\\file.txt\"", false, CElevatedTask::None, false },
    { "RelativePath", "--elevated-upgrade \"relative\\dir\"", false, CElevatedTask::None, false },
    { "DriveRelativePath", "--elevated-upgrade \"C:dir\"", false, CElevatedTask::None, false },
    { "RootedWithoutDrive", "--elevated-upgrade \"\\Windows\"", false, CElevatedTask::None, false },
    { "DotDot", "--elevated-upgrade \"{dir}\\..\"", false, CElevatedTask::None, false },
    { "ForwardSlashes", "--elevated-upgrade \"C:/windows\"", false, CElevatedTask::None, false },
    { "DevicePath", "--elevated-upgrade \"\\\\?\\C:\\windows\"", false, CElevatedTask::None, false },
    { "NotQuoted", "--elevated-upgrade C:\\windows", false, CElevatedTask::None, false },
    { "QuoteInside", "--elevated-upgrade \"{dir}\\a\"b\"", false, CElevatedTask::None, false },
    { "QuoteNotClosed", "--elevated-upgrade \"{dir}", false, CElevatedTask::None, false },
    { "QuoteInUnquotedWord", "--elevated-upgrade \"{dir}\" --open\"-manual\"", false, CElevatedTask::None, false },
    { "ExtraArgument", "--elevated-upgrade \"{dir}\" extra", false, CElevatedTask::None, false },
    { "ManualTwice", "--elevated-upgrade \"{dir}\" --open-manual --open-manual", false, CElevatedTask::None, false },
    { "ManualOnRecovery", "--elevated-recovery \"{dir}\" --open-manual", false, CElevatedTask::None, false },
    { "TwoDirectories", "--elevated-upgrade \"{dir}\" \"{dir}\"", false, CElevatedTask::None, false },
    { "UnknownArgument", "--url http://example.com/other.zip", false, CElevatedTask::None, false },
    { "QuotedVerb", "\"--elevated-upgrade\" \"{dir}\"", false, CElevatedTask::None, false },
    { "VerbInOtherCase", "--Elevated-Upgrade \"{dir}\"", false, CElevatedTask::None, false },
};

// Replaces every "{dir}", so the TwoDirectories row gets the path twice. The directory must not
// contain "{dir}" itself: each pass searches from the start and would find it again.
std::string Expand(const std::string& line, const std::string& dir)
{
    std::string out = line;
    for (size_t pos; (pos = out.find("{dir}")) != std::string::npos;)
        out.replace(pos, 5, dir);
    return out;
}

class ElevatedCommandLineTest : public ::testing::TestWithParam<LineCase> {
protected:
    static void SetUpTestSuite()
    {
        // Blanks and %TEMP% in the name show up a reader that splits at blanks or expands
        // variables, since either would give back another path.
        s_dir = MakeScratchDirectory("Scrivel 100% %TEMP% dir");
        // Lets the AFileNotADirectory row name something that exists. Without this file the row
        // would be refused as missing and would only repeat the MissingDirectory case.
        const HANDLE h = ::CreateFileA((s_dir + "\\file.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        ::CloseHandle(h);
    }
    static void TearDownTestSuite() { RemoveScratchDirectory(s_dir); }
    inline static std::string s_dir;
};

TEST_P(ElevatedCommandLineTest, IsReadStrictly)
{
    const LineCase& c = GetParam();
    const std::string line = Expand(c.line, s_dir);
    CElevatedCommand command;
    std::string why;
    const bool bAccepted = ParseElevatedCommandLine(line.c_str(), command, why);
    EXPECT_EQ(c.bAccepted, bAccepted) << line << ": " << why;
    // Checked for refused lines too, where command must still say None.
    EXPECT_EQ(c.task, command.task);
    EXPECT_EQ(c.bOpenManual, command.bOpenManual);
    // A blank line is accepted but names no directory, so there is nothing to compare with s_dir.
    if (bAccepted && c.task != CElevatedTask::None) {
        EXPECT_EQ(s_dir, command.installDir) << "taken as written, '%' not expanded";
    }
    // A refusal must come with a reason and must leave no directory behind that a caller could go
    // on to use.
    if (!bAccepted) {
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(command.installDir.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ElevatedCommandLineTest, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The id of the first instance's log pipe: two numbers and a dash, last.
struct PipeCase {
    const char* name;
    const char* line;
    bool bAccepted;
    // Empty in refused rows: a faulty id must not come through, not even the part of it that is
    // well formed.
    const char* logPipe;
};

std::ostream& operator<<(std::ostream& os, const PipeCase& c) { return os << c.name << ": " << c.line; }

// 4294967295, the largest 32-bit value, has ten digits and is accepted; 12345678901 has eleven and
// is refused. "1-1\..\x" starts like a good id, so the whole word has to be checked, not just its
// beginning. Order matters as well: the same two options are accepted with --open-manual first and
// refused with --log-pipe first.
constexpr PipeCase kPipeLines[] = {
    { "Upgrade", "--elevated-upgrade \"{dir}\" --log-pipe 120-3", true, "120-3" },
    { "AfterTheManual", "--elevated-upgrade \"{dir}\" --open-manual --log-pipe 1-1", true, "1-1" },
    { "Recovery", "--elevated-recovery \"{dir}\" --log-pipe 4294967295-9", true, "4294967295-9" },
    { "BeforeTheManual", "--elevated-upgrade \"{dir}\" --log-pipe 1-1 --open-manual", false, "" },
    { "NoId", "--elevated-upgrade \"{dir}\" --log-pipe", false, "" },
    { "QuotedId", "--elevated-upgrade \"{dir}\" --log-pipe \"1-1\"", false, "" },
    { "OneNumber", "--elevated-upgrade \"{dir}\" --log-pipe 12", false, "" },
    { "PathInTheId", "--elevated-upgrade \"{dir}\" --log-pipe 1-1\\..\\x", false, "" },
    { "LettersInTheId", "--elevated-upgrade \"{dir}\" --log-pipe 1-a", false, "" },
    { "NumberTooLong", "--elevated-upgrade \"{dir}\" --log-pipe 12345678901-1", false, "" },
    { "Twice", "--elevated-upgrade \"{dir}\" --log-pipe 1-1 --log-pipe 1-2", false, "" },
};

// Has a directory of its own because s_dir is a static of each fixture class, not shared between
// the two suites.
class ElevatedLogPipeTest : public ::testing::TestWithParam<PipeCase> {
protected:
    static void SetUpTestSuite() { s_dir = MakeScratchDirectory("Scrivel pipe dir"); }
    static void TearDownTestSuite() { RemoveScratchDirectory(s_dir); }
    inline static std::string s_dir;
};

TEST_P(ElevatedLogPipeTest, IsReadStrictly)
{
    const PipeCase& c = GetParam();
    const std::string line = Expand(c.line, s_dir);
    CElevatedCommand command;
    std::string why;
    EXPECT_EQ(c.bAccepted, ParseElevatedCommandLine(line.c_str(), command, why)) << line << ": " << why;
    // Runs for refused rows as well, where the id must have stayed empty.
    EXPECT_EQ(c.logPipe, command.logPipe);
    if (c.bAccepted) {
        // The texts are compared whole, so an accepted row must be spelled just as the writer
        // spells it, with single blanks and --open-manual before --log-pipe. A row accepted with
        // other spacing would fail here although it was read correctly.
        EXPECT_EQ(line, FormatElevatedCommandLine(command)) << "written back as read";
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ElevatedLogPipeTest, ::testing::ValuesIn(kPipeLines),
                         [](const ::testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

// What the first instance writes, the elevated one reads back unchanged: a
// drive's root (its separator right before the closing quote) too.
TEST(ElevatedCommandLine, RoundTrip)
{
    // %PATH% would change if either side expanded variables, and the lone % after 50 has no
    // partner to pair with.
    const std::string dir = MakeScratchDirectory("a b %PATH% 50%");
    // With "C:\" the line holds a backslash right before the closing quote, which the usual
    // Windows argument rules take as an escaped quote. Writer and reader must agree that here the
    // quote closes the path.
    for (const std::string& d : { dir, std::string("C:\\") }) {
        for (bool bManual : { false, true }) {
            CElevatedCommand sent;
            sent.task = CElevatedTask::Upgrade;
            sent.installDir = d;
            sent.bOpenManual = bManual;
            // Made anew in each pass, so a value left from the pass before cannot hide a field
            // that was not read.
            CElevatedCommand read;
            std::string why;
            const std::string line = FormatElevatedCommandLine(sent);
            // ASSERT, because the comparisons below mean nothing for a line that was refused; the
            // message shows the line and the reason.
            ASSERT_TRUE(ParseElevatedCommandLine(line.c_str(), read, why)) << line << ": " << why;
            EXPECT_EQ(CElevatedTask::Upgrade, read.task);
            EXPECT_EQ(d, read.installDir);
            EXPECT_EQ(bManual, read.bOpenManual);
        }
    }
    RemoveScratchDirectory(dir);
}

}  // namespace
