// The Content-Range a resume is checked against: only a well-formed range
// with a known total is taken; anything else makes the download start again.
#include <gtest/gtest.h>

#include <ostream>

#include "update/HttpHeaderValues.h"

namespace {

// Feeds ParseContentRange a table of header values and checks whether each is accepted and, if so,
// which first byte, last byte and total come out.
struct RangeCase {
    const char* name;
    const char* value;
    bool bParsed;
    // Both ends are inclusive. Rows that must be refused hold zeros here, which are not compared.
    ULONGLONG nFirst, nLast, nTotal;
};

std::ostream& operator<<(std::ostream& os, const RangeCase& c) { return os << c.name; }

// An accepted range has first <= last < total: 9-9/10 is the last single byte, while 0-10/10 names
// an eleventh. 5000000000 does not fit in 32 bits, and the 23-digit total does not fit in 64.
constexpr RangeCase RANGE_CASES[] = {
    { "Rest", "bytes 943718-1048575/1048576", true, 943718, 1048575, 1048576 },
    { "LastByte", "bytes 9-9/10", true, 9, 9, 10 },
    { "PastFourGiB", "bytes 5000000000-5000000009/5000000010", true, 5000000000ull, 5000000009ull, 5000000010ull },
    { "Spaces", "  bytes 0-9/10 ", true, 0, 9, 10 },
    { "UnknownTotal", "bytes 0-9/*", false, 0, 0, 0 },
    { "Unsatisfied", "bytes */10", false, 0, 0, 0 },
    { "LastBeforeFirst", "bytes 5-3/10", false, 0, 0, 0 },
    { "LastPastTotal", "bytes 0-10/10", false, 0, 0, 0 },
    { "OtherUnit", "items 0-9/10", false, 0, 0, 0 },
    { "Trailing", "bytes 0-9/10x", false, 0, 0, 0 },
    { "Overflow", "bytes 0-9/99999999999999999999999", false, 0, 0, 0 },
    { "Empty", "", false, 0, 0, 0 },
};

class ContentRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ContentRange, ParsesOnlyACompleteRange)
{
    const RangeCase& c = GetParam();
    CContentRange range;
    // Stops on a mismatch, so the numbers are compared only after a successful parse.
    ASSERT_EQ(c.bParsed, ParseContentRange(c.value, range));
    if (c.bParsed) {
        EXPECT_EQ(c.nFirst, range.nFirst);
        EXPECT_EQ(c.nLast, range.nLast);
        EXPECT_EQ(c.nTotal, range.nTotal);
    }
}

// The row's name becomes part of the test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Values, ContentRange, ::testing::ValuesIn(RANGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
