// Which verified signature may follow the kept one: the rollback rule and the
// package name, on trusted comments as minisign writes them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "trust/ReleaseOrder.h"

namespace {

struct OrderCase {
    const char* name;
    const char* fresh;  // trusted comment of the signature being checked
    const char* kept;   // trusted comment of the kept signature; null: none
    bool accepted;
};

// GoogleTest finds this by argument type and prints a failing row by its name; without it the
// struct would be dumped as bytes.
std::ostream& operator<<(std::ostream& os, const OrderCase& c) { return os << c.name; }

// Works by the compiler joining neighbouring literals, so both arguments must be string literals:
// STAMPED("5", "other.zip") becomes timestamp:5, a tab, file:other.zip, a tab, hashed.
#define STAMPED(seconds, file) "timestamp:" seconds "\tfile:" file "\thashed"

// Timestamps are ordered by value: 1000000000 follows 999999999, though as text "1" sorts before
// "9". A kept comment without a readable timestamp sets no lower limit, but once the kept one has
// a timestamp, a fresh comment without one is refused. A file name, when given, must equal
// scrivel.zip apart from case, even with nothing kept. In the last row 9 beats the kept 5 and 1
// does not, so neither stamp may be picked.
constexpr OrderCase ORDER_CASES[] = {
    { "NewerAccepted", STAMPED("1797320456", "scrivel.zip"), STAMPED("1797320455", "scrivel.zip"), true },
    { "SameAccepted", STAMPED("1797320456", "scrivel.zip"), STAMPED("1797320456", "scrivel.zip"), true },
    { "OlderRefused", STAMPED("1797320455", "scrivel.zip"), STAMPED("1797320456", "scrivel.zip"), false },
    { "NoKeptSignatureAccepted", STAMPED("1", "scrivel.zip"), nullptr, true },
    { "ComparedAsNumbersNotText", STAMPED("1000000000", "scrivel.zip"), STAMPED("999999999", "scrivel.zip"), true },
    { "ShorterOlderRefused", STAMPED("999999999", "scrivel.zip"), STAMPED("1000000000", "scrivel.zip"), false },
    { "LegacyCommentOrdered", "timestamp:5\tfile:scrivel.zip", "timestamp:6\tfile:scrivel.zip", false },
    { "KeptWithoutTimestampRefusesNothing", STAMPED("1", "scrivel.zip"), "Scrivel 2.0", true },
    { "KeptMalformedRefusesNothing", STAMPED("1", "scrivel.zip"), "timestamp:soon", true },
    { "KeptNamingAnotherFileStillOrders", STAMPED("5", "scrivel.zip"), STAMPED("6", "other.zip"), false },
    { "FreeTextAccepted", "Scrivel 2.0", nullptr, true },
    { "FreeTextRefusedAfterStampedRelease", "Scrivel 2.0", STAMPED("1797320456", "scrivel.zip"), false },
    { "FileFieldWithoutTimestampRefusedAfterStamped", "file:scrivel.zip", STAMPED("1797320456", "scrivel.zip"), false },
    { "FreeTextAcceptedAfterFreeText", "Scrivel 2.1", "Scrivel 2.0", true },
    { "FileFieldWithoutTimestampAccepted", "file:scrivel.zip", nullptr, true },
    { "OtherFileRefused", STAMPED("1797320456", "other.zip"), nullptr, false },
    { "UpperCaseNameAccepted", STAMPED("1797320456", "SCRIVEL.ZIP"), nullptr, true },
    { "MixedCaseNameAccepted", STAMPED("1797320456", "Scrivel.Zip"), STAMPED("1797320456", "scrivel.zip"), true },
    { "LongerNameRefused", STAMPED("1797320456", "scrivel.zip.old"), nullptr, false },
    { "PathNameRefused", STAMPED("1797320456", "release/scrivel.zip"), nullptr, false },
    { "EmptyNameRefused", STAMPED("1797320456", ""), nullptr, false },
    { "OtherFileRefusedEvenWhenNewer", STAMPED("1797320457", "other.zip"), STAMPED("1797320456", "scrivel.zip"), false },
    { "MalformedTimestampRefused", "timestamp:soon\tfile:scrivel.zip", nullptr, false },
    { "TwoTimestampsRefused", "timestamp:9\ttimestamp:1\tfile:scrivel.zip", STAMPED("5", "scrivel.zip"), false },
};

class ReleaseOrderCase : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ReleaseOrderCase, DecidesOnTheTrustedComments)
{
    const OrderCase& c = GetParam();
    // The pointer, not the text, tells whether a signature is kept: a null kept becomes "" here
    // but is passed on as nullptr.
    const std::string kept = c.kept ? c.kept : "";
    EXPECT_EQ(c.accepted, IsAcceptableRelease(c.fresh, c.kept ? &kept : nullptr));
}

// Row names become part of the test names, so each must be unique and hold just letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Releases, ReleaseOrderCase, ::testing::ValuesIn(ORDER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
