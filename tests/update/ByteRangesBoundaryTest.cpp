// The Content-Type that says an answer holds several ranges: only
// multipart/byteranges with a usable boundary is read part by part; any
// other answer is taken as one range, or refused.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "delta/ByteRangesReader.h"

namespace {

// Runs a table of Content-Type values through ParseByteRangesBoundary, checking the returned
// verdict for each row and, where a boundary is expected, the text it hands back.
struct BoundaryCase {
    const char* name;
    const char* contentType;
    bool bMultipart;
    // Expected without its quotes; compared only when bMultipart is true, so the refused rows
    // leave it empty.
    const char* boundary;
};

std::ostream& operator<<(std::ostream& os, const BoundaryCase& c) { return os << c.name; }

// TooLong holds seven runs of ten digits plus an x, 71 characters, one past the 70 that MIME
// allows a boundary.
constexpr BoundaryCase BOUNDARY_CASES[] = {
    { "Plain", "multipart/byteranges; boundary=3d6b6a416f9b5", true, "3d6b6a416f9b5" },
    { "Quoted", "multipart/byteranges; boundary=\"a b:c\"", true, "a b:c" },
    { "TypeInOtherCase", "Multipart/ByteRanges;Boundary=xyz", true, "xyz" },
    { "OtherParameterFirst", "multipart/byteranges; charset=x; boundary=b1", true, "b1" },
    { "NoBoundary", "multipart/byteranges", false, "" },
    { "EmptyBoundary", "multipart/byteranges; boundary=", false, "" },
    { "TooLong", "multipart/byteranges; boundary=0123456789012345678901234567890123456789012345678901234567890123456789x",
      false, "" },
    { "OneRange", "application/octet-stream", false, "" },
    { "OtherMultipart", "multipart/mixed; boundary=b1", false, "" },
    { "None", "", false, "" },
};

class ByteRangesBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(ByteRangesBoundary, OnlyMultipartByterangesGivesABoundary)
{
    const BoundaryCase& c = GetParam();
    std::string boundary;
    EXPECT_EQ(c.bMultipart, ParseByteRangesBoundary(c.contentType, boundary));
    // After a refusal, what the parser leaves in boundary is not checked.
    if (c.bMultipart) {
        EXPECT_EQ(c.boundary, boundary);
    }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Types, ByteRangesBoundary, ::testing::ValuesIn(BOUNDARY_CASES),
                         [](const ::testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });

}  // namespace
