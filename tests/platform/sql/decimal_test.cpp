/*
 * Checks that Decimal parses text into an exact value, prints it back with its scale unchanged,
 * rejects malformed or overlong input, and rescales with half-away-from-zero rounding.
 */
#include <gtest/gtest.h>

#include "platform/sql/types.h"

using tessaly::sql::Decimal;

TEST(Decimal, ParsesAndPrintsExactly)
{
    struct Case { const char* in; const char* out; };
    // Trailing zeros are kept (12.3400), a bare leading point gains a zero, and 38 digits is the
    // widest accepted.
    for (auto c : {Case{"12.3400", "12.3400"}, Case{"-0.5", "-0.5"}, Case{".5", "0.5"}, Case{"7", "7"},
                   Case{"99999999999999999999999999999999999999", "99999999999999999999999999999999999999"}}) {
        Decimal d;
        ASSERT_TRUE(Decimal::parse(QString::fromLatin1(c.in), &d)) << c.in;
        EXPECT_EQ(d.toString(), QString::fromLatin1(c.out));
    }
    // Empty, sign-only, two points, exponent form, letters and 39 digits all fail; a null target
    // must be tolerated on rejection.
    for (auto bad : {"", "-", "1.2.3", "1e5", "abc", "999999999999999999999999999999999999999"})
        EXPECT_FALSE(Decimal::parse(QString::fromLatin1(bad), nullptr)) << bad;
}

TEST(Decimal, RescalesRoundingHalfAwayFromZero)
{
    // 2.345 to scale 2 drops a 5 and rounds up to 2.35; -2.345 goes to -2.35, away from zero.
    EXPECT_EQ(Decimal::fromString("2.345").rescaled(2).toString(), "2.35");
    EXPECT_EQ(Decimal::fromString("-2.345").rescaled(2).toString(), "-2.35");
    EXPECT_EQ(Decimal::fromString("2.5").rescaled(4).toString(), "2.5000");
    // Equality ignores scale.
    EXPECT_TRUE(Decimal::fromString("1.50") == Decimal::fromString("1.5"));
    EXPECT_TRUE(Decimal::fromString("-1") < Decimal::fromString("0.01"));
}
