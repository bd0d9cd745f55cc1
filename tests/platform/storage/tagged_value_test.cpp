/*
 * Pins the byte encoding of TaggedWriter and TaggedReader. Each value is a one-byte tag followed
 * by its little-endian payload, and integers take the narrowest tag that holds them. Readers
 * accept any tag of the expected kind, and malformed input throws EStreamError. decodeStoredText's
 * fallback from UTF-8 is checked last.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/storage/tagged_value.h"

using namespace tessaly::storage;

TEST(TaggedValue, IntegersTakeTheSmallestTag)
{
    const struct {
        std::int32_t value;
        const char* hex;
    } cases[] = {
        {0, "0200"},         {127, "027f"},           {-128, "0280"},
        {128, "038000"},     {-129, "037fff"},        {32767, "03ff7f"},
        {-32768, "030080"},  {32768, "0400800000"},   {-32769, "04ff7fffff"},
        {200, "03c800"},     {0x7FFFFFFF, "04ffffff7f"}, {INT32_MIN, "0400000080"},
        {-2147483643, "0405000080"},
    };
    for (const auto& c : cases) {
        TaggedWriter w;
        w.writeInteger(c.value);
        EXPECT_EQ(w.bytes().toHex(), QByteArray(c.hex)) << c.value;
        TaggedReader r(w.bytes());
        EXPECT_EQ(r.readInteger(), c.value);
        EXPECT_TRUE(r.atEnd());
    }
}

TEST(TaggedValue, StringsBooleansAndDates)
{
    TaggedWriter w;
    w.writeString(QString());
    w.writeString(QString(255, u'a'));
    w.writeString(QString(256, u'b'));
    w.writeString(QStringLiteral("é"));
    w.writeBoolean(false);
    w.writeBoolean(true);
    w.writeDate(1.5);
    const QByteArray& b = w.bytes();
    qsizetype at = 0;
    // A string of up to 255 UTF-8 bytes uses tag 06 with a one-byte length. At 256 bytes it
    // switches to tag 0c with a four-byte length (00010000), and é takes two UTF-8 bytes, c3a9.
    EXPECT_EQ(b.mid(at, 2).toHex(), "0600");
    at += 2;
    EXPECT_EQ(b.mid(at, 2).toHex(), "06ff");
    at += 2 + 255;
    EXPECT_EQ(b.mid(at, 5).toHex(), "0c00010000");
    at += 5 + 256;
    EXPECT_EQ(b.mid(at, 4).toHex(), "0602c3a9");
    at += 4;
    // false is tag 08 and true is tag 09, and neither has a payload.
    EXPECT_EQ(b.mid(at, 2).toHex(), "0809");
    at += 2;
    // A date is tag 11 followed by an 8-byte little-endian double; 1.5 is 3ff8000000000000.
    EXPECT_EQ(b.mid(at).toHex(), "11000000000000f83f");

    TaggedReader r(b);
    EXPECT_EQ(r.readString(), QString());
    EXPECT_EQ(r.readString(), QString(255, u'a'));
    EXPECT_EQ(r.readString(), QString(256, u'b'));
    EXPECT_EQ(r.readString(), QStringLiteral("é"));
    EXPECT_FALSE(r.readBoolean());
    EXPECT_TRUE(r.readBoolean());
    EXPECT_DOUBLE_EQ(r.readDate(), 1.5);
    EXPECT_TRUE(r.atEnd());
}

// A long string written by an older program may use tag 12 for a short text; readers accept it.
TEST(TaggedValue, ReaderAcceptsEveryTagOfAKind)
{
    TaggedReader r(QByteArray::fromHex("0c03000000616263" "030500" "040600000009"));
    EXPECT_EQ(r.readString(), QStringLiteral("abc"));
    EXPECT_EQ(r.readInteger(), 5);
    EXPECT_EQ(r.readInteger(), 6);
    EXPECT_TRUE(r.readBoolean());
}

TEST(TaggedValue, MalformedStreamsThrow)
{
    const struct {
        const char* hex;
        int kind; // 0 integer, 1 string, 2 boolean, 3 date
    } cases[] = {
        {"", 0},           {"05", 0},           {"0301", 0},        {"04010203", 0},
        {"0605616263", 1}, {"0cffffff7f61", 1}, {"02", 1},          {"02", 2},
        {"11000000", 3},   {"09", 3},           {"0600", 2},
    };
    for (const auto& c : cases) {
        TaggedReader r(QByteArray::fromHex(c.hex));
        switch (c.kind) {
        case 0: EXPECT_THROW(r.readInteger(), EStreamError) << c.hex; break;
        case 1: EXPECT_THROW(r.readString(), EStreamError) << c.hex; break;
        case 2: EXPECT_THROW(r.readBoolean(), EStreamError) << c.hex; break;
        default: EXPECT_THROW(r.readDate(), EStreamError) << c.hex; break;
        }
    }
}

TEST(TaggedValue, InvalidUtf8ReadsAsWindows1252)
{
    EXPECT_EQ(decodeStoredText(QByteArray("caf\xc3\xa9")), QStringLiteral("café"));
    // Text that is not valid UTF-8 is read byte by byte as Windows-1252, where e9 is é and 80, 92,
    // 99 are €, ’, ™. A lone c3 is invalid UTF-8 and becomes Ã.
    EXPECT_EQ(decodeStoredText(QByteArray("caf\xe9 \x80\x92\x99")), QStringLiteral("café €’™"));
    EXPECT_EQ(decodeStoredText(QByteArray("\xc3")), QStringLiteral("Ã"));
}
