// Reading minisign's timestamp: and file: fields from a trusted comment.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "trust/TrustedComment.h"

namespace {

// The columns after parsed count only in rows where it is true; in the others they are fillers
// that the test does not compare.
struct CommentCase {
    const char* name;
    const char* comment;
    bool parsed;
    bool hasTimestamp;
    unsigned long long timestamp;
    bool hasFile;
    const char* file;
};

std::ostream& operator<<(std::ostream& os, const CommentCase& c) { return os << c.name; }

// Fields are parted by tabs and known by their lower-case names, so "Scrivel 2.0 timestamp:5
// file:x.zip", with no tab, is one piece of plain text. Text without fields is read successfully
// and yields none, but a malformed timestamp, or either field given twice, fails the whole
// comment. 18446744073709551615 is the largest 64-bit value, so the row one above it must fail
// instead of wrapping to 0.
constexpr CommentCase COMMENT_CASES[] = {
    { "MinisignDefault", "timestamp:1797320456\tfile:scrivel.zip\thashed", true, true, 1797320456, true, "scrivel.zip" },
    { "LegacyDefault", "timestamp:1797320456\tfile:scrivel.zip", true, true, 1797320456, true, "scrivel.zip" },
    { "FieldsInAnyOrder", "hashed\tfile:Scrivel.ZIP\ttimestamp:7", true, true, 7, true, "Scrivel.ZIP" },
    { "FreeText", "Scrivel 2.0", true, false, 0, false, "" },
    { "FreeTextNamingFields", "Scrivel 2.0 timestamp:5 file:x.zip", true, false, 0, false, "" },
    { "EmptyComment", "", true, false, 0, false, "" },
    { "TimestampOnly", "timestamp:0", true, true, 0, false, "" },
    { "FileOnly", "file:scrivel.zip", true, false, 0, true, "scrivel.zip" },
    { "EmptyFileName", "timestamp:9\tfile:", true, true, 9, true, "" },
    { "FileNameWithSpaces", "file:my scrivel.zip", true, false, 0, true, "my scrivel.zip" },
    { "LeadingZeros", "timestamp:0000000042", true, true, 42, false, "" },
    { "LargestTimestamp", "timestamp:18446744073709551615", true, true, 18446744073709551615ull, false, "" },
    { "UpperCaseNameIsText", "Timestamp:5\tFILE:other.zip", true, false, 0, false, "" },
    { "TimestampPastSixtyFourBits", "timestamp:18446744073709551616", false, false, 0, false, "" },
    { "EmptyTimestamp", "timestamp:\tfile:scrivel.zip", false, false, 0, false, "" },
    { "TimestampWithLetters", "timestamp:17973x0456", false, false, 0, false, "" },
    { "NegativeTimestamp", "timestamp:-5", false, false, 0, false, "" },
    { "TimestampWithSpace", "timestamp: 5", false, false, 0, false, "" },
    { "TwoTimestamps", "timestamp:1\ttimestamp:2", false, false, 0, false, "" },
    { "TwoFileFields", "file:scrivel.zip\tfile:other.zip", false, false, 0, false, "" },
};

class TrustedCommentCase : public ::testing::TestWithParam<CommentCase> {};

TEST_P(TrustedCommentCase, ReadsTheFields)
{
    const CommentCase& c = GetParam();
    CTrustedComment fields;
    // ASSERT ends the test on a mismatch, so the fields are not compared after a parse that gave
    // the wrong answer.
    ASSERT_EQ(c.parsed, ParseTrustedComment(c.comment, fields));
    if (!c.parsed)
        return;
    EXPECT_EQ(c.hasTimestamp, fields.bHasTimestamp);
    // Compared even when no timestamp is expected: those rows hold 0, so an absent field must
    // leave 0 behind, not an unset value.
    EXPECT_EQ(c.timestamp, fields.timestamp);
    EXPECT_EQ(c.hasFile, fields.bHasFile);
    EXPECT_EQ(c.file, fields.file);
}

INSTANTIATE_TEST_SUITE_P(Comments, TrustedCommentCase, ::testing::ValuesIn(COMMENT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
